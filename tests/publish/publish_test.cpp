/*
 * Builds small libraries from pages written on the spot or from a fixture folder, then checks the
 * files written and what a search finds in them. Many tests go through the command line as a user
 * would, while the word splitter, the page parser, the home page, the ordering and the checker are
 * also called directly. SourceFolder gives each test new folders, and its search needs a build
 * first; RussianPages builds one library for its whole suite, which its tests only read. Expected
 * texts stand in UTF-8, so catalog and index text is converted before it is compared.
 */
#include "../core/test_support.h"
#include "cli_run.h"

#include "publish/home_pages.h"
#include "publish/html_page.h"
#include "publish/library_builder.h"
#include "publish/library_check.h"
#include "publish/words.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lexarium::publish {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::cp;

// Returns the bytes unchanged, code page 1251 included. A missing file gives an empty string, so a
// check that something is absent says nothing about whether the file is there.
std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small source folder: pages in UTF-8 and in code page 1251, declared and not, a frame
// page, a picture and a style sheet, in two folders.
class SourceFolder : public ::testing::Test
{
protected:
    // Five pages, index, frames and three in laws, are what the tests count on. Each differs in
    // how its encoding or its title is found, and the other files are there to be copied or left
    // out.
    void SetUp() override
    {
        m_source.write("index.html", "<html><head><meta charset=\"utf-8\"><title>Главная</title></head>"
                                     "<body><h1>Главная</h1><p>Добро пожаловать.</p></body></html>");
        m_source.write("laws/b-tax.html",
                       "<html><head><meta charset=\"utf-8\"><title>Налоговый кодекс</title>"
                       "<link rel=\"stylesheet\" href=\"../style/main.css\"></head>"
                       "<body><p>Налог, сбор и ёлка. Naïve café.</p><img src=\"pics/seal.png\"></body></html>");
        // Has no title element, so its heading must become its title, and its bytes really are in
        // code page 1251, as the declaration says.
        m_source.write("laws/a-court.htm", cp("<html><head><meta http-equiv=\"Content-Type\" "
                                              "content=\"text/html; charset=windows-1251\"></head>"
                                              "<body><h2>Закон о суде</h2><p>Суд и право-защита.</p></body></html>"));
        // Neither encoding, title nor heading: the text must be taken as code page 1251, and the
        // file's name is all that is left for a title.
        m_source.write("laws/plain1251.htm", cp("<html><body><p>Старинный указ без кодировки.</p></body></html>"));
        m_source.write("laws/pics/seal.png", "PNG");
        // No page names bg.gif. It can reach the library only if the style sheet, itself found
        // through b-tax.html, is searched for references too.
        m_source.write("style/main.css", "body{background:url('bg.gif')}");
        m_source.write("style/bg.gif", "GIF");
        m_source.write("frames.html",
                       "<html><head><title>Рамки</title></head><frameset cols=\"50%,50%\">"
                       "<frame src=\"laws/b-tax.html\"><frame src=\"laws/a-court.htm\"></frameset></html>");
        // A folder without pages. It must not become a section, and nothing refers to its file, so
        // it must not be copied.
        m_source.write("empty/readme.txt", "no pages here");
        m_library = m_out.path() + "/lib";
    }

    // Runs the real command and returns its output. A failed build is recorded but does not stop
    // the test, so the checks after it may fail as a consequence. The extra text is put on the
    // command line as it stands, for options such as --force.
    std::string build(const std::string &extra = "")
    {
        const CliRun run =
            cli("build '" + m_source.path() + "' '" + m_library + "' --title 'Тестовая библиотека' " + extra);
        EXPECT_EQ(run.status, 0) << run.out;
        return run.out;
    }

    // Needs a library built before. Query and path stand in single quotes for the shell, so
    // neither may contain one. Output that is not JSON makes the parser throw, which fails the
    // test.
    json search(const std::string &query, const std::string &type)
    {
        return json::parse(cli("search --library '" + m_library + "' --json --type " + type + " '" + query + "'").out);
    }

    test::TempLibrary m_source;
    test::TempLibrary m_out;
    std::string m_library;
};

// Keeps the rows in the order the search gave them, so comparing the lists also checks the
// sorting.
std::vector<std::string> titles(const json &report)
{
    std::vector<std::string> list;
    for (const json &row : report["rows"])
        list.push_back(row["title"]);
    return list;
}

TEST_F(SourceFolder, buildsACatalogInTreeOrderWithTitlesFromEachPage)
{
    const std::string report = build();
    EXPECT_NE(report.find("5 documents, 1 sections"), std::string::npos) << report;
    // The home page comes first, then the other page of the top folder, then the section with its
    // pages in order of their file names. The first field counts items from 0 and the second names
    // the parent: the pages of laws have 3, the number of that section.
    EXPECT_EQ(test::utf8(slurp(m_library + "/index/Rub.txt")), "0|0|ai_Folder|Тестовая библиотека|\r\n"
                                                               "1|0|htm|Главная|docs\\index.html\r\n"
                                                               "2|0|htm|Рамки|docs\\frames.html\r\n"
                                                               "3|0|ai_Folder|laws|\r\n"
                                                               "4|3|htm|Закон о суде|docs\\laws\\a-court.htm\r\n"
                                                               "5|3|htm|Налоговый кодекс|docs\\laws\\b-tax.html\r\n"
                                                               "6|3|htm|plain1251.htm|docs\\laws\\plain1251.htm\r\n");
    // Covers each way a file gets here: named by a page, named by a style sheet, or written by the
    // builder itself.
    for (const char *copied : {"docs/laws/pics/seal.png", "docs/style/main.css", "docs/style/bg.gif", "index.html",
                               "Reclama/Reclama.txt", "Reclama/r1.htm", "Reclama/r2.htm"})
        EXPECT_TRUE(fs::exists(m_library + "/" + copied)) << copied;
    EXPECT_FALSE(fs::exists(m_library + "/docs/empty"));
    const CliRun check = cli("check --library '" + m_library + "'");
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(SourceFolder, wordIndexIsSortedUpperCaseWithЁAsЕ)
{
    build();
    const std::string dict = test::utf8(slurp(m_library + "/index/Dict.txt"));
    // The number after the sign is the item in the catalog, here 5 for the tax page. Including the
    // line break before the word makes sure that the whole entry is matched and not the end of a
    // longer word.
    EXPECT_NE(dict.find("\r\nЕЛКА=5\r\n"), std::string::npos);
    EXPECT_NE(dict.find("\r\nПРАВО-ЗАЩИТА=4\r\n"), std::string::npos);
    EXPECT_NE(dict.find("\r\nСТАРИННЫЙ=6\r\n"), std::string::npos); // read as code page 1251
    EXPECT_EQ(dict.find("NA"), std::string::npos);                  // "Naïve" and "café" are left out whole
    EXPECT_EQ(dict.find("CAF"), std::string::npos);
    EXPECT_EQ(dict.find("Ё"), std::string::npos);
}

TEST_F(SourceFolder, wordsOfAPageFindItInEveryQueryType)
{
    build();
    // The page with the title "Закон о суде" and the others lack this exact word, and "Налоговый"
    // alone would not match it: the hit comes from the word in the text.
    EXPECT_EQ(titles(search("налог", "exact")), std::vector<std::string>{"Налоговый кодекс"});
    // A mask matches inside a word: "оговы" is a part of "НАЛОГОВЫЙ".
    EXPECT_EQ(titles(search("оговы", "mask")), std::vector<std::string>{"Налоговый кодекс"});
    // The bar takes pages that hold either word. The rows come by title, where Latin letters stand
    // before Cyrillic ones.
    EXPECT_EQ(titles(search("суд | указ", "logical")), (std::vector<std::string>{"plain1251.htm", "Закон о суде"}));
    // The page spells the word with Ё. Index and query must fold the letter in the same way, or a
    // reader who types Е would find nothing.
    EXPECT_EQ(titles(search("елка", "exact")), std::vector<std::string>{"Налоговый кодекс"});
    const json tree = json::parse(cli("search --library '" + m_library + "' --json --scope section laws").out);
    // The three pages of laws; the section itself does not count.
    EXPECT_EQ(tree["selected"], 3);
}

TEST_F(SourceFolder, advertListIsDrawableAndBuildingTwiceGivesTheSameBytes)
{
    // Two builds of the same source must agree in every byte of these four files, so nothing such
    // as a time or the order of a hash table may get into them. The files are joined and compared
    // in one go.
    build();
    const std::string first = slurp(m_library + "/index/Dict.txt") + slurp(m_library + "/index/Rub.txt") +
                              slurp(m_library + "/index.html") + slurp(m_library + "/Reclama/Reclama.txt");
    const std::string adverts = slurp(m_library + "/Reclama/Reclama.txt");
    EXPECT_GE(std::count(adverts.begin(), adverts.end(), '\n'), 2);
    build("--force");
    EXPECT_EQ(slurp(m_library + "/index/Dict.txt") + slurp(m_library + "/index/Rub.txt") +
                  slurp(m_library + "/index.html") + slurp(m_library + "/Reclama/Reclama.txt"),
              first);
}

TEST(HomePage, countsTakeTheirRussianForms)
{
    // The last digit decides, 1 for the first form and 2 to 4 for the second, except that numbers
    // ending in 11 to 14 take the third. So 21 takes the first form and 111 the third, while 101
    // ends in 01 and takes the first again.
    const std::pair<std::size_t, const char *> cases[] = {
        {0, "0 разделов"},     {1, "1 раздел"},     {2, "2 раздела"},       {4, "4 раздела"},  {5, "5 разделов"},
        {11, "11 разделов"},   {12, "12 разделов"}, {14, "14 разделов"},    {21, "21 раздел"}, {22, "22 раздела"},
        {111, "111 разделов"}, {101, "101 раздел"}, {1000, "1000 разделов"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(RussianCount(count, "раздел", "раздела", "разделов"), text);
    // The totals are the title, documents, sections and words. With no section below the root, the
    // page still speaks of one section, in the case that the Russian sentence asks for. The
    // callback shows no entry, as only the totals matter here.
    const SourceNode root{true, {}, {}};
    const std::string page =
        HomePage({"T", 1, 0, 21}, root, [](const SourceNode &) -> std::optional<ShownEntry> { return std::nullopt; });
    EXPECT_NE(page.find("1 документ в 1 разделе"), std::string::npos) << page;
    const auto adverts = AdvertFiles({"T", 127, 2, 21});
    EXPECT_NE(adverts[0].second.find("127 документов, 21 слово в указателе."), std::string::npos);
}

// A library of more pages than a reader goes through lists the first of them, its sections
// whole as far as they go, and says where the rest are.
TEST(HomePage, listsNoMoreThanItsMostEntries)
{
    // Counts each place where the text begins, moving on by one character after a hit. The opening
    // of a tag is searched without its closing bracket, so that a tag with attributes counts too.
    const auto count = [](const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Makes a root with the given number of sections, each with the same number of pages, and
    // paths such as s0/p3.html. It exists in memory only; the home page is made from the nodes,
    // not from files.
    const auto tree = [](std::size_t sections, std::size_t pages) {
        SourceNode root{true, {}, {}};
        for (std::size_t s = 0; s < sections; ++s) {
            SourceNode section{true, "s" + std::to_string(s), {}};
            for (std::size_t p = 0; p < pages; ++p)
                section.children.push_back({false, section.relative / ("p" + std::to_string(p) + ".html"), {}});
            root.children.push_back(std::move(section));
        }
        return root;
    };
    const EntryOf shown = [](const SourceNode &node) -> std::optional<ShownEntry> {
        return ShownEntry{node.relative.filename().string(), "docs" / node.relative};
    };
    // Sections count as entries like pages. One section with one page less than the most is
    // exactly full and not cut, and one page more is cut. The third case has 11 entries for each
    // section and the last has 2, so both run over at different places in a section.
    const struct {
        std::size_t sections, pages, entries;
        bool cut;
    } cases[] = {{1, kMostHomeEntries - 1, kMostHomeEntries, false},
                 {1, kMostHomeEntries, kMostHomeEntries, true},
                 {kMostHomeEntries / 10, 10, kMostHomeEntries, true},
                 {kMostHomeEntries, 1, kMostHomeEntries, true}};
    for (const auto &c : cases) {
        const std::string page = HomePage({"T", c.sections * c.pages, c.sections, 1}, tree(c.sections, c.pages), shown);
        const std::string label = std::to_string(c.sections) + " x " + std::to_string(c.pages);
        EXPECT_EQ(count(page, "<li"), c.entries) << label;
        // A list that is cut inside a section must still close what it opened, so openings and
        // closings are compared for lists and for entries.
        EXPECT_EQ(count(page, "<ul>"), count(page, "</ul>")) << label;
        EXPECT_EQ(count(page, "<li"), count(page, "</li>")) << label;
        EXPECT_EQ(page.find("<ul></ul>"), std::string::npos) << label << ": no section listed without its entries";
        EXPECT_EQ(page.find("Здесь " + std::to_string(kMostHomeEntries) + " первых записей каталога") !=
                      std::string::npos,
                  c.cut)
            << label;
    }
}

TEST_F(SourceFolder, refusesWhatItCannotBuildAndLeavesNothingBehind)
{
    // A single file is a source only when it is a page or a book.
    m_source.write("notes.txt", "plain text");
    // Each refusal has exit status 1 and its own message, so that a user can tell the causes
    // apart. The library must not even exist after this one.
    CliRun run = cli("build '" + m_source.path() + "/notes.txt' '" + m_library + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("is neither an HTML page nor a book"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(m_library));
    run = cli("build '" + m_source.path() + "/none' '" + m_library + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("is not a folder, a book or a page"), std::string::npos) << run.out;

    // The folder now belongs to the user: without --force the build has to stop, and the file in
    // it must keep its contents.
    m_out.write("lib/keep.txt", "mine");
    run = cli("build '" + m_source.path() + "' '" + m_library + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("not empty"), std::string::npos);
    EXPECT_EQ(slurp(m_library + "/keep.txt"), "mine");

    // A library inside its own source would be taken in as a part of the source by the next build.
    run = cli("build '" + m_source.path() + "' '" + m_source.path() + "/inner'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("inside the source folder"), std::string::npos);

    // A wrong call of the program gives status 2, as opposed to 1 for a build that was refused.
    EXPECT_EQ(cli("build only-one-argument").status, 2);
    for (const auto &entry : fs::directory_iterator(m_out.path()))
        EXPECT_EQ(entry.path().filename().string().find(".building-"), std::string::npos);
}

TEST_F(SourceFolder, unreadablePageIsReportedAndSkipped)
{
    // A link whose target does not exist: the walk finds the name, but there is nothing to open.
    // The build must go on, name the file in its output and leave a library that the checker
    // accepts.
    fs::create_symlink(m_source.path() + "/gone.html", m_source.path() + "/broken.html");
    const std::string report = build();
    EXPECT_NE(report.find("skipped: " + m_source.path() + "/broken.html"), std::string::npos) << report;
    EXPECT_EQ(cli("check --library '" + m_library + "'").status, 0);
}

TEST(LibraryCheck, reportsEveryProblemWithFileAndLine)
{
    test::TempLibrary lib;
    // Item 3 names item 1 as its parent. The item before it is 2, whose only ancestor is 0, so 1
    // is not allowed. Its document x.htm is not written either, which gives a second report for
    // the same line.
    lib.writeLines("index/Rub.txt",
                   {"0|0|ai_Folder|R|", "1|0|htm|Doc|doc.htm", "2|0|ai_Folder|S|", "3|1|htm|Bad|x.htm"});
    lib.writeLines("index/Dict.txt", {"B=1", "A=1|2|9|x", "b=1"});
    lib.write("doc.htm", "x");
    const std::vector<Problem> problems = CheckLibrary(lib.path());
    std::vector<std::string> lines;
    // Lines count from 1; a line of 0 stands for a problem of the file as a whole, such as one
    // that is missing.
    for (const Problem &p : problems)
        lines.push_back(p.file + ":" + std::to_string(p.line) + ": " + p.message);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "index/Rub.txt:4: item 3 names parent 1, which is not the item before it nor one of its ancestors",
            "index/Rub.txt:4: the document file x.htm is missing",
            "index/Dict.txt:2: not sorted: this line comes before the line above it in byte order",
            "index/Dict.txt:2: item 2 is a section, not a document", "index/Dict.txt:2: item 9 is not in the catalog",
            "index/Dict.txt:2: 'x' is not an item number", "index/Dict.txt:3: the word b stands on line 1 already",
            "Reclama/Reclama.txt:0: the advert list is missing", "index.html:0: the home page is missing"}));
    EXPECT_EQ(cli("check --library '" + lib.path() + "'").status, 1);
}

TEST(Words, areLatinAndCyrillicRunsFiledAlsoWholeWithTheirDigitsAndHyphens)
{
    std::unordered_set<std::string> leftOut;
    std::vector<std::string> words;
    // The parts of a compound come before the whole, and the letters of win32 before the word with
    // its digits. Words with a letter outside the ones filed, such as ï or ї, are not cut at that
    // letter: they go whole, as written, into the set of words left out.
    ForEachWord("-Всё по-русски, win32 и Ёж -- -naïve-, Україна.", leftOut,
                [&](std::string_view w, std::uint32_t) { words.push_back(test::utf8(std::string(w))); });
    EXPECT_EQ(words, (std::vector<std::string>{"ВСЕ", "ПО", "РУССКИ", "ПО-РУССКИ", "WIN", "WIN32", "И", "ЕЖ"}));
    EXPECT_EQ(leftOut, (std::unordered_set<std::string>{"naïve", "Україна"}));

    // A word needs a letter to be filed, so 2024 and 10.3 give nothing, while 1990-е gives its
    // letter and the whole. Hyphens at the edges are dropped and those inside are kept, even two
    // in a row.
    const struct {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"IPv6", {"IPV", "IPV6"}},
        {"IPv6-адрес", {"IPV", "АДРЕС", "IPV6", "IPV6-АДРЕС"}},
        {"веб-браузеры", {"ВЕБ", "БРАУЗЕРЫ", "ВЕБ-БРАУЗЕРЫ"}},
        {"2024 и 10.3", {"И"}},
        {"1990-е", {"Е", "1990-Е"}},
        {"-ёлка-", {"ЕЛКА"}},
        {"a--b", {"A", "B", "A--B"}},
    };
    for (const auto &c : cases) {
        // Only the words are cleared; the set of words left out goes on from the text above and is
        // not compared again.
        words.clear();
        ForEachWord(c.text, leftOut,
                    [&](std::string_view w, std::uint32_t) { words.push_back(test::utf8(std::string(w))); });
        EXPECT_EQ(words, c.words) << c.text;
    }
}

// A word's place is the number of its run in the text a reader sees: every run counts,
// even one that files no word; a block skips one; what a reader does not see has no place.
TEST(Words, standAtThePlacesOfTheirRunsWithAGapBetweenBlocks)
{
    const std::string unseen(1, kUnseen), block(1, kBlockBreak);
    // In "порт 1990 - второй" the number takes place 1 and the hyphen place 2, so the last word
    // stands at 3. Two block breaks in a row leave the same gap as one, and a break before the
    // first word leaves none. The parts of a compound share one place with the whole.
    const struct {
        std::string text;
        std::vector<std::pair<std::string, std::uint32_t>> places;
    } cases[] = {
        {"сетевой интерфейс", {{"СЕТЕВОЙ", 0}, {"ИНТЕРФЕЙС", 1}}},
        {"порт" + block + block + "второй", {{"ПОРТ", 0}, {"ВТОРОЙ", 2}}},
        {block + "порт", {{"ПОРТ", 0}}},
        {"порт 1990 - второй", {{"ПОРТ", 0}, {"ВТОРОЙ", 3}}},
        {"веб-браузер есть", {{"ВЕБ", 0}, {"БРАУЗЕР", 0}, {"ВЕБ-БРАУЗЕР", 0}, {"ЕСТЬ", 1}}},
        {unseen + "заголовок" + unseen + "текст", {{"ЗАГОЛОВОК", kUnseenPlace}, {"ТЕКСТ", 0}}},
        {"naïve слово", {{"СЛОВО", 1}}},
    };
    for (const auto &c : cases) {
        std::unordered_set<std::string> leftOut;
        std::vector<std::pair<std::string, std::uint32_t>> places;
        ForEachWord(c.text, leftOut, [&](std::string_view w, std::uint32_t place) {
            places.emplace_back(test::utf8(std::string(w)), place);
        });
        EXPECT_EQ(places, c.places) << c.text;
    }
}

TEST(HtmlPage, longTextIsNeverCutInsideAWord)
{
    // About 90,000 bytes, 30 for each round. If the parser handed on its text in pieces cut at any
    // byte, a fragment of a word would turn up in the set, which must hold just these three words.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "слово<b>и</b>текст ";
    const HtmlPage page =
        ParseHtmlPage("<html><head><meta charset=\"utf-8\"></head><body><p>" + text + "</p></body></html>");
    std::unordered_set<std::string> leftOut;
    std::set<std::string> words;
    ForEachWord(page.text, leftOut,
                [&](std::string_view w, std::uint32_t) { words.insert(test::utf8(std::string(w))); });
    EXPECT_EQ(words, (std::set<std::string>{"СЛОВО", "И", "ТЕКСТ"}));
}

TEST(HtmlPage, titleFallsBackToTheFirstHeadingAndReferencesAreCollected)
{
    // There is no title element, so the first heading serves, whatever its level. The references
    // come in the order of the page, and the text inside a script belongs neither to the page's
    // text nor to its references.
    const HtmlPage page = ParseHtmlPage("<html><body><h3>Заголовок</h3><img src='a.png'><iframe src='b.htm'>"
                                        "<script>var x='скрипт';</script></body></html>");
    EXPECT_EQ(page.title, "Заголовок");
    EXPECT_EQ(page.references, (std::vector<std::string>{"a.png", "b.htm"}));
    EXPECT_EQ(page.text.find("скрипт"), std::string::npos);
    // The length is given because the string starts with a zero byte and would otherwise be empty.
    // Broken input must give a page without a title and not an error.
    EXPECT_EQ(ParseHtmlPage(std::string("\0\xff<<<", 5)).title, "");
}

} // namespace
} // namespace lexarium::publish

namespace lexarium::publish {
namespace {

// A small book of real Russian pages, built and searched as a reader would search it.
class RussianPages : public ::testing::Test
{
protected:
    // Builds once for the whole suite, before its first test. The tests share the library and must
    // not change it, or the outcome would depend on their order.
    static void SetUpTestSuite()
    {
        s_out = new test::TempLibrary;
        const CliRun run = cli("build '" + std::string(LEXARIUM_FIXTURES) + "/russian-pages' '" + library() + "'");
        ASSERT_EQ(run.status, 0) << run.out;
    }
    static void TearDownTestSuite()
    {
        delete s_out;
        s_out = nullptr;
    }
    // Valid only between set-up and tear-down of the suite, as it uses the shared folder through
    // its pointer.
    static std::string library() { return s_out->path() + "/lib"; }

    // The options come first, then two hyphens that end them, so a query that starts with a hyphen
    // is not taken for an option. The query is in single quotes and must not contain one.
    static json search(const std::string &options, const std::string &query)
    {
        const CliRun run = cli("search --library '" + library() + "' --json " + options + " -- '" + query + "'");
        return json::parse(run.out);
    }

    // A pointer, so that the folder is made when the suite starts and deleted when it ends, not
    // with the static objects of the program.
    static test::TempLibrary *s_out;
};

test::TempLibrary *RussianPages::s_out = nullptr;

TEST_F(RussianPages, catalogFollowsTheIndexPageThenNaturalOrder)
{
    // vvedenie.html stands before the chapters, which the order of file names would not give: its
    // place comes from the index page. Chapter 6 before 12 and appendix 2 before 10 show that
    // numbers count by value, as text would put 12 and 10 first.
    EXPECT_EQ(test::utf8(slurp(library() + "/index/Rub.txt")),
              "0|0|ai_Folder|russian-pages|\r\n"
              "1|0|htm|Налоги и сети: справочник|docs\\index.html\r\n"
              "2|0|htm|Введение|docs\\vvedenie.html\r\n"
              "3|0|htm|Глава 6. Налог на имущество|docs\\glava-6.html\r\n"
              "4|0|htm|Глава 12. Сети и адреса|docs\\glava-12.html\r\n"
              "5|0|htm|Углублённое изучение|docs\\uglublennoe.html\r\n"
              "6|0|ai_Folder|prilozheniya|\r\n"
              "7|6|htm|Приложение 2. Образец заявления|docs\\prilozheniya\\prilozhenie-2.html\r\n"
              "8|6|htm|Приложение 10. Таблица ставок|docs\\prilozheniya\\prilozhenie-10.html\r\n");
}

// A contents list on a folder's index page gives the catalog its chapters: an entry with
// entries below it is a section named by its link, its own page first; a page stands where
// the list first names it; what the list does not reach follows as before.
TEST(ContentsList, nestsTheCatalogAsTheIndexPageNestsItsLinks)
{
    const std::string pages[] = {"a.html", "a1.html", "a2.html", "b.html", "b1.html", "c.html", "z.html"};
    // In the first case the section "Глава A" is item 2, so a, a1 and a2 have 2 as their parent;
    // "Глава B" is item 6 and holds b and b1. The page z is in no list and comes last, below the
    // root. The expected text ends each item with a space.
    const struct {
        const char *name;
        std::string index;
        std::string catalog; // "title|parent" of each item after the root
    } cases[] = {
        {"nested ul, as Sphinx writes it",
         "<div class='toctree-wrapper'><ul><li><a href='a.html'>Глава A</a><ul><li><a href='a1.html'>A1</a></li>"
         "<li><a href='a2.html#part'>A2</a></li></ul></li><li><a href='b.html'>Глава B</a><ul>"
         "<li><a href='b1.html'>B1</a></li></ul></li><li><a href='c.html'>C</a></li></ul></div>",
         "index|0 Глава A|0 a|2 a1|2 a2|2 Глава B|0 b|6 b1|6 c|0 z|0 "},
        {"dl, as DocBook writes it, with links into pages placed once",
         "<div class='toc'><dl><dt><a href='a.html'>1. A</a></dt><dd><dl><dt><a href='a.html#x'>1.1</a></dt>"
         "<dt><a href='a1.html'>1.2</a></dt><dd><dl><dt><a href='a2.html'>1.2.1</a></dt></dl></dd></dl></dd>"
         "<dt><a href='c.html'>2. C</a></dt></dl></div>",
         "index|0 1. A|0 a|2 1.2|2 a1|4 a2|4 c|0 b|0 b1|0 z|0 "},
        {"a flat list keeps the order of the links",
         "<ul><li><a href='c.html'>C</a></li><li><a href='a.html'>A</a></li></ul>",
         "index|0 c|0 a|0 a1|0 a2|0 b|0 b1|0 z|0 "},
        {"entries out of the folder, missing or named twice are passed over",
         "<ul><li><a href='../up.html'>Up</a><ul><li><a href='/abs.html'>Abs</a></li>"
         "<li><a href='http://x/b.html'>X</a></li></ul></li><li><a href='b.html'>B</a><ul><li><a href='b.html'>again"
         "</a></li><li><a href='nothere.html'>No</a></li><li><a href='b1.html'>B1</a></li></ul></li></ul>",
         "index|0 B|0 b|2 b1|2 a|0 a1|0 a2|0 c|0 z|0 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempLibrary source;
        test::TempLibrary out;
        source.write("index.html", "<title>index</title><body>" + c.index + "</body>");
        // Each page has its file name without the extension as its title, so the expected text can
        // tell a page, such as a, from the section that is named by its link.
        for (const std::string &page : pages)
            source.write(page, "<title>" + page.substr(0, page.find('.')) + "</title><p>text</p>");
        BuildOptions options;
        options.source = source.path();
        options.library = out.path() + "/lib";
        BuildLibrary(options);
        std::string catalog;
        std::istringstream lines(test::utf8(slurp(options.library + "/index/Rub.txt")));
        // The first line is the root, whose title is the name of a temporary folder and differs on
        // each run, so it is read and thrown away.
        std::getline(lines, catalog); // the root
        catalog.clear();
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cut(line);
            for (std::string field; std::getline(cut, field, '|');)
                fields.push_back(field);
            // Field 3 is the title and field 1 the parent. The carriage return at the end of the
            // line stays in the last field, which is not used.
            catalog += fields[3] + "|" + fields[1] + " ";
        }
        EXPECT_EQ(catalog, c.catalog);
        EXPECT_TRUE(CheckLibrary(options.library).empty());
    }
}

TEST_F(RussianPages, readersFindWhatTheyType)
{
    // Covers how readers type: Е for Ё in either direction, a part of a compound, small letters
    // with digits. With --forms the query also finds other endings of a word, so "налог" goes from
    // two pages to five. Results are by title, with chapter 6 before chapter 12.
    const struct {
        const char *options;
        const char *query;
        std::vector<std::string> titles;
    } cases[] = {
        {"", "ещё", {"Введение", "Углублённое изучение"}},
        {"--scope title", "Углубленное", {"Углублённое изучение"}},
        {"", "ipv6", {"Введение", "Глава 12. Сети и адреса"}},
        {"", "веб", {"Введение", "Глава 12. Сети и адреса"}},
        {"", "веб-браузеров", {"Глава 12. Сети и адреса"}},
        {"", "win32", {"Глава 12. Сети и адреса"}},
        {"", "налог", {"Глава 6. Налог на имущество", "Налоги и сети: справочник"}},
        {"--forms",
         "налог",
         {"Введение", "Глава 6. Налог на имущество", "Налоги и сети: справочник", "Приложение 2. Образец заявления",
          "Приложение 10. Таблица ставок"}},
        {"--forms --type logical",
         "налогам & ставка",
         {"Глава 6. Налог на имущество", "Приложение 10. Таблица ставок"}},
        {"", "федеральная", {"Глава 6. Налог на имущество"}},   // a title attribute
        {"", "налогообложение", {"Налоги и сети: справочник"}}, // the keywords
        {"--scope title", "приложение", {"Приложение 2. Образец заявления", "Приложение 10. Таблица ставок"}},
        {"--scope title", "глава", {"Глава 6. Налог на имущество", "Глава 12. Сети и адреса"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(search(c.options, c.query)), c.titles) << c.options << " " << c.query;
    // The line break before the number anchors the search to the start of an entry, so a longer
    // word that ends in 2024 would not count.
    EXPECT_EQ(slurp(library() + "/index/Dict.txt").find("\r\n2024="), std::string::npos); // no pure numbers
}

// The library lies two levels below an existing folder. Checking the upper one shows that the
// refusal came before any folder on the way was made.
TEST(EmptySource, withoutAnyPageIsRefusedAndNothingIsWritten)
{
    test::TempLibrary source;
    source.write("notes/readme.txt", "no pages");
    test::TempLibrary out;
    const CliRun run = cli("build '" + source.path() + "' '" + out.path() + "/new/lib'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("holds no HTML page"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out.path() + "/new"));
}

TEST(NaturalOrder, comparesRunsOfDigitsByValue)
{
    // Each name must sort before its neighbour, and the opposite question must be answered with
    // no, as std::sort needs a strict order. a02 and a2 have the same value, and the one with the
    // leading zero goes first so that the two do not count as equal.
    const std::vector<std::string> sorted{"2.4", "10.3", "a", "a1", "a02", "a2", "a10", "Глава 6", "Глава 12"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(NaturalLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
        EXPECT_FALSE(NaturalLess(sorted[i + 1], sorted[i])) << sorted[i + 1] << " !< " << sorted[i];
    }
}

} // namespace
} // namespace lexarium::publish

namespace lexarium::publish {
namespace {

// Four pages whose BM25 order is worked out by hand (k1 1.2, b 0.75; the title's words count
// in a page's length): every page holds «налог», so its idf is the same for all, and
//   a: tf 1, 10 words → 1·2.2 / (1 + 1.2·(0.25 + 0.75·10/7)) = 0.851
//   b: tf 3,  5 words → 3·2.2 / (3 + 1.2·(0.25 + 0.75·5/7))  = 1.674
//   c: tf 1,  3 words → 1·2.2 / (1 + 1.2·(0.25 + 0.75·3/7))  = 1.305
//   d: tf 1, 10 words, «Налог» its title → 0.851 · 1.2       = 1.021
// Best first: b, c, d, a. By title: Альфа (a), Бета (b), Гамма (c), Налог (d).
TEST(Relevance, ranksByBm25AndFallsBackToTheWordsHeldWithoutTheFrequencies)
{
    test::TempLibrary source;
    source.write("a.htm", "<html><head><meta charset=utf-8><title>Альфа</title></head><body>налог один два три "
                          "четыре пять шесть семь восемь</body></html>");
    source.write("b.htm", "<html><head><meta charset=utf-8><title>Бета</title></head><body>налог налог налог "
                          "один</body></html>");
    source.write("c.htm", "<html><head><meta charset=utf-8><title>Гамма</title></head><body>налог два</body></html>");
    source.write("d.htm", "<html><head><meta charset=utf-8><title>Налог</title></head><body>один два три четыре "
                          "пять шесть семь восемь девять</body></html>");
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    ASSERT_EQ(cli("build '" + source.path() + "' '" + library + "'").status, 0);
    // Runs a search for the one word with the given options and returns the titles in the order
    // shown. The expected orders in this test are those of the table above.
    const auto ranked = [&](const std::string &options) {
        const CliRun run = cli("search --library '" + library + "' --json " + options + " налог");
        return titles(json::parse(run.out));
    };
    EXPECT_EQ(ranked(""), (std::vector<std::string>{"Альфа", "Бета", "Гамма", "Налог"}));
    EXPECT_EQ(ranked("--order relevance"), (std::vector<std::string>{"Бета", "Гамма", "Налог", "Альфа"}));
    EXPECT_EQ(ranked("--order title"), ranked(""));
    // Looks at the text of the check and not at its status: the file of frequencies must not be
    // mentioned as long as it fits its index.
    EXPECT_TRUE(cli("check --library '" + library + "'").out.find("Dict.freq") == std::string::npos);

    // A word index changed since (its time): the file names another index and is not used.
    const fs::path index = library + "/index/Dict.txt";
    // The time is kept so that it can be put back. Moving it by five seconds makes the frequencies
    // belong to another index, without a change to either file's contents; with the old time
    // restored they are used again.
    const auto written = fs::last_write_time(index);
    fs::last_write_time(index, written + std::chrono::seconds(5));
    // Without the frequencies each page holds one of one words, so only the title's word makes a
    // difference: Налог goes first and the others follow by title.
    EXPECT_EQ(ranked("--order relevance"), (std::vector<std::string>{"Налог", "Альфа", "Бета", "Гамма"}));
    EXPECT_TRUE(cli("check --library '" + library + "'").out.find("Dict.freq") == std::string::npos);
    fs::last_write_time(index, written);
    EXPECT_EQ(ranked("--order relevance"), (std::vector<std::string>{"Бета", "Гамма", "Налог", "Альфа"}));

    // A file of frequencies cut short is reported by the checker and not used.
    const fs::path frequencies = library + "/index/Dict.freq";
    const std::string whole = slurp(frequencies);
    // The stream is a temporary object, closed at the end of the statement, so the shortened file
    // is on the disk before the checker starts.
    std::ofstream(frequencies, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 3);
    const CliRun check = cli("check --library '" + library + "'");
    EXPECT_NE(check.out.find("index/Dict.freq cannot be used"), std::string::npos) << check.out;
    // Without it, by the words held (one each), the title's word a little higher, then by title.
    EXPECT_EQ(ranked("--order relevance"), (std::vector<std::string>{"Налог", "Альфа", "Бета", "Гамма"}));
    const CliRun readable = cli("search --library '" + library + "' --order relevance налог");
    // The readable output tells the user that the ranking is the simpler one, so the change of
    // order does not go unexplained.
    EXPECT_NE(readable.out.find("note: ranked by how many of the words found"), std::string::npos);
    fs::remove(frequencies);
    EXPECT_EQ(ranked("--order relevance"), (std::vector<std::string>{"Налог", "Альфа", "Бета", "Гамма"}));
    // A missing file of frequencies is allowed, unlike a damaged one: the library passes the check
    // without it.
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

} // namespace
} // namespace lexarium::publish

namespace lexarium::publish {
namespace {

// Phrases: the words of the index one right after another in the text a reader sees.
TEST(Phrases, holdTheirWordsInOrderAcrossMarkupNotAcrossParagraphs)
{
    test::TempLibrary source;
    // Writes a page with its title and body. The title is kept apart because its words are indexed
    // but must not take part in a phrase.
    const auto page = [&](const std::string &name, const std::string &title, const std::string &body) {
        source.write(name, "<html><head><meta charset=utf-8><title>" + title + "</title></head><body>" + body +
                               "</body></html>");
    };
    // Each page stands for one case: the phrase as it is, in reverse order, split by tags and a
    // comma, split between paragraphs, as the whole text, in an attribute and around a number, and
    // begun in the title.
    page("a.htm", "Рядом", "<p>Настроен сетевой интерфейс eth0 и всё.</p>");
    page("b.htm", "Наоборот", "<p>Этот интерфейс сетевой.</p>");
    page("c.htm", "Разметка", "<p>Здесь <b>сетевой</b>, <a href=x>интерфейс</a> иначе.</p>");
    page("d.htm", "Абзацы", "<p>Порт сетевой</p><p>интерфейс второй</p>");
    page("e.htm", "Края", "сетевой интерфейс");
    page("f.htm", "Подписи", "<p title=\"сетевой интерфейс\">Порт</p> сетевой, 1 интерфейс");
    page("g.htm", "Сетевой", "интерфейс только в начале");
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    ASSERT_EQ(cli("build '" + source.path() + "' '" + library + "'").status, 0);
    const auto found = [&](const std::string &query) {
        const CliRun run = cli("search --library '" + library + "' --json --type logical -- '" + query + "'");
        return json::parse(run.out);
    };
    // The places written beside the index answer as the pages read one by one do.
    const std::string positions = library + "/index/Dict.pos";
    ASSERT_TRUE(fs::exists(positions));
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
    // Runs the same queries twice, first with the file of places and then with it moved away, when
    // the search has to read the pages. Both ways must give the same answers, so a change to one
    // has to be matched in the other.
    for (const bool byPlaces : {true, false}) {
        SCOPED_TRACE(byPlaces ? "by the places" : "by the pages");
        if (!byPlaces)
            fs::rename(positions, positions + ".away");
        // The ampersand asks for both sides and the backslash takes away the pages of its right
        // side, which removes "Рядом", the page with eth0. A single word in quotes is found
        // wherever the word alone is, titles and attributes included, whereas a phrase of two
        // needs them as neighbours in the visible text.
        const struct {
            const char *query;
            std::vector<std::string> titles;
        } cases[] = {
            {"\"сетевой интерфейс\"", {"Края", "Разметка", "Рядом"}}, // not in a title, an attribute, across a number
            {"\"интерфейс сетевой\"", {"Наоборот"}},
            {"\"СЕТЕВОЙ   интерфейс\" & eth0", {"Рядом"}},
            {"\"сетевой интерфейс\" \\ eth0", {"Края", "Разметка"}},
            {"\"сетевой\"", {"Абзацы", "Края", "Наоборот", "Подписи", "Разметка", "Рядом", "Сетевой"}},
            {"сетевой & интерфейс", {"Абзацы", "Края", "Наоборот", "Подписи", "Разметка", "Рядом", "Сетевой"}},
            {"\"интерфейс только\"", {"Сетевой"}},
            {"\"сетевой кот\"", {}},
        };
        for (const auto &c : cases)
            EXPECT_EQ(titles(found(c.query)), c.titles) << c.query;
    }
    // Puts the file back before it is damaged below; without this there would be nothing to cut
    // short.
    fs::rename(positions + ".away", positions);
    // A file cut short keeps its stamp: the checker names it, and a search reads the pages.
    {
        // Reads, shortens by three bytes and writes back in a block of its own. The result of the
        // search must not change, as the pages still hold the answer.
        std::string bytes = slurp(positions);
        bytes.resize(bytes.size() - 3);
        std::ofstream(positions, std::ios::binary | std::ios::trunc) << bytes;
    }
    const CliRun check = cli("check --library '" + library + "'");
    EXPECT_NE(check.out.find("index/Dict.pos cannot be used"), std::string::npos) << check.out;
    EXPECT_EQ(titles(found("\"сетевой интерфейс\"")), (std::vector<std::string>{"Края", "Разметка", "Рядом"}));
    // The quote is opened and not closed. The search gives no rows and says what is wrong with the
    // query, instead of guessing where the phrase ends.
    const json open = found("\"сетевой интерфейс");
    EXPECT_TRUE(open["rows"].empty());
    EXPECT_EQ(open["messages"],
              json::array({"В запросе не закрыта кавычка: слова фразы берутся в двойные кавычки с обеих сторон"}));
    // Two different messages for no result: here all words exist but no page meets the whole
    // query, while in the next query one word is not in the index at all.
    EXPECT_EQ(found("\"интерфейс сетевой\" & eth0")["messages"], json::array({"Ни один документ не отвечает запросу"}));
    EXPECT_EQ(found("\"сетевой кот\"")["messages"], json::array({"Нет такого слова"}));
}

} // namespace
} // namespace lexarium::publish
