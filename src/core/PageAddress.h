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

// A host in the one form in which two names of the same site are equal: lower case, without
// the trailing dot of a fully qualified name, an international name in its ASCII (punycode)
// form, so that "EXAMPLE.com.", "example.com", "B\xc3\xbcCHER.example" and
// "xn--bcher-kva.example" come out as two hosts, not four. A name IDNA refuses stays lower-cased.
std::string NormalHost(std::string_view host);

// The host of an address ("scheme://user@host:port/..."), through NormalHost.
std::string HostOf(std::string_view url);

// True when the two addresses are the same, their hosts compared through NormalHost and the
// rest without regard to case, blanks around them dropped.
bool SameAddress(std::string_view a, std::string_view b);
// The same for the addresses the page's records are kept under (ForRecords).
bool SamePage(std::string_view a, std::string_view b);

}  // namespace PageAddress
