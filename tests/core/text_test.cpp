/*
 * Checks the text rules on code page 1251 bytes: upper case, comparison without case, fragment
 * search, reading integers, cutting item lists and finishing error messages. Cyrillic literals go
 * through cp first, because the functions work on single bytes and not on UTF-8. Rules with many
 * accepted forms are tables of cases run by one parameterised test.
 */
#include "test_support.h"

#include "data/error.h"
#include "data/text.h"

#include <gtest/gtest.h>

namespace lexarium::data {
namespace {

using test::cp;

TEST(TextRules, upperText_foldsEveryLetterPairAndKeepsLength)
{
    EXPECT_EQ(UpperText(cp("ёлка")), cp("ЁЛКА"));
    EXPECT_EQ(UpperText("Abc-12"), "ABC-12");
    EXPECT_EQ(UpperText(cp("абвгдежзийклмнопрстуфхцчшщъыьэюя")), cp("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"));
    EXPECT_EQ(UpperText(cp("ђѓљњќћџўјґєїіѕ")), cp("ЂЃЉЊЌЋЏЎЈҐЄЇІЅ"));
    EXPECT_EQ(UpperText("\xB5"), "\xB5"); // the micro sign has no capital
    // Each byte value, NUL included, must give exactly one byte, so positions in the folded text
    // stay valid in the original.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(UpperText(std::string(1, static_cast<char>(c))).size(), 1u);
}

TEST(TextRules, equalNoCase_needsSameLengthAndSameLetters)
{
    EXPECT_TRUE(EqualNoCase(cp("кот"), cp("КОТ")));
    EXPECT_TRUE(EqualNoCase(cp("ЁЖ"), cp("ёж")));
    EXPECT_FALSE(EqualNoCase("7", "07"));
    // Е and Ё are different letters here; only the case of a letter is ignored.
    EXPECT_FALSE(EqualNoCase(cp("Е"), cp("Ё")));
    EXPECT_FALSE(EqualNoCase("abc", "abc "));
    EXPECT_TRUE(EqualNoCase("", ""));
}

TEST(TextRules, contains_isCaseSensitiveAndNeverFindsTheEmptyFragment)
{
    EXPECT_TRUE(Contains(cp("НАЛОГОВЫЙ"), cp("ЛОГ")));
    EXPECT_FALSE(Contains(cp("НАЛОГОВЫЙ"), cp("лог")));
    // std::string::find would report an empty fragment at position 0, so this case needs its own
    // rule.
    EXPECT_FALSE(Contains(cp("НАЛОГОВЫЙ"), ""));
    EXPECT_FALSE(Contains("", "A"));
    EXPECT_FALSE(Contains("AB", "ABC"));
}

// For a refused text ok is false and value is not looked at.
struct IntegerCase {
    std::string text;
    bool ok;
    std::int32_t value;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(ParseIntegerTest, readsExactlyTheAcceptedForms)
{
    const IntegerCase &c = GetParam();
    if (c.ok) {
        EXPECT_EQ(ParseInteger(c.text), c.value);
        return;
    }
    try {
        ParseInteger(c.text);
        // Reached only when ParseInteger accepts the text. FAIL records the failure and returns,
        // and does not throw, so the handler below sees only the parser's own error.
        FAIL() << "accepted '" << c.text << "'";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), "'" + c.text + "' is not a valid integer value");
    }
}

// Leading blanks are skipped, but a tab or anything after the digits is refused. The prefixes $, x
// and 0x mean hexadecimal, take no minus sign and need at least one digit. Hexadecimal values fill
// 32 bits and wrap, so $FFFFFFFF is -1, while $100000000 is too long. The smallest number is
// written as -2147483647 - 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    TextRules, ParseIntegerTest,
    ::testing::Values(IntegerCase{"  12", true, 12}, IntegerCase{"12 ", false, 0}, IntegerCase{"+7", true, 7},
                      IntegerCase{"-0", true, 0}, IntegerCase{"007", true, 7}, IntegerCase{"$10", true, 16},
                      IntegerCase{"x10", true, 16}, IntegerCase{"X10", true, 16}, IntegerCase{"0X10", true, 16},
                      IntegerCase{"0x1f", true, 31}, IntegerCase{"$FFFFFFFF", true, -1},
                      IntegerCase{"$80000000", true, -2147483647 - 1}, IntegerCase{"$100000000", false, 0},
                      IntegerCase{"-2147483648", true, -2147483647 - 1}, IntegerCase{"2147483647", true, 2147483647},
                      IntegerCase{"2147483648", false, 0}, IntegerCase{"99999999999999999999", false, 0},
                      IntegerCase{"1.5", false, 0}, IntegerCase{"-$10", false, 0}, IntegerCase{"-", false, 0},
                      IntegerCase{"", false, 0}, IntegerCase{"   ", false, 0}, IntegerCase{"$", false, 0},
                      IntegerCase{"0x", false, 0}, IntegerCase{"\t5", false, 0}, IntegerCase{"5\r", false, 0},
                      IntegerCase{std::string("1\0", 2), false, 0}),
    [](const auto &info) { return "integer" + std::to_string(info.index); });

struct SplitCase {
    std::string text;
    std::vector<std::string> entries;
};

class SplitItemListTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitItemListTest, cutsAtBarsBlanksAndQuotes) { EXPECT_EQ(SplitItemList(GetParam().text), GetParam().entries); }

// A bar at the very end adds an empty entry, but a blank after it is skipped and leaves none, so
// "1|2|3| " has three. Quotes protect bars, a doubled quote stands for one, and a missing closing
// quote is tolerated. The bytes 0x01 and 0x1F act as blanks.
INSTANTIATE_TEST_SUITE_P(TextRules, SplitItemListTest,
                         ::testing::Values(SplitCase{"1|2|3", {"1", "2", "3"}},
                                           SplitCase{"1|2|3|", {"1", "2", "3", ""}},
                                           SplitCase{"1|2|3| ", {"1", "2", "3"}}, SplitCase{"1||2", {"1", "", "2"}},
                                           SplitCase{"|1", {"", "1"}}, SplitCase{"1 2", {"1", "2"}},
                                           SplitCase{" 1 | 2 ", {"1", "2"}}, SplitCase{"", {}}, SplitCase{"   ", {}},
                                           SplitCase{"4", {"4"}}, SplitCase{"\"a|b\"|c", {"a|b", "c"}},
                                           SplitCase{"\"a\"\"b\"", {"a\"b"}}, SplitCase{"\"ab", {"ab"}},
                                           SplitCase{"\"a\"b", {"a", "b"}}, SplitCase{"|", {"", ""}},
                                           SplitCase{"1\x01|\x1F"
                                                     "2",
                                                     {"1", "2"}}),
                         [](const auto &info) { return "list" + std::to_string(info.index); });

// The last byte is compared with "." (0x2E): letters, digits and "?" are above it and get a full
// stop, ")" (0x29) and the quote (0x27) are below and do not. A final dot is not doubled, and an
// empty text stays empty.
TEST(TextRules, errorBox_addsAFullStopOnlyAfterBytesAboveTheDot)
{
    EXPECT_EQ(ErrorBoxText("File not found"), "File not found.");
    EXPECT_EQ(ErrorBoxText("I/O error 5"), "I/O error 5.");
    EXPECT_EQ(ErrorBoxText("List index out of bounds (0)"), "List index out of bounds (0)");
    EXPECT_EQ(ErrorBoxText("'x' is not a valid integer value"), "'x' is not a valid integer value.");
    EXPECT_EQ(ErrorBoxText("''"), "''");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("What?"), "What?.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

} // namespace
} // namespace lexarium::data
