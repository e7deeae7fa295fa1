#include "codepage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace lexarium::data {

namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(bool strict)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("windows-1251", &status));
    if (U_FAILURE(status))
        throw std::runtime_error("ICU has no windows-1251 converter");
    if (strict) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                              nullptr, &status);
    } else {
        ucnv_setSubstChars(converter.get(), "?", 1, &status);
    }
    return converter;
}

UConverter *converter(bool strict)
{
    thread_local ConverterPtr strictConverter = openConverter(true);
    thread_local ConverterPtr lossyConverter = openConverter(false);
    return strict ? strictConverter.get() : lossyConverter.get();
}

std::optional<std::string> fromUtf16(std::u16string_view utf16, bool strict)
{
    UConverter *conv = converter(strict);
    ucnv_reset(conv);
    std::string out(utf16.size() + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                      utf16.data(), static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8, bool strict)
{
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), strict ? -1 : 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Code page 1251 is one byte a character, so ICU's conversion of each byte alone is its
// conversion of any text: asked once for each byte, it makes every conversion to Unicode a
// table lookup.
struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
    std::array<char16_t, 256> utf16{};

    Utf8Table()
    {
        UConverter *conv = converter(false);
        for (unsigned b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            char16_t unit[2] = {};
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(conv);
            const int32_t units = ucnv_toUChars(conv, unit, 2, &c, 1, &status);
            utf16[b] = U_SUCCESS(status) && units == 1 ? unit[0] : u'\uFFFD';
            const std::u16string_view wide(&utf16[b], 1);
            int32_t n = 0;
            status = U_ZERO_ERROR;
            u_strToUTF8(bytes[b].data(), static_cast<int32_t>(bytes[b].size()), &n, wide.data(),
                        static_cast<int32_t>(wide.size()), &status);
            length[b] = U_SUCCESS(status) ? static_cast<std::uint8_t>(n) : 0;
        }
    }
};

const Utf8Table &utf8Table()
{
    static const Utf8Table table;
    return table;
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
    const Utf8Table &table = utf8Table();
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = table.utf16[static_cast<unsigned char>(text[i])];
}

std::string Cp1251ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    AppendCp1251AsUtf8(out, text);
    return out;
}

std::optional<std::string> Utf16ToCp1251(std::u16string_view utf16)
{
    return fromUtf16(utf16, true);
}

std::string Utf16ToCp1251Lossy(std::u16string_view utf16)
{
    return fromUtf16(utf16, false).value_or(std::string());
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8)
{
    const auto wide = utf8ToUtf16(utf8, true);
    if (!wide)
        return std::nullopt;
    return fromUtf16(*wide, true);
}

std::string Utf8ToCp1251Lossy(std::string_view utf8)
{
    const auto wide = utf8ToUtf16(utf8, false);
    return wide ? Utf16ToCp1251Lossy(*wide) : std::string();
}

} // namespace lexarium::data
