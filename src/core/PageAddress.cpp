/*
 * Reduces an address so that links differing only in tracking parameters or in an anchor give the
 * same string. ForRecords splits at the first '#', passes the front through WithoutTracking and
 * keeps the fragment only when it begins like an app route, cleaned the same way.
 * IsTrackingParameter judges a parameter by its name alone. Nothing is held between calls.
 */
#include "PageAddress.h"

#include <algorithm>
#include <array>

#include "TextRules.h"

namespace PageAddress {

bool IsTrackingParameter(std::string_view name)
{
    static constexpr std::array<std::string_view, 10> kNames = {
        "FBCLID", "GCLID", "DCLID", "MSCLKID", "MC_CID", "MC_EID", "_HSENC", "_HSMI", "IGSHID", "YCLID"};
    // Needs at least one character after the prefix: "utm_source" matches, a bare "utm_" does not.
    if (name.size() > 4 && TextRules::EqualsFolded(name.substr(0, 4), "UTM_"))
        return true;
    for (std::string_view known : kNames)
        if (TextRules::EqualsFolded(name, known))
            return true;
    return false;
}

namespace {

std::string WithoutTracking(std::string_view url)
{
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos)
        return std::string(url);
    const std::string_view query = url.substr(question + 1);
    std::string kept;
    bool removed = false;
    // "a=1&utm_source=x&b=2" becomes "a=1&b=2". The <= gives the empty piece after a closing '&'
    // its turn, so that '&' survives.
    for (std::size_t pos = 0; pos <= query.size();) {
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string_view pair = query.substr(pos, end - pos);
        if (IsTrackingParameter(pair.substr(0, pair.find('='))))
            removed = true;
        else
            kept.append(pos > 0 && !kept.empty() ? "&" : "").append(pair);
        pos = end + 1;
    }
    if (!removed)
        return std::string(url);
    std::string out(url.substr(0, question));
    // When every parameter was dropped, the '?' goes too.
    if (!kept.empty())
        out.append("?").append(kept);
    return out;
}

}  // namespace

std::string ForRecords(std::string_view url)
{
    const std::size_t hash = url.find('#');
    if (hash == std::string_view::npos)
        return WithoutTracking(url);
    // A fragment that is a single-page app's route ("#/step2", "#!/step2") names a page of its
    // own; any other (an anchor, "#top") is a place on the same page.
    const std::string_view fragment = url.substr(hash + 1);
    std::string out = WithoutTracking(url.substr(0, hash));
    if (fragment.starts_with("/") || fragment.starts_with("!/"))
        out.append("#").append(WithoutTracking(fragment));
    return out;
}

}  // namespace PageAddress
