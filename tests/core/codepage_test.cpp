// The converter's tables, written from ICU when the program is built, against ICU itself.

#include "data/codepage.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace lexarium::data {
namespace {

// Owns one ICU handle, which the destructor closes; a copy would close it a second time, so
// copying is deleted.
class IcuConverter final
{
public:
    explicit IcuConverter(bool strict)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_converter = ucnv_open("windows-1251", &status);
        // ICU substitutes for what it can't map unless told otherwise. Strict mode installs the
        // stopping callback, which turns such a character into a failure status; lossy mode only
        // changes the substitute to a question mark.
        if (strict)
            ucnv_setFromUCallBack(m_converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        else
            ucnv_setSubstChars(m_converter, "?", 1, &status);
    }
    ~IcuConverter() { ucnv_close(m_converter); }
    IcuConverter(const IcuConverter &) = delete;
    IcuConverter &operator=(const IcuConverter &) = delete;

    std::optional<std::string> fromUtf16(std::u16string_view text) const
    {
        // The code page has one byte for a character, so this is more than enough; the extra byte
        // leaves room for the terminator even when the text is empty.
        std::string out(text.size() * 2 + 1, '\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(m_converter);
        const int32_t n = ucnv_fromUChars(m_converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                          static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    std::u16string toUtf16(std::string_view text) const
    {
        std::u16string out(text.size() + 1, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(m_converter);
        const int32_t n = ucnv_toUChars(m_converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &status);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

private:
    UConverter *m_converter = nullptr;
};

TEST(Codepage, everyByte_readsAsIcuReadsIt)
{
    const IcuConverter icu(false);
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUtf16(byte), icu.toUtf16(byte)) << b;
    }
}

TEST(Codepage, everyCodePoint_writesAsIcuWritesIt_strictAndLossy)
{
    const IcuConverter strict(true);
    const IcuConverter lossy(false);
    // Every unit of the basic plane is tried, then one code point in 61 above it: about 17,000
    // instead of a million.
    for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 61) {
        std::u16string text;
        if (c < 0x10000) {
            text = std::u16string(1, static_cast<char16_t>(c)); // lone surrogates among them
        } else {
            // 0xD7C0 is 0xD800 less 0x40, the share of c >> 10 that comes from 0x10000. For
            // 0x1F600 the halves are 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
            text = {static_cast<char16_t>(0xD7C0 + (c >> 10)), static_cast<char16_t>(0xDC00 | (c & 0x3FF))};
        }
        // With a letter after it, a lone high surrogate is malformed input inside the text, not
        // input cut short; the letters also show that neighbours survive.
        const std::u16string framed = u"a" + text + u"b";
        ASSERT_EQ(Utf16ToCp1251(framed), strict.fromUtf16(framed)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(Utf16ToCp1251Lossy(framed), lossy.fromUtf16(framed).value_or(""))
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Codepage, malformedUtf8_failsStrictAndIsOneQuestionMarkASequenceLossy)
{
    // Literals are split after \xFF and \x82 because b is a hex digit and would join the escape.
    // E2 82 begins a valid sequence and gives one mark; ED can't be followed by A0, so the encoded
    // surrogate gives one for each of its three bytes.
    const struct {
        std::string utf8;
        std::optional<std::string> strict;
        std::string lossy;
    } cases[] = {
        {"\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBE", "\xCF\xF0\xE0\xE2\xEE", "\xCF\xF0\xE0\xE2\xEE"}, // «Право»
        {"a\xFF"
         "b",
         std::nullopt, "a?b"},
        {"a\xE2\x82"
         "b",
         std::nullopt, "a?b"},                 // a sequence cut short
        {"\xED\xA0\x80", std::nullopt, "???"}, // an encoded surrogate
        {"\xE2\x80\x8B", "", ""},              // zero width space: left out, as ICU leaves it
        {"\xE2\x82\xAC", "\x88", "\x88"},      // the euro sign
        {"\xF0\x9F\x98\x80", std::nullopt, "?"},
        {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.strict) << c.utf8;
        EXPECT_EQ(Utf8ToCp1251Lossy(c.utf8), c.lossy) << c.utf8;
    }
}

} // namespace
} // namespace lexarium::data
