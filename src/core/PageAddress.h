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
// keep their order and spelling. A fragment that is a route of a single-page app ("#/step2",
// "#!/step2") is kept, without its own tracking parameters. An address with none of these
// comes back unchanged.
std::string ForRecords(std::string_view url);

}  // namespace PageAddress
