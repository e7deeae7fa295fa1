// The files `build` writes beside the catalog and the word index: a library read through
// them answers what a full read answers, and files that do not match are never trusted
// into a wrong read outside the tables.
#include "test_support.h"

#include "data/dict_list.h"
#include "data/error.h"
#include "data/index_files.h"
#include "data/library_folder.h"
#include "data/rub_table.h"
#include "data/text.h"
#include "model/catalog_model.h"
#include "model/catalog_tree.h"
#include "model/collation.h"
#include "model/title_order.h"
#include "model/word_list.h"
#include "search/title_matcher.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace lexarium {
namespace {

using test::cp;
using test::ScopedVariable;
using test::TempLibrary;

void writeBeside(const TempLibrary &lib, const std::vector<std::pair<std::string, std::string>> &files)
{
    for (const auto &[name, text] : files)
        lib.write("index/" + name, text);
}

struct CatalogCase {
    const char *name;
    std::string bytes;
};

class DescribedCatalogTest : public ::testing::TestWithParam<CatalogCase>
{
};

void expectSameItems(const data::RubTable &read, const data::RubTable &described)
{
    ASSERT_EQ(described.RubCount(), read.RubCount());
    for (std::int32_t n = 0; n < read.RubCount(); ++n) {
        SCOPED_TRACE(n);
        const data::TRubItem a = read.GetRubItem(n);
        const data::TRubItem b = described.GetRubItem(n);
        EXPECT_EQ(b.Id, a.Id);
        EXPECT_EQ(b.Parent, a.Parent);
        EXPECT_EQ(b.IsDocument, a.IsDocument);
        EXPECT_EQ(b.Title, a.Title);
        EXPECT_EQ(b.Path, a.Path);
    }
    for (std::int32_t n = -1; n <= read.RubCount(); ++n)
        EXPECT_EQ(described.IsDocumentItem(n), read.IsDocumentItem(n)) << n;
    // The pass over every item (the tree's) gives the same items, in order.
    std::int32_t next = 0;
    std::int32_t firstWrong = -1;
    described.ForEachItem([&](std::int32_t n, const data::TRubItem &b) {
        const data::TRubItem a = read.GetRubItem(n);
        const bool same = n == next && b.Id == a.Id && b.Parent == a.Parent && b.IsDocument == a.IsDocument &&
                          b.Title == a.Title && b.Path == a.Path;
        if (!same && firstWrong < 0)
            firstWrong = n;
        ++next;
    });
    EXPECT_EQ(next, read.RubCount());
    EXPECT_EQ(firstWrong, -1);
    // And the pass over the links alone (the tree's), on both tables.
    for (const data::RubTable *table : {&read, &described}) {
        next = 0;
        firstWrong = -1;
        table->ForEachLink([&](std::int32_t n, std::int32_t parent, bool isDocument) {
            const data::TRubItem a = read.GetRubItem(n);
            if ((n != next || parent != a.Parent || isDocument != (a.IsDocument == 1)) && firstWrong < 0)
                firstWrong = n;
            ++next;
        });
        EXPECT_EQ(next, read.RubCount());
        EXPECT_EQ(firstWrong, -1);
    }
}

// A catalog mapped rather than read (over a megabyte), whose lines cross the windows a pass
// reads it by, with a title longer than a window and both kinds of line end.
std::string largeCatalog()
{
    std::string bytes = "0|0|ai_Folder|R|\r\n";
    std::int32_t section = 0;
    for (std::int32_t n = 1; bytes.size() < (std::size_t{3} << 19); ++n) {
        const char *end = n % 3 == 0 ? "\n" : "\r\n";
        if (n % 100 == 1) {
            section = n;
            bytes += std::to_string(n) + "|0|ai_Folder|Section " + std::to_string(n) + "|" + end;
            continue;
        }
        const std::string title = n == 5000 ? std::string(std::size_t{200} << 10, 'T') : "Page " + std::to_string(n);
        bytes += std::to_string(n) + "|" + std::to_string(section) + "|htm|" + title + "|docs\\p" + std::to_string(n) +
                 ".htm" + end;
    }
    return bytes;
}

TEST_P(DescribedCatalogTest, itemsReadAsAskedForAreTheItemsOfAFullRead)
{
    TempLibrary lib;
    lib.write("index/Rub.txt", GetParam().bytes);
    const std::string path = lib.path() + "/index/Rub.txt";
    data::RubTable read;
    read.LoadRubFile(path);
    const auto files = data::CatalogFactsFiles(path);
    ASSERT_EQ(files.size(), 3u);
    const std::optional<data::RubFacts> stamp = data::RubFacts::Parse(files[0].second);
    ASSERT_TRUE(stamp && stamp->plain);
    writeBeside(lib, files);
    const auto beside = [&](bool with, const char *name) {
        return with ? std::optional<std::string>(lib.path() + "/index/" + name) : std::nullopt;
    };
    for (const bool withStarts : {true, false}) {
        for (const bool withLinks : {true, false}) {
            SCOPED_TRACE(withStarts ? "with Rub.lines" : "lines found by a pass");
            SCOPED_TRACE(withLinks ? "with Rub.links" : "links read from the lines");
            data::RubTable described;
            described.LoadRubFile(path, stamp, beside(withStarts, "Rub.lines"), beside(withLinks, "Rub.links"));
            EXPECT_TRUE(described.fromFacts());
            expectSameItems(read, described);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalog, DescribedCatalogTest,
    ::testing::Values(
        CatalogCase{"crLf", "0|0|ai_Folder|Library|\r\n1|0|ai_Folder|Laws|\r\n2|1|htm|Decree 7|docs\\d2.htm\r\n"
                            "3|1|htm|Order|docs\\d3.htm|old\r\n4|0|htm||docs\\d4.htm\r\n"},
        CatalogCase{"lfWithoutLastBreak", "0|0|ai_Folder|R|\n1|0|htm|A|a.htm\n2|0|ai_Folder|S|\n3|2|htm|B|b.htm"},
        CatalogCase{"titleLessSection", "0|0|ai_Folder|R|\r\n1|0|ai_Folder|Laws\r\n2|1|htm|T|p\r\n"},
        CatalogCase{"deepThenBack", "0|0|ai_Folder|R|\n1|0|ai_Folder|A|\n2|1|ai_Folder|B|\n3|2|htm|C|c\n"
                                    "4|1|htm|D|d\n5|0|htm|E|e\n"},
        CatalogCase{"rootOnly", "0|0|ai_Folder|R|\r\n"}, CatalogCase{"largeAndMapped", largeCatalog()}),
    [](const auto &info) { return std::string(info.param.name); });

// The items whose title holds `query`: every title looked at, or only the lines the
// matcher points to, each once and in order.
std::vector<std::int32_t> titlesHolding(const data::RubTable &items, std::string_view query, bool skip)
{
    const search::TitleMatcher matcher(query);
    std::vector<std::int32_t> visited;
    std::vector<std::int32_t> found;
    auto take = [&](std::int32_t n, bool, std::string_view title) {
        visited.push_back(n);
        if (matcher.matches(title))
            found.push_back(n);
    };
    if (skip)
        search::ForEachTitleHolding(items, matcher, take);
    else
        items.ForEachTitle(take);
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()) &&
                std::adjacent_find(visited.begin(), visited.end()) == visited.end());
    return found;
}

TEST(TitleSearch, linesPassedOverHoldNoTitleThatMatches)
{
    TempLibrary lib;
    // Letters in both cases and with and without the dots, a word only in a path, titles long
    // enough to cross the sixteen-byte blocks, Ukrainian letters whose cases lie apart, and a
    // last line without its break.
    const std::string bytes = cp("0|0|ai_Folder|Кодексы и законы|\r\n"
                                 "1|0|htm|Налоговый КОДЕКС Российской Федерации (часть первая)|docs\\n1.htm\r\n"
                                 "2|0|htm|Ёлка в лесу|docs\\кодекс.htm\r\n"
                                 "3|0|htm|ЕЛКА|e.htm\r\n"
                                 "4|0|ai_Folder|ёлочные игрушки 1999|\r\n"
                                 "5|4|htm|Ґанок і Їжак|u.htm\r\n"
                                 "6|4|htm|х|x.htm\r\n"
                                 "7|0|htm|Уголовный кодекс|k.htm");
    lib.write("index/Rub.txt", bytes);
    const std::string path = lib.path() + "/index/Rub.txt";
    const auto files = data::CatalogFactsFiles(path);
    ASSERT_EQ(files.size(), 3u);
    writeBeside(lib, files);
    const struct {
        const char *query;
        std::vector<std::int32_t> found;
    } cases[] = {
        {"кодекс", {0, 1, 7}},
        {"ёлка", {2, 3}},
        {"ЕЛК", {2, 3}},
        {"ё", {0, 1, 2, 3, 4, 7}},
        {"ґ", {5}},
        {"їжак", {5}},
        {"к і ї", {5}},
        {"1999", {4}},
        {"х", {6}},
        {" ", {0, 1, 2, 4, 5, 7}},
        {"htm", {}},
        {"|", {}},
        {"\\", {}},
        {"я)", {1}},
        {"", {}},
    };
    for (const bool withStarts : {true, false}) {
        data::RubTable table;
        table.LoadRubFile(path, data::RubFacts::Parse(files[0].second),
                          withStarts ? std::optional<std::string>(lib.path() + "/index/Rub.lines") : std::nullopt);
        ASSERT_TRUE(table.fromFacts());
        for (const auto &c : cases) {
            SCOPED_TRACE(c.query);
            EXPECT_EQ(titlesHolding(table, cp(c.query), false), c.found);
            EXPECT_EQ(titlesHolding(table, cp(c.query), true), c.found);
        }
    }
}

TEST(TitleSearch, hitsFarApartAreFoundThroughTheLineStarts)
{
    // Lines far enough apart that the search jumps to them instead of walking.
    TempLibrary lib;
    std::string bytes = "0|0|ai_Folder|R|\r\n";
    std::vector<std::int32_t> expected;
    for (std::int32_t n = 1; n < 400; ++n) {
        const bool hit = n % 37 == 0 || n == 1 || n == 399;
        bytes += std::to_string(n) + "|0|htm|" + (hit ? cp("Кодекс ") : "Page ") + std::to_string(n) + "|p" +
                 std::to_string(n) + ".htm" + (n == 399 ? "" : "\n");
        if (hit)
            expected.push_back(n);
    }
    lib.write("index/Rub.txt", bytes);
    const std::string path = lib.path() + "/index/Rub.txt";
    const auto files = data::CatalogFactsFiles(path);
    ASSERT_EQ(files.size(), 3u);
    writeBeside(lib, files);
    for (const bool withStarts : {true, false}) {
        data::RubTable table;
        table.LoadRubFile(path, data::RubFacts::Parse(files[0].second),
                          withStarts ? std::optional<std::string>(lib.path() + "/index/Rub.lines") : std::nullopt);
        EXPECT_EQ(titlesHolding(table, cp("кодекс"), true), expected);
        EXPECT_EQ(titlesHolding(table, cp("одекс 3"), true), (std::vector<std::int32_t>{37, 333, 370, 399}));
    }
}

TEST(CatalogFacts, onlyAWholeFileInTreeOrderIsPlain)
{
    const struct {
        const char *bytes;
        bool plain;
    } cases[] = {
        {"0|0|ai_Folder|R|\r\n1|0|htm|A|a\r\n", true},
        {"0|0|ai_Folder|R|\r\n1|0|htm|A\rB|a\r\n", false},             // a CR inside a line is dropped on reading
        {"0|0|ai_Folder|R|\r\n1|0|htm|A|a\r\n\x1A", false},            // Ctrl-Z ends the text
        {"0|0|ai_Folder|R|\r\n1|0|htm|A|a\r\n2|5|htm|B|b\r\n", false}, // a parent not yet read
        {"0|0|ai_Folder|R|\n1|0|ai_Folder|S|\n2|1|htm|A|a\n3|1|htm|B|b\n4|2|htm|C|c\n", false}, // off the path
    };
    for (const auto &c : cases) {
        TempLibrary lib;
        lib.write("Rub.txt", c.bytes);
        const std::optional<data::RubFacts> facts = data::RubFacts::Of(lib.path() + "/Rub.txt");
        ASSERT_TRUE(facts) << c.bytes;
        EXPECT_EQ(facts->plain, c.plain) << c.bytes;
        EXPECT_EQ(data::CatalogFactsFiles(lib.path() + "/Rub.txt").empty(), !c.plain) << c.bytes;
    }
    TempLibrary lib;
    lib.write("Rub.txt", "0|0|ai_Folder|R|\r\nx|0|htm|A|a\r\n"); // a line that does not read
    EXPECT_FALSE(data::RubFacts::Of(lib.path() + "/Rub.txt"));
    EXPECT_TRUE(data::CatalogFactsFiles(lib.path() + "/Rub.txt").empty());
}

TEST(CatalogFacts, rubInfoIsReadOnlyWhenWholeAndOfThisVersion)
{
    data::RubFacts facts;
    facts.size = 6735393;
    facts.modified = 1797336085746512991;
    facts.lines = 100000;
    facts.plain = true;
    const std::string text = facts.Format();
    EXPECT_EQ(text, "lexarium-rub-info 1 size=6735393 modified=1797336085746512991 lines=100000 plain=1\n");
    const std::optional<data::RubFacts> read = data::RubFacts::Parse(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Format(), text);
    for (const std::string &bad : {std::string(), text.substr(0, text.size() - 1), text + "x",
                                   std::string("lexarium-rub-info 2") + text.substr(19),
                                   std::string("lexarium-rub-info 1 size=5 modified=1 lines=6 plain=1\n"),
                                   std::string("lexarium-rub-info 1 size=5 modified=1 lines=-1 plain=1\n"),
                                   std::string("lexarium-rub-info 1 size=5 modified=1 lines=1 plain=2\n"),
                                   std::string("lexarium-rub-info 1 size=9999999999 modified=1 lines=1 plain=1\n"),
                                   std::string("lexarium-rub-info 1 lines=1 size=5 modified=1 plain=1\n")})
        EXPECT_FALSE(data::RubFacts::Parse(bad)) << bad;
}

TEST(CatalogFacts, aStampOrLineListThatLiesGivesEmptyItemsNeverAReadOutside)
{
    TempLibrary lib;
    const std::string bytes = "0|0|ai_Folder|R|\r\n1|0|htm|A|a\r\n";
    lib.write("index/Rub.txt", bytes);
    const std::string path = lib.path() + "/index/Rub.txt";
    data::RubFacts facts = *data::RubFacts::Of(path);
    facts.lines = 5; // more lines than the file has
    std::string starts = facts.Format();
    for (const std::uint32_t offset : {0u, 4000000000u, 7u, 3u, 100u, 2u})
        data::AppendOffset(starts, offset);
    lib.write("index/Rub.lines", starts);
    for (const bool withStarts : {true, false}) {
        data::RubTable table;
        table.LoadRubFile(path, facts,
                          withStarts ? std::optional<std::string>(lib.path() + "/index/Rub.lines") : std::nullopt);
        ASSERT_EQ(table.RubCount(), 5);
        for (std::int32_t n = 0; n < table.RubCount(); ++n) {
            const data::TRubItem item = table.GetRubItem(n);
            EXPECT_LE(item.Title.size() + item.Path.size(), bytes.size());
            table.IsDocumentItem(n);
        }
        EXPECT_EQ(table.GetRubItem(4).Title, "");
    }
}

// A link list made for another catalog, or cut or grown, is passed over for the catalog's
// own lines; one that bears the catalog's facts but names a parent not yet read fails the
// tree as such a line would. Nothing is read beyond the list.
TEST(CatalogFacts, aLinkListThatDoesNotFitIsPassedOverOrFailsTheTreeAsABrokenLine)
{
    TempLibrary lib;
    lib.write("index/Rub.txt", "0|0|ai_Folder|R|\r\n1|0|ai_Folder|S|\r\n2|1|htm|A|a\r\n3|0|htm|B|b\r\n");
    const std::string path = lib.path() + "/index/Rub.txt";
    const auto files = data::CatalogFactsFiles(path);
    ASSERT_EQ(files.size(), 3u);
    const std::string links = files[2].second;
    data::RubFacts other = *data::RubFacts::Parse(files[0].second);
    other.size += 1;
    std::string farParent = links;
    farParent[farParent.size() - 8] = 7; // item 2 under item 7
    const struct {
        const char *name;
        std::string text;
        std::vector<std::int32_t> parents; // as ForEachLink gives them
        bool treeFails;
    } cases[] = {
        {"as built", links, {0, 0, 1, 0}, false},
        {"another catalog's", other.Format() + links.substr(files[0].second.size()), {0, 0, 1, 0}, false},
        {"cut short", links.substr(0, links.size() - 1), {0, 0, 1, 0}, false},
        {"one link too many", links + std::string(4, '\0'), {0, 0, 1, 0}, false},
        {"a parent not yet read", farParent, {0, 0, 7, 0}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lib.write("index/Rub.links", c.text);
        data::RubTable table;
        table.LoadRubFile(path, data::RubFacts::Parse(files[0].second), std::nullopt, lib.path() + "/index/Rub.links");
        std::vector<std::int32_t> parents;
        std::vector<bool> documents;
        table.ForEachLink([&](std::int32_t, std::int32_t parent, bool isDocument) {
            parents.push_back(parent);
            documents.push_back(isDocument);
        });
        EXPECT_EQ(parents, c.parents);
        EXPECT_EQ(documents, (std::vector<bool>{false, false, true, true}));
        model::CatalogTree tree;
        if (c.treeFails)
            EXPECT_THROW(tree.Build(table), data::Error);
        else
            EXPECT_NO_THROW(tree.Build(table));
    }
}

TEST(CatalogModel, aDescribedCatalogBuildsItsTreeWhenFirstLookedAt)
{
    TempLibrary lib;
    lib.write("index/Rub.txt", "0|0|ai_Folder|R|\r\n1|0|ai_Folder|S|\r\n2|1|htm|A|a\r\n3|0|htm|B|b\r\n");
    writeBeside(lib, data::CatalogFactsFiles(lib.path() + "/index/Rub.txt"));
    model::CatalogModel described;
    described.LoadCatalog(data::LibraryFolder(lib.path()));
    EXPECT_TRUE(described.items().fromFacts());
    const std::vector<std::int32_t> before = described.expandedNodes();
    EXPECT_EQ(described.selectedNode(), -1);
    EXPECT_EQ(before, described.tree().expandedNodes()); // builds it
    EXPECT_EQ(described.tree().nodeCount(), 4);
    described.SelectItemNode(2);
    EXPECT_EQ(described.selectedNode(), 2);
    EXPECT_EQ(described.expandedNodes(), (std::vector<std::int32_t>{0, 1}));
}

// The order found by `build` sorts a result list as collation keys sort it.
TEST(TitleOrder, ranksSortTheResultsAsTheCollationDoes)
{
    const std::vector<std::string> titles{"Глава 10", "глава 2", "Глава 2", "Ёж",  "Ель",  "ель",    "apple",
                                          "Apple",    "Глава 2", "",        "2.4", "10.3", "Яблоко", "b"};
    TempLibrary lib;
    std::string bytes = "0|0|ai_Folder|R|\r\n";
    for (std::size_t i = 0; i < titles.size(); ++i)
        bytes += std::to_string(i + 1) + "|0|htm|" + cp(titles[i]) + "|d" + std::to_string(i) + "\r\n";
    lib.write("index/Rub.txt", bytes);
    const std::string path = lib.path() + "/index/Rub.txt";
    const std::optional<std::string> order = model::TitleOrder::ForCatalogFile(path);
    ASSERT_TRUE(order);
    writeBeside(lib, data::CatalogFactsFiles(path));

    const auto rowsOf = [&](bool ranked) {
        if (ranked)
            lib.write("index/Rub.order", *order);
        else
            std::filesystem::remove(lib.path() + "/index/Rub.order");
        model::CatalogModel catalog;
        catalog.LoadCatalog(data::LibraryFolder(lib.path()));
        // Added in a shuffled order, and a second batch after the first was sorted.
        for (const std::int32_t item : {5, 3, 9, 1, 12, 7})
            catalog.AddToResults(item);
        std::vector<std::int32_t> rows = catalog.results().rows();
        for (const std::int32_t item : {2, 14, 4, 11, 6, 10, 13, 8})
            catalog.AddToResults(item);
        const std::vector<std::int32_t> &all = catalog.results().rows();
        rows.insert(rows.end(), all.begin(), all.end());
        return rows;
    };
    EXPECT_EQ(rowsOf(true), rowsOf(false));
    {
        // Another library in the process may change ICU's default locale (Qt WebEngine makes
        // it the language of its menus); rows are still sorted, and ranked, as the environment
        // says, and the identity cached for this environment is the environment's.
        const TempLibrary cache;
        const ScopedVariable locale("LC_ALL", "C.UTF-8");
        const ScopedVariable cacheHome("XDG_CACHE_HOME", cache.path().c_str());
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault("ru_RU", &status);
        const std::vector<std::int32_t> ranked = rowsOf(true);
        const std::vector<std::int32_t> collated = rowsOf(false);
        const std::string identity = model::Collation::DefaultIdentity();
        uloc_setDefault(nullptr, &status); // back to the environment's
        EXPECT_EQ(ranked, collated);
        EXPECT_EQ(identity, model::Collation::IdentityOf(""));
    }

    const auto tables = model::TitleOrder::Tables(*order, data::RubFacts::Of(path)->Format(), 15);
    ASSERT_TRUE(tables);
    EXPECT_GE(tables->size(), 2u); // the root collation and Russian, at least
    EXPECT_FALSE(model::TitleOrder::Tables(*order, data::RubFacts::Of(path)->Format(), 16));
    EXPECT_FALSE(
        model::TitleOrder::Tables(order->substr(0, order->size() - 1), data::RubFacts::Of(path)->Format(), 15));
}

// The index window's word list over a table read through index\Dict.names shows the rows
// the cut table shows, for the whole table and for the runs a prefix finds.
TEST(IndexFiles, wordListRowsComeFromTheNamesListAsFromTheLines)
{
    const std::string cases[] = {
        "A=1\r\nAB=2\r\nAB=3\r\nABC=4\r\nB=5\r\n",
        "\n\r\n=0\nAB=2\nB=3\nBA\nBB=4",
        "A=" + std::string(70000, '1') + "\r\nAB=2\r\nB=" + std::string(90000, '3') + "\r\nBA=4\r\n",
    };
    for (const std::string &bytes : cases) {
        TempLibrary lib;
        lib.write("index/Dict.txt", bytes);
        writeBeside(lib, data::WordIndexFactsFiles(lib.path() + "/index/Dict.txt"));
        data::DictList named;
        named.LoadDictFile(data::LibraryFolder(lib.path()), false);
        ASSERT_TRUE(named.fromFacts());
        const data::DictList cut(data::LineTable::FromBytes(bytes));
        for (const char *prefix : {"", "A", "AB", "B", "Z"}) {
            SCOPED_TRACE(std::string(prefix) + " in " + bytes.substr(0, 12));
            model::WordList fromNames;
            model::WordList fromLines;
            const auto span = [&](const data::DictList &dict) {
                return *prefix ? dict.PrefixSpan(prefix) : dict.Everything();
            };
            fromNames.ShowSpan(named, span(named));
            fromLines.ShowSpan(cut, span(cut));
            ASSERT_EQ(fromNames.count(), fromLines.count());
            for (std::int32_t row = 0; row < fromLines.count(); ++row)
                EXPECT_EQ(fromNames.at(row), fromLines.at(row)) << row;
        }
        EXPECT_FALSE(named.linesCut()); // no line was read to its end
    }
}

// Tables read through the files beside them fill their caches when first asked; threads
// that ask at once (snippets are made off the interface thread) get what one thread gets.
TEST(IndexFiles, threadsThatReadATableAtOnceGetWhatOneThreadGets)
{
    TempLibrary lib;
    std::string catalog = "0|0|ai_Folder|R|\r\n";
    std::string words;
    for (int n = 1; n < 2000; ++n) {
        catalog += std::to_string(n) + "|0|htm|T" + std::to_string(n) + "|docs\\P" + std::to_string(n) + ".htm\r\n";
        words += "W" + std::to_string(100000 + n) + "=" + std::to_string(n) + "\r\n";
    }
    lib.write("index/Rub.txt", catalog);
    lib.write("index/Dict.txt", words);
    lib.write("docs/P7.htm", "page");
    writeBeside(lib, data::CatalogFactsFiles(lib.path() + "/index/Rub.txt"));
    writeBeside(lib, data::WordIndexFactsFiles(lib.path() + "/index/Dict.txt"));
    for (int round = 0; round < 20; ++round) {
        const data::LibraryFolder folder(lib.path());
        data::RubTable items;
        items.LoadRubFile(lib.path() + "/index/Rub.txt", data::ReadCatalogFacts(folder),
                          folder.Resolve(data::index_file::kCatalogLineStarts));
        data::DictList dict;
        dict.LoadDictFile(folder);
        ASSERT_TRUE(items.fromFacts() && dict.fromFacts());
        std::vector<std::string> seen(4);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                std::string &out = seen[t];
                for (std::int32_t n = 1999; n > 0; n -= 97)
                    out += std::string(items.GetRubItem(n).Title) + std::string(dict.LineAt(n - 1)) + ";";
                dict.ForEachNameContaining("1007", [&](std::int32_t i, std::string_view line) {
                    out += std::to_string(i) + std::string(line);
                    return true;
                });
                out += folder.Resolve("DOCS\\p7.HTM").value_or("none");
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (const std::string &text : seen)
            ASSERT_EQ(text, seen[0]);
        EXPECT_NE(seen[0].find("T1999W101999=1999"), std::string::npos);
        EXPECT_NE(seen[0].find("docs/P7.htm"), std::string::npos) << seen[0];
    }
}

// The lines whose names hold `fragment`, found through Dict.names, are those a scan of the
// same bytes finds, in the same order.
void expectTheLinesAScanFinds(const data::DictList &dict, const data::DictList &scanned, const char *fragment)
{
    SCOPED_TRACE(fragment);
    std::vector<std::pair<std::int32_t, std::string>> found;
    ASSERT_TRUE(dict.ForEachNameContaining(fragment, [&](std::int32_t i, std::string_view line) {
        found.emplace_back(i, std::string(line));
        return true;
    }));
    std::vector<std::pair<std::int32_t, std::string>> expected;
    for (std::int32_t i = 0; i < scanned.LineCount(); ++i) {
        if (data::Contains(scanned.name(i), fragment))
            expected.emplace_back(i, std::string(scanned.line(i)));
    }
    EXPECT_EQ(found, expected);
}

// Fragments looked up in Dict.names find the lines a scan of the index finds.
TEST(WordNames, fragmentsFoundInTheNamesAreTheLinesAScanFinds)
{
    const std::vector<std::string> tables{"A=1\r\nAB=2|3\r\nAB=4\r\nABC=5\r\nB-A=6\r\nBA=\r\nW1=7\r\n",
                                          "A=1\nAB=2\nB=3", "=0\r\nA=1\r\n", "A=1\r\n"};
    for (const std::string &bytes : tables) {
        SCOPED_TRACE(bytes);
        TempLibrary lib;
        lib.write("index/Dict.txt", bytes);
        const auto files = data::WordIndexFactsFiles(lib.path() + "/index/Dict.txt");
        ASSERT_EQ(files.size(), 2u);
        writeBeside(lib, files);
        data::DictList dict;
        dict.LoadDictFile(data::LibraryFolder(lib.path()));
        const data::DictList scanned(data::LineTable::FromBytes(bytes));
        for (const char *fragment : {"A", "B", "AB", "BA", "-", "1", "W1", "Z", "ABCD"})
            expectTheLinesAScanFinds(dict, scanned, fragment);
    }
}

// A list large enough to be read a window at a time finds what a scan finds: names on both
// sides of a window's end, many hits, and a name longer than a window.
TEST(WordNames, aLargeListReadByWindowsFindsTheLinesAScanFinds)
{
    std::string bytes;
    char name[16];
    for (int n = 0; n < 30000; ++n) {
        std::snprintf(name, sizeof name, "W%06d=", n);
        bytes += name + std::to_string(n) + "\r\n";
    }
    bytes += "WL" + std::string(20000, 'Q') + "=1\r\nWM1=2\r\nWM2=3\r\n";
    TempLibrary lib;
    lib.write("index/Dict.txt", bytes);
    const auto files = data::WordIndexFactsFiles(lib.path() + "/index/Dict.txt");
    ASSERT_EQ(files.size(), 2u);
    writeBeside(lib, files);
    data::DictList dict;
    dict.LoadDictFile(data::LibraryFolder(lib.path()));
    const data::DictList scanned(data::LineTable::FromBytes(bytes));
    for (const char *fragment : {"W012345", "17", "99", "0", "QQQ", "WM", "M1", "W", "Z"})
        expectTheLinesAScanFinds(dict, scanned, fragment);
    // A search that stops stops at once.
    int taken = 0;
    EXPECT_TRUE(dict.ForEachNameContaining("1", [&](std::int32_t, std::string_view) { return ++taken < 3; }));
    EXPECT_EQ(taken, 3);
}

// A word and a prefix are found through the starts the list gives, which a long value
// never slows down; a list whose starts are not its index's answers as the index alone.
TEST(WordNames, wordsAndPrefixesFoundByTheListAreWhatTheIndexAloneFinds)
{
    const std::string value(70000, '7'); // a common word's line: many pages long
    const std::string bytes = "A=1\r\nAB=" + value + "\r\nABC=5\r\nB=" + value + "\r\nBA=\r\nW1=7\r\n";
    TempLibrary lib;
    lib.write("index/Dict.txt", bytes);
    const auto files = data::WordIndexFactsFiles(lib.path() + "/index/Dict.txt");
    ASSERT_EQ(files.size(), 2u);
    writeBeside(lib, files);
    const auto answers = [&] {
        data::DictList dict;
        dict.LoadDictFile(data::LibraryFolder(lib.path()));
        std::vector<std::string> out;
        for (const char *text : {"", "A", "AB", "ABC", "ABCD", "B", "BA", "C", "W", "W1", "Z", "0"}) {
            out.emplace_back(dict.FindLine(text).value_or("none").substr(0, 12));
            const data::LineSpan span = dict.PrefixSpan(text);
            out.push_back(std::to_string(span.begin) + "-" + std::to_string(span.end));
        }
        return out;
    };
    const std::vector<std::string> listed = answers();
    EXPECT_EQ(listed[2], "A=1");
    EXPECT_EQ(listed[4].substr(0, 4), "AB=7");
    const std::string header = files[0].second;
    const std::string names = "A\nAB\nABC\nB\nBA\nW1\n";
    const std::vector<std::vector<std::uint32_t>> lies{
        {0, 5, 6, 2, 3, 9}, {0, 0, 0, 0, 0, 0}, {4000000000u, 1, 2, 3, 4, 5}, {70000, 5, 3, 2, 1, 0}};
    for (const auto &starts : lies) {
        std::string stored;
        for (const std::uint32_t start : starts)
            data::AppendOffset(stored, start);
        lib.write("index/Dict.names", header + names + stored);
        EXPECT_EQ(answers(), listed) << ::testing::PrintToString(starts);
    }
    std::filesystem::remove(lib.path() + "/index/Dict.names");
    EXPECT_EQ(answers(), listed) << "without the list";
}

TEST(WordNames, aListThatDoesNotMatchItsIndexIsDropped)
{
    TempLibrary lib;
    lib.write("index/Dict.txt", "A=1\r\nAB=2\r\nB=3\r\n");
    const auto files = data::WordIndexFactsFiles(lib.path() + "/index/Dict.txt");
    writeBeside(lib, files);
    const std::string header = files[0].second;
    const auto refused = [&](const std::string &names) {
        lib.write("index/Dict.names", names);
        data::DictList dict;
        dict.LoadDictFile(data::LibraryFolder(lib.path()));
        return !dict.ForEachNameContaining("A", [](std::int32_t, std::string_view) { return true; });
    };
    std::string starts;
    for (const std::uint32_t start : {0u, 5u, 11u})
        data::AppendOffset(starts, start);
    EXPECT_FALSE(refused(header + "A\nAB\nB\n" + starts));
    EXPECT_TRUE(refused(header + "AB\nA\nB\n" + starts));              // names out of place
    EXPECT_TRUE(refused(header + "A\nAB\nB\n" + starts.substr(0, 8))); // starts missing
    std::string far;
    for (const std::uint32_t start : {0u, 4000000000u, 11u})
        data::AppendOffset(far, start);
    EXPECT_TRUE(refused(header + "A\nAB\nB\n" + far)); // a start outside the index
    EXPECT_TRUE(refused("lexarium-dict-info 1 size=1\n" + std::string("A\nAB\nB\n") + starts)); // another stamp
    EXPECT_TRUE(refused(header + "A\nAB\nB\nAD\n" + starts));                                   // more names than lines
}

} // namespace
} // namespace lexarium
