#pragma once
// The address a page's records are kept under: its values' file and section, its visits and
// the state of its shortcut.

#include <string>
#include <string_view>

namespace PageAddress {

// True for a query parameter that only says where a visitor came from (utm_*, fbclid, gclid,
// ...), compared without regard to case.
bool IsTrackingParameter(std::string_view name);

// The address without its fragment and without tracking parameters; the other parameters
// keep their order and spelling. An address with neither comes back unchanged.
std::string ForRecords(std::string_view url);

}  // namespace PageAddress
