#include "codepage.h"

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

} // namespace

std::u16string Cp1251ToUtf16(std::string_view text)
{
    UConverter *conv = converter(false);
    ucnv_reset(conv);
    std::u16string out(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                    text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Cp1251ToUtf8(std::string_view text)
{
    const std::u16string wide = Cp1251ToUtf16(text);
    std::string out(wide.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, wide.data(),
                static_cast<int32_t>(wide.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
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
