/*
 * Holds the byte-level rules for code page 1251 text: changing and comparing case, reading
 * numbers, cutting item lists, and escaping for HTML and addresses. Case work goes through one
 * 256-entry table, so UpperByte, UpperText and EqualNoCase agree on every byte and no locale is
 * asked. The number rules live in TryParseInteger alone; ParseInteger turns its false into an
 * Error. Both SplitItemList forms only add storage around ForEachItem, which does the cutting. No
 * state is kept between calls.
 */
#include "text.h"

#include "error.h"

#include <array>
#include <cstring>

namespace lexarium::data {

namespace {

constexpr std::array<unsigned char, 256> makeUpperTable()
{
    // Starts as the identity, so a byte without a capital in the steps below maps to itself.
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c);
    // In both contiguous alphabets a small letter lies 32 above its capital: 97 becomes 65 here,
    // and 224 becomes 192 in the next loop.
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<unsigned char>(c - 32);
    for (int c = 224; c <= 255; ++c)
        table[c] = static_cast<unsigned char>(c - 32);
    // The letters of code page 1251 outside the two contiguous alphabets.
    constexpr std::array<std::array<int, 2>, 15> pairs{{{184, 168},
                                                        {144, 128},
                                                        {131, 129},
                                                        {154, 138},
                                                        {156, 140},
                                                        {157, 141},
                                                        {158, 142},
                                                        {159, 143},
                                                        {162, 161},
                                                        {188, 163},
                                                        {180, 165},
                                                        {186, 170},
                                                        {191, 175},
                                                        {179, 178},
                                                        {190, 189}}};
    // Each pair is the small letter, then its capital. 184 becomes 168, while 168 keeps its
    // identity entry.
    for (const auto &pair : pairs)
        table[pair[0]] = static_cast<unsigned char>(pair[1]);
    return table;
}

constexpr std::array<unsigned char, 256> kUpper = makeUpperTable();

int hexDigit(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    // Only a last byte above '.' gets a full stop, compared unsigned so that Cyrillic letters
    // count as above it. A text ending in "5" or a letter gains one; one ending in '.', '!' or ')'
    // stays as it is, and so does an empty one.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

unsigned char UpperByte(unsigned char c) noexcept { return kUpper[c]; }

std::string UpperText(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    return result;
}

std::string FoldYo(std::string text)
{
    // One byte replaces one byte, so the length and every offset into the text still hold.
    for (char &c : text)
        c = static_cast<char>(FoldYoByte(static_cast<unsigned char>(c)));
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) noexcept
{
    // Case never changes a text's length here, so unequal sizes settle the answer; the check also
    // keeps b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kUpper[static_cast<unsigned char>(a[i])] != kUpper[static_cast<unsigned char>(b[i])])
            return false;
    }
    return true;
}

bool Contains(std::string_view text, std::string_view fragment) noexcept
{
    // find() would report an empty fragment at position 0; here an empty fragment is contained in
    // nothing.
    return !fragment.empty() && text.find(fragment) != std::string_view::npos;
}

// Accepts leading spaces, then either hex digits after "$", "x" or "0x", or decimal digits after
// an optional sign. Anything left over, even a trailing space, fails. `value` is written only on
// success, so a caller's default survives a false.
bool TryParseInteger(std::string_view text, std::int32_t &value) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return false;

    const char first = text[i];
    const bool hex = first == '$' || first == 'x' || first == 'X' ||
                     (first == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'));
    if (hex) {
        // Only "0x" is two characters long. A prefix with no digit after it fails, so "$" and "0x"
        // are not zero.
        i += first == '0' ? 2 : 1;
        if (i == text.size())
            return false;
        std::uint64_t v = 0;
        for (; i < text.size(); ++i) {
            const int d = hexDigit(static_cast<unsigned char>(text[i]));
            if (d < 0)
                return false;
            v = v * 16 + static_cast<unsigned>(d);
            // Checked after each digit, so v stays far below the 64-bit limit however long the
            // text is, and leading zeros do no harm.
            if (v > 0xFFFFFFFFull)
                return false;
        }
        // Hex gives the 32-bit pattern, not a magnitude: "$FFFFFFFF" reads as -1 and "$80000000"
        // as -2147483648.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }

    bool negative = false;
    // A sign belongs to decimals only: in "-$10" the "$" then fails as a digit.
    if (first == '-' || first == '+') {
        negative = first == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // The bound is one above the largest positive value, because "-2147483648" is valid; the
        // same digits without the minus are turned away after the loop.
        if (v > 2147483648ull)
            return false;
    }
    if (!negative && v > 2147483647ull)
        return false;
    // Negated in 64 bits, since 2147483648 does not fit an int32_t before the minus is applied.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
    return true;
}

std::int32_t ParseInteger(std::string_view text)
{
    std::int32_t value = 0;
    if (!TryParseInteger(text, value))
        throw Error("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

void SplitItemList(std::string_view text, std::vector<std::string_view> &entries, std::deque<std::string> &arena)
{
    ForEachItem(text, arena, [&](std::string_view entry) { entries.push_back(entry); });
}

std::vector<std::string> SplitItemList(std::string_view text)
{
    std::vector<std::string_view> views;
    std::deque<std::string> arena;
    SplitItemList(text, views, arena);
    // The views may point into `arena`, which ends with this function, so the entries are copied
    // into strings of their own.
    return {views.begin(), views.end()};
}

std::string CountText(long long count) { return std::to_string(count); }

void CheckLineLength(std::string_view line, std::size_t number)
{
    // A line of exactly kLongestLine bytes passes. The shift by 20 turns bytes into megabytes for
    // the message.
    if (line.size() > kLongestLine)
        throw Error("Line " + std::to_string(number) + " is longer than " + std::to_string(kLongestLine >> 20) + " MB");
}

void AppendEscaped(std::string &out, std::string_view text)
{
    // Text that already holds entities is escaped again: "&lt;" becomes "&amp;lt;". The apostrophe
    // passes as it is, so an attribute filled from here needs double quotes.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string PercentEncoded(std::string_view text, std::string_view keep)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        // The ranges are spelled out so that only ASCII letters count, whatever the locale. "%" is
        // encoded too unless `keep` names it, so encoding twice changes the text twice.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == '~' ||
                           keep.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: byte 224 is 14 * 16 + 0 and gives "%E0".
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

} // namespace lexarium::data
