/*
 * Runs HTML pages through publish::MakeSnippet and compares the text, marks and hit count it
 * returns with expected ones. The helper marked() turns a snippet into one readable string, so a
 * table case can state text and marks together. Separate tests cover the window around a hit, the
 * size limits on extreme pages, and concurrent parsing. RowDetails is given the same MakeSnippet
 * as a function and is tested on a small temporary library, where a row's id leads to its section
 * titles and its page file.
 */
#include "../core/test_support.h"

#include "data/library_folder.h"
#include "data/rub_table.h"
#include "publish/snippet.h"
#include "search/row_details.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lexarium;
using test::cp;

namespace {

// The snippet's text with its marks between « and ».
std::string marked(const data::Snippet &snippet)
{
    // Marks count code points while snippet.text is UTF-8 bytes, so the text is decoded first and
    // the marks can index it directly.
    std::u32string text;
    for (std::size_t i = 0; i < snippet.text.size();) {
        const auto b = static_cast<unsigned char>(snippet.text[i]);
        // The lead byte gives the sequence length, and the mask on the next line keeps its payload
        // bits. For "Н" (D0 9D), n is 2, the mask is 0x1F, and the result is 0x10 << 6 | 0x1D =
        // U+041D. The text must be valid UTF-8, as continuation bytes are not checked.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(snippet.text[i + k]) & 0x3F);
        text.push_back(c);
        i += n;
    }
    std::u32string out;
    std::size_t done = 0;
    // Marks must be in ascending order and must not overlap: start - done is unsigned and would
    // wrap around if a mark began before the previous one ended.
    for (const auto &[start, length] : snippet.marks) {
        out.append(text, done, start - done);
        out += U'«';
        out.append(text, start, length);
        out += U'»';
        done = start + length;
    }
    // Adds what follows the last mark; with no marks, done is still 0 and the whole text is copied
    // unchanged.
    out.append(text, done);
    std::string utf8;
    for (const char32_t c : out) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

struct SnippetCase {
    // Becomes part of the gtest test name, so it must be unique and use only ASCII letters, digits
    // and underscores.
    const char *name;
    std::string page; // UTF-8 unless the case says otherwise
    // Upper case and UTF-8 here; the test body passes each word through cp() before the query is
    // made.
    std::vector<std::string> words;
    // True lets a word match inside a longer one; false asks for whole words.
    bool fragments;
    std::string expected;
    std::uint64_t hits;
};

class SnippetTest : public ::testing::TestWithParam<SnippetCase>
{
};

TEST_P(SnippetTest, marksTheQuerysWordsInTheTextAReaderSees)
{
    const SnippetCase &c = GetParam();
    std::vector<std::string> words;
    for (const std::string &word : c.words)
        words.push_back(cp(word));
    const data::Snippet snippet = publish::MakeSnippet(c.page, {words, c.fragments});
    EXPECT_EQ(marked(snippet), c.expected);
    EXPECT_EQ(snippet.hits, c.hits);
}

// The title holds a query word on purpose: if titles were searched, the first case would count 3
// hits instead of 2.
const std::string kUtf8 = "<html><head><meta charset=\"utf-8\"><title>Налог</title>";

// Matching folds case, and Ё with Е, but the text keeps the page's own spelling: ЕЛКА marks
// «Ёлка». With fragments on, ЛОГ marks three letters inside "налоговый" and leaves "на" and "овый"
// outside. Word forms are not derived, so "налогов" stays unmarked unless the query lists it, and
// "веб" alone is no hit for ВЕБ-БРАУЗЕР.
INSTANTIATE_TEST_SUITE_P(
    Snippets, SnippetTest,
    ::testing::Values(
        SnippetCase{"exactWholeWordsOnly",
                    kUtf8 + "<body><p>Налог и налоговый <b>налог</b>.</p></body>",
                    {"НАЛОГ"},
                    false,
                    "«Налог» и налоговый «налог».",
                    2},
        SnippetCase{"fragmentsAnywhereInAWord",
                    kUtf8 + "<body>Налог и налоговый.</body>",
                    {"ЛОГ"},
                    true,
                    "На«лог» и на«лог»овый.",
                    2},
        SnippetCase{"everyWordOfTheQuery",
                    kUtf8 + "<body>Суд решил: налог снят.</body>",
                    {"СУД", "НАЛОГ"},
                    false,
                    "«Суд» решил: «налог» снят.",
                    2},
        SnippetCase{"yoIsE", kUtf8 + "<body>Ёлка и елка.</body>", {"ЕЛКА"}, false, "«Ёлка» и «елка».", 2},
        SnippetCase{"formsAsTheSearchFoundThem",
                    kUtf8 + "<body>Налоги, налогам и налогов.</body>",
                    {"НАЛОГИ", "НАЛОГАМ"},
                    false,
                    "«Налоги», «налогам» и налогов.",
                    2},
        SnippetCase{"attributesTitleAndScriptsDoNotCount",
                    kUtf8 + "<script>var налог;</script><body><img alt=\"налог\" title=\"налог\">Ставка.</body>",
                    {"НАЛОГ"},
                    false,
                    "Ставка.",
                    0},
        SnippetCase{"hyphenatedRunFiledWhole",
                    kUtf8 + "<body>Новый веб-браузер и веб.</body>",
                    {"ВЕБ-БРАУЗЕР"},
                    false,
                    "Новый «веб-браузер» и веб.",
                    1},
        SnippetCase{"inlineMarkupJoinsTheLine",
                    kUtf8 + "<body><p><a href=x>Debian</a>, <i>налог</i>.</p></body>",
                    {"НАЛОГ"},
                    false,
                    "Debian, «налог».",
                    1},
        SnippetCase{"pageInCodePage1251",
                    cp("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                       "</head><body>Закон о суде.</body></html>"),
                    {"СУДЕ"},
                    false,
                    "Закон о «суде».",
                    1},
        SnippetCase{
            "pageWithoutACharsetInCodePage1251", cp("<p>Закон о суде.</p>"), {"ЗАКОН"}, false, "«Закон» о суде.", 1},
        SnippetCase{"noHitShowsTheStart", kUtf8 + "<body>Только текст.</body>", {"СУД"}, false, "Только текст.", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SnippetWindow, startsAtAWordBeforeTheFirstHitAndEndsWithinTwoLines)
{
    // 600 characters precede the only hit, more than the snippet may hold, so its start has to be
    // cut.
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += "слово ";
    body += "налог ";
    for (int i = 0; i < 100; ++i)
        body += "другое ";
    const data::Snippet snippet = publish::MakeSnippet(kUtf8 + "<body>" + body + "</body>", {{cp("НАЛОГ")}, false});
    const std::string text = marked(snippet);
    // rfind with position 0 tests for a prefix only. A whole "слово" right after the ellipsis
    // shows that the cut fell between words.
    EXPECT_EQ(text.rfind("…слово ", 0), 0u) << text;
    EXPECT_NE(text.find("«налог» другое"), std::string::npos);
    // The ellipsis takes three bytes in UTF-8, hence size() - 3.
    EXPECT_EQ(text.substr(text.size() - 3), "…");
    // Measured in bytes on the unmarked text, so the « and » added by marked() do not count; a
    // Cyrillic letter takes two.
    EXPECT_LE(snippet.text.size(), 2 * 240u);
    EXPECT_EQ(snippet.hits, 1u);
}

TEST(SnippetWindow, hostilePagesGiveABoundedSnippet)
{
    // A megabyte-long word, a hundred thousand hits, binary bytes.
    const std::string longWord(1 << 20, 'a');
    const data::Snippet longOne = publish::MakeSnippet("<p>" + longWord + " налог</p>", {{cp("НАЛОГ")}, false});
    EXPECT_LE(longOne.text.size(), 1000u);
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "tax ";
    const data::Snippet manyHits = publish::MakeSnippet("<p>" + many + "</p>", {{"TAX"}, false});
    // Hits are counted over the whole page, while the marks cover just the text shown and are
    // capped separately.
    EXPECT_EQ(manyHits.hits, 100000u);
    EXPECT_LE(manyHits.marks.size(), 64u);
    EXPECT_LE(manyHits.text.size(), 1000u);
    std::string binary;
    // 7919 is odd, so each run of 256 steps yields all 256 byte values once, including zero and
    // '<'. The largest product, 65535 * 7919, still fits in a 32-bit int.
    for (int i = 0; i < 65536; ++i)
        binary += static_cast<char>(i * 7919 % 256);
    const data::Snippet noise = publish::MakeSnippet(binary, {{"TAX"}, false});
    EXPECT_LE(noise.text.size(), 1000u);
}

TEST(RowDetails, sectionsAreTheParentsTitlesWithoutTheRootAndAMissingPageHasNoSnippet)
{
    test::TempLibrary lib;
    // Fields are id, parent id, type, title and file name. Row 0 is its own parent, which makes it
    // the root, and row 3 climbs through 2 and 1 to reach it.
    lib.writeLines("index/Rub.txt",
                   {"0|0|ai_Folder|Библиотека|", "1|0|ai_Folder|Законы|", "2|1|ai_Folder|Налоги|",
                    "3|2|htm|Закон о налоге|a.htm", "4|0|htm|Нет файла|missing.htm", "5|0|htm|Папка вместо файла|dir"});
    lib.write("a.htm", cp("<p>Закон о налоге.</p>"));
    // Writing dir/x makes "dir" a directory, so row 5 names something that exists but cannot be
    // read as a page.
    lib.write("dir/x", "");
    data::LibraryFolder folder(lib.path());
    data::RubTable items;
    items.LoadRubFile(lib.path() + "/index/Rub.txt");
    const search::RowDetails details(folder, items, &publish::MakeSnippet);
    // Outermost section first. Row 4 hangs directly from the root and id 99 is not in the table;
    // both give an empty path.
    EXPECT_EQ(details.SectionPath(3), (std::vector<std::string>{cp("Законы"), cp("Налоги")}));
    EXPECT_TRUE(details.SectionPath(4).empty());
    EXPECT_TRUE(details.SectionPath(99).empty());
    const model::FoundWords found{{cp("НАЛОГЕ")}, false};
    const auto snippet = details.SnippetOf(3, found);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(snippet);
    EXPECT_EQ(marked(*snippet), "Закон о «налоге».");
    EXPECT_FALSE(details.SnippetOf(4, found)); // the row stays, without a snippet
    EXPECT_FALSE(details.SnippetOf(5, found));
    EXPECT_FALSE(details.SnippetOf(1, found)); // a section has no page
}

} // namespace

namespace {

// The first pages a process parses may be parsed on several threads at once (the result list's
// readers): the parser's set-up must not lock them out.
TEST(SnippetThreads, firstParsesOnSeveralThreadsAtOnceAllFinish)
{
    std::vector<std::thread> readers;
    // Atomic because the four threads increment it concurrently; the check waits until all have
    // been joined.
    std::atomic<int> made{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&made] {
            if (publish::MakeSnippet("<p>налог</p>", {{cp("НАЛОГ")}, false}).hits == 1)
                ++made;
        });
    // A lock-out in the parser would show as a join that never returns, not as a failed
    // expectation. These are the process's first parses only if no earlier test has parsed a page,
    // as when this test is run alone through a gtest filter.
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(made, 4);
}

} // namespace
