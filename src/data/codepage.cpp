#include "codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace lexarium::data {

namespace {

struct CodePointByte {
    char32_t codePoint;
    unsigned char byte;
};
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// ICU's windows-1251 converter, as tables written when the program was built.
#include "cp1251_table.inc"

// Each byte as UTF-8, made once from the table.
struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};

    Utf8Table()
    {
        for (unsigned b = 0; b < 256; ++b) {
            int32_t n = 0;
            U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t *>(bytes[b].data()), n, kToUnicode[b]);
            length[b] = static_cast<std::uint8_t>(n);
        }
    }
};

const Utf8Table &utf8Table()
{
    static const Utf8Table table;
    return table;
}

// The byte of a code point, or -1 when code page 1251 has none; -2 when a conversion leaves
// it out (ICU skips characters that are ignorable by default, strict or not).
int byteOf(char32_t c)
{
    if (c < 0x80)
        return static_cast<int>(c);
    const auto *end = std::end(kFromUnicode);
    const auto *found =
        std::lower_bound(std::begin(kFromUnicode), end, c,
                         [](const CodePointByte &entry, char32_t key) { return entry.codePoint < key; });
    if (found != end && found->codePoint == c)
        return found->byte;
    const auto *range = std::lower_bound(std::begin(kLeftOut), std::end(kLeftOut), c,
                                         [](const CodePointRange &entry, char32_t key) { return entry.last < key; });
    if (range != std::end(kLeftOut) && range->first <= c)
        return -2;
    return -1;
}

// Appends one code point; false when code page 1251 cannot hold it and the conversion is strict.
// `c` < 0 is a malformed sequence of the input.
bool appendCodePoint(std::string &out, int32_t c, bool strict)
{
    const int byte = c < 0 ? -1 : byteOf(static_cast<char32_t>(c));
    if (byte >= 0) {
        out += static_cast<char>(byte);
        return true;
    }
    if (byte == -2)
        return true;
    if (strict)
        return false;
    out += '?';
    return true;
}

std::optional<std::string> fromUtf16(std::u16string_view utf16, bool strict)
{
    std::string out;
    out.reserve(utf16.size());
    const auto length = static_cast<int32_t>(utf16.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(utf16.data(), i, length, c);
        if (U16_IS_SURROGATE(c))
            c = -1; // unpaired
        if (!appendCodePoint(out, c, strict))
            return std::nullopt;
    }
    return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8, bool strict)
{
    std::string out;
    out.reserve(utf8.size());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 && !strict)
            c = 0xFFFD; // each malformed sequence one replacement character, as ICU reads UTF-8
        if (!appendCodePoint(out, c, strict))
            return std::nullopt;
    }
    return out;
}

} // namespace

void AppendCp1251AsUtf8(std::string &out, std::string_view text)
{
    const Utf8Table &table = utf8Table();
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            out.append(table.bytes[b].data(), table.length[b]);
    }
}

std::u16string Cp1251ToUtf16(std::string_view text)
{
    std::u16string out;
    Cp1251ToUtf16(text, out);
    return out;
}

void Cp1251ToUtf16(std::string_view text, std::u16string &out)
{
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = kToUnicode[static_cast<unsigned char>(text[i])];
}

std::string Cp1251ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    AppendCp1251AsUtf8(out, text);
    return out;
}

std::optional<std::string> Utf16ToCp1251(std::u16string_view utf16) { return fromUtf16(utf16, true); }

std::string Utf16ToCp1251Lossy(std::u16string_view utf16) { return *fromUtf16(utf16, false); }

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) { return fromUtf8(utf8, true); }

bool IsUtf8(std::string_view bytes)
{
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(bytes.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string Utf8ToCp1251Lossy(std::string_view utf8) { return *fromUtf8(utf8, false); }

} // namespace lexarium::data
