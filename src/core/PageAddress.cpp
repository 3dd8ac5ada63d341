/*
 * Brings addresses into forms that can be compared and used as record keys. ForRecords drops the
 * parts that do not name a page of their own, and NormalHost gives the spellings of a host one
 * form. SameAddress cuts both addresses at the span HostSpan finds and compares piece by piece;
 * SamePage does the same after ForRecords. The functions keep no state between calls.
 */
#include "PageAddress.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "TextRules.h"

namespace PageAddress {

bool IsTrackingParameter(std::string_view name)
{
    // Spelt in capitals because EqualsFolded is given the known name in folded form; a new entry
    // must be written the same way.
    static constexpr std::array<std::string_view, 10> kNames = {
        "FBCLID", "GCLID", "DCLID", "MSCLKID", "MC_CID", "MC_EID", "_HSENC", "_HSMI", "IGSHID", "YCLID"};
    // Something must follow the prefix: "utm_source" counts, a bare "utm_" does not.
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
    // The "<=" lets an empty last parameter, as after a closing "&", have its turn. In
    // "utm_source=x&id=3&gclid=y" the first and last pairs are dropped and "id=3" is kept without
    // a leading "&".
    for (std::size_t pos = 0; pos <= query.size();) {
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string_view pair = query.substr(pos, end - pos);
        if (IsTrackingParameter(pair.substr(0, pair.find('='))))
            removed = true;
        else
            kept.append(pos > 0 && !kept.empty() ? "&" : "").append(pair);
        pos = end + 1;
    }
    // With nothing removed the address goes back byte for byte, so oddities such as a bare "?" or
    // "&&" survive.
    if (!removed)
        return std::string(url);
    std::string out(url.substr(0, question));
    // When no parameter is left, the question mark goes too.
    if (!kept.empty())
        out.append("?").append(kept);
    return out;
}

}  // namespace

std::string ForRecords(std::string_view url)
{
    // The fragment is split off first, because a "?" after the "#" belongs to the route and not to
    // the page's query. Applying the function to its own result changes nothing, which matters as
    // GetValue and URL2INIFile both apply it.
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

namespace {

// Where the host of an address is: [begin, end), after the scheme and any user part, before
// the port, path, query and fragment.
std::pair<std::size_t, std::size_t> HostSpan(std::string_view url)
{
    std::size_t begin = 0;
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        begin = scheme + 3;
    std::size_t end = std::min(url.find_first_of("/?#\\", begin), url.size());
    // The last "@" counts, so a user part that itself holds one is skipped whole.
    if (const auto at = url.substr(begin, end - begin).rfind('@'); at != std::string_view::npos)
        begin += at + 1;
    const std::string_view host = url.substr(begin, end - begin);
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos)
        end = begin + colon;
    return {begin, end};
}

}  // namespace

std::string NormalHost(std::string_view host)
{
    std::string lower;
    lower.reserve(host.size());
    for (const char c : host)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Done before the empty test below, so a host made of dots alone comes back empty.
    while (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    // An address literal, or a plain ASCII name without punycode, is in its one form already.
    const bool ascii = std::ranges::all_of(lower, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (lower.empty() || lower.front() == '[' || (ascii && lower.find("xn--") == std::string::npos))
        return lower;
    // The non-transitional rules come first, as they keep letters such as the German sharp s
    // distinct; the transitional ones are tried only if those refuse the name. NFC input makes
    // composed and decomposed accents give the same host.
    for (const int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_NFC_INPUT | IDN2_TRANSITIONAL}) {
        char* out = nullptr;
        if (idn2_to_ascii_8z(lower.c_str(), &out, flags) == IDN2_OK && out) {
            std::string ace(out);
            idn2_free(out);
            return ace;
        }
        idn2_free(out);
    }
    return lower;
}

std::string HostOf(std::string_view url)
{
    const auto [begin, end] = HostSpan(url);
    return NormalHost(url.substr(begin, end - begin));
}

bool SameAddress(std::string_view a, std::string_view b)
{
    a = TextRules::TrimBlanks(a);
    b = TextRules::TrimBlanks(b);
    const auto [ab, ae] = HostSpan(a);
    const auto [bb, be] = HostSpan(b);
    return TextRules::EqualsNoCase(a.substr(0, ab), b.substr(0, bb)) &&
           NormalHost(a.substr(ab, ae - ab)) == NormalHost(b.substr(bb, be - bb)) &&
           TextRules::EqualsNoCase(a.substr(ae), b.substr(be));
}

bool SamePage(std::string_view a, std::string_view b)
{
    return SameAddress(ForRecords(TextRules::TrimBlanks(a)), ForRecords(TextRules::TrimBlanks(b)));
}

}  // namespace PageAddress
