/*
 * Reads and writes single INI values and converts between text and numbers. Reads and writes pass
 * names through the same cleaning and escaping, so that what was written is found again. A read
 * asks the values held by WriteBehind first, then the parsed file, then falls back to the default.
 * Line breaks are marked on writing but not restored on reading: a caller that wants them back
 * calls UnmarkLineBreaks.
 */
#include "MGeneric.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Failure.h"
#include "IniFile.h"
#include "TextRules.h"
#include "WriteBehind.h"

namespace MGeneric {

namespace {

// The old INI reader filled a 256-character buffer: 255 characters and the terminator.
constexpr std::size_t kMaxValueChars = 255;

// Leading blanks go before the cut so that they use up none of the 255 characters. Trailing ones
// go after it, because the cut itself can leave a blank at the end.
std::string CutAndTrim(std::string_view text)
{
    const std::string_view start = TextRules::TrimLeadingBlanks(text);
    return std::string(TextRules::TrimTrailingBlanks(TextRules::FirstChars(start, kMaxValueChars)));
}

// Callers escape the result afterwards. Reading and writing must both come through here, or a name
// written with blanks around it would not be found again.
std::string NameOnDisk(std::string_view name)
{
    return TextRules::ToValidUtf8(TextRules::TrimBlanks(name));
}

std::string ValueOnDisk(std::string_view value) { return MarkLineBreaks(TextRules::ToValidUtf8(value)); }

}  // namespace

// The document is null when the file is missing, unreadable or too large; Read then answers from
// held values or the default.
IniSnapshot::IniSnapshot(const std::string& file) : m_file(file), m_doc(IniFile::Load(file).doc) {}

std::string IniSnapshot::Read(std::string_view section, std::string_view key, std::string_view a_sDefault) const
{
    const std::string sectionOnDisk = IniFile::EscapeSectionName(NameOnDisk(section));
    const std::string keyOnDisk = IniFile::EscapeKeyName(NameOnDisk(key));
    // A held value is newer than the file, so it wins. It is looked up at each call, while the
    // document stays the one loaded by the constructor.
    if (const auto held = WriteBehind::Find(m_file, sectionOnDisk, keyOnDisk))
        return CutAndTrim(*held);
    if (m_doc) {
        if (const auto value = m_doc->Find(sectionOnDisk, keyOnDisk))
            return CutAndTrim(*value);
    }
    return CutAndTrim(TextRules::ToValidUtf8(a_sDefault));
}

std::string ReadINI(std::string_view section, std::string_view key, std::string_view a_sDefault,
                    const std::string& file)
{
    // Each call checks the file anew; for several values of one file a shared IniSnapshot saves
    // that.
    return IniSnapshot(file).Read(section, key, a_sDefault);
}

std::int32_t WriteINI(std::string_view section, std::string_view key, std::string_view value,
                      const std::string& file)
{
    // A file whose content could not be read is never replaced.
    return WriteBehind::WriteNow(file, IniFile::EscapeSectionName(NameOnDisk(section)),
                                 IniFile::EscapeKeyName(NameOnDisk(key)), ValueOnDisk(value))
               ? 1
               : 0;
}

// The conversions must match those in IniSnapshot::Read, which looks up held values by the
// converted names.
bool WriteINILater(std::string_view section, std::string_view key, std::string_view value,
                   const std::string& file)
{
    return WriteBehind::Hold(file, IniFile::EscapeSectionName(NameOnDisk(section)),
                             IniFile::EscapeKeyName(NameOnDisk(key)), ValueOnDisk(value));
}

namespace {
// Both markers must keep the same length: UnmarkLineBreaks cuts one piece and compares it with
// both.
constexpr std::string_view kCarriageReturnMarker = "<VBCR>";
constexpr std::string_view kLineFeedMarker = "<VBLF>";
}  // namespace

// Each break grows to six characters: "a\r\nb" becomes 14 characters long, and all of them count
// towards the 255 a read returns.
std::string MarkLineBreaks(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\r')
            out += kCarriageReturnMarker;
        else if (c == '\n')
            out += kLineFeedMarker;
        else
            out += c;
    }
    return out;
}

std::string UnmarkLineBreaks(std::string_view stored)
{
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '<' && stored.size() - i >= kLineFeedMarker.size()) {
            const std::string_view marker = stored.substr(i, kLineFeedMarker.size());
            const bool cr = TextRules::EqualsNoCase(marker, kCarriageReturnMarker);
            if (cr || TextRules::EqualsNoCase(marker, kLineFeedMarker)) {
                out += cr ? '\r' : '\n';
                // The loop adds the last step itself: for a marker at 0, i becomes 5 here and 6 on
                // the next round.
                i += marker.size() - 1;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    return TextRules::EqualsNoCase(TextRules::TrimSpaces(a), TextRules::TrimSpaces(b));
}

double Val(std::string_view text)
{
    // Gather the characters of the number, leaving out the blanks that Val skips anywhere.
    std::string number;
    // These flags record which parts of the number have been seen and so what may still follow.
    // The first character that does not fit ends the number: "1 2abc" gives 12, "1.2.3" gives 1.2.
    bool mantissaDigits = false, point = false;
    bool exponent = false, exponentSign = false, exponentDigits = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        if (c >= '0' && c <= '9') {
            number += c;
            (exponent ? exponentDigits : mantissaDigits) = true;
        } else if ((c == '-' || c == '+') && number.empty()) {
            number += c == '-' ? "-" : "";
            if (c == '+')
                number += '0';  // from_chars takes no '+'; a leading zero changes nothing
        } else if ((c == '-' || c == '+') && exponent && !exponentSign && !exponentDigits) {
            number += c;
            exponentSign = true;
        } else if (c == '.' && !point && !exponent) {
            number += c;
            point = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !exponent && mantissaDigits) {
            // from_chars knows only 'e', so "1D3" is passed on as "1e3".
            number += 'e';
            exponent = true;
        } else {
            break;
        }
    }
    // Catches empty text and a lone sign or point, such as "-" or "-.".
    if (!mantissaDigits)
        return 0;
    if (exponent && !exponentDigits)
        number.resize(number.rfind('e'));  // "1e" and "1e-" read as 1
    double result = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), result);
    // from_chars leaves result untouched when out of range, so the answer comes from the text:
    // "1e-400" gives 0 and "-1e400" minus infinity, which CLng refuses as Overflow.
    if (parsed.ec == std::errc::result_out_of_range) {
        const bool tiny = number.find("e-") != std::string::npos;
        const double sign = number[0] == '-' ? -1.0 : 1.0;
        return tiny ? 0.0 : sign * std::numeric_limits<double>::infinity();
    }
    return result;
}

std::int32_t CLng(double value)
{
    const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // check follows the rounding: 2147483647.4 passes, 2147483647.5 rounds up and throws.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw Failure(Failure::Overflow);
    return static_cast<std::int32_t>(rounded);
}

// Text without a number gives 0, but a number too large for 32 bits throws, so callers reading
// stored values must expect a Failure.
std::int32_t ValLong(std::string_view text) { return CLng(Val(text)); }

}  // namespace MGeneric
