/*
 * Builds small catalogs and word lists in place and checks the order, selection and errors the
 * models give against values worked out by hand. The list and tree tests parse their lines
 * straight from memory, while the catalog window and session tests write a temporary library and
 * load it through its folder. Item numbers are line numbers counted from 0, and a tree position
 * equals the item number only when the file lists its nodes in tree order. Several tests reuse one
 * model from step to step, so their later expectations depend on the earlier calls.
 */
#include "test_support.h"

#include "data/dict_list.h"
#include "data/error.h"
#include "data/library_folder.h"
#include "model/catalog_model.h"
#include "model/collation.h"
#include "model/session.h"
#include "model/word_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace lexarium::model {
namespace {

using test::cp;

// Joins the lines with a bare LF after passing them through cp, so a line's index in the vector is
// its item number in the table.
data::RubTable tableOf(const std::vector<std::string> &lines)
{
    std::string bytes;
    for (const std::string &line : lines)
        bytes += cp(line) + "\n";
    data::RubTable table;
    table.LoadRubBytes(bytes);
    return table;
}

// Walks the tree by position and collects the item found at each; a result of 0, 1, 2... means the
// positions and item numbers agree.
std::vector<std::int32_t> positions(const CatalogTree &tree)
{
    std::vector<std::int32_t> order;
    for (std::int32_t p = 0; p < tree.nodeCount(); ++p)
        order.push_back(tree.itemAt(p));
    return order;
}

TEST(ResultList, rowsFollowTheLocaleCollationNotTheBytes)
{
    const data::RubTable items = tableOf({"0|0|ai_Folder|R|", "1|0|htm|b|", "2|0|htm|A|", "3|0|htm|a|",
                                          "4|0|htm|Яблоко|", "5|0|htm|ёж|", "6|0|htm|Ель|", "7|0|htm|b|"});
    ResultList list(items);
    for (const std::int32_t item : {1, 2, 3, 4, 5, 6, 7})
        list.add(item);
    // By bytes "A" would come before "a"; here item 3 ("a") precedes item 2 ("A"). Items 1 and 7
    // share the title "b" and stay in the order they were added.
    EXPECT_EQ(list.rows(), (std::vector<std::int32_t>{3, 2, 1, 7, 5, 6, 4})); // ёж before Ель: ё sorts as е
    list.add(2);                                                              // the same document twice gives two rows
    EXPECT_EQ(list.count(), 8);
    // The rows were already read in sorted order, so the late addition has to be sorted in as
    // well: 3, 2, 2, 1 and so on, with the two equal rows side by side.
    EXPECT_EQ(list.rows()[1], 2);
    EXPECT_EQ(list.rows()[2], 2);
}

TEST(CatalogTree, wellOrderedFilePutsItemNAtPositionN)
{
    const data::RubTable items = tableOf(
        {"0|0|ai_Folder|R|", "1|0|ai_Folder|A|", "2|1|htm|a1|", "3|1|ai_Folder|B|", "4|3|htm|b1|", "5|0|htm|c|"});
    CatalogTree tree;
    tree.Build(items);
    EXPECT_EQ(positions(tree), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(tree.childCount(0), 2);
    // The root's children are items 1 and 5, so its child at index 1 is item 5. Item 3 comes after
    // item 2 under item 1, which makes its row 1.
    EXPECT_EQ(tree.childAt(0, 1), 5);
    EXPECT_EQ(tree.rowOf(3), 1);
    EXPECT_EQ(tree.expandedNodes(), (std::vector<std::int32_t>{0})); // the root shows its children
    EXPECT_EQ(tree.image(0), CatalogTree::Image::Root);
    EXPECT_EQ(tree.image(3), CatalogTree::Image::Section);
    EXPECT_EQ(tree.image(5), CatalogTree::Image::Document);
}

TEST(CatalogTree, fileOutOfOrderPlacesNodesByTheirParentsPosition)
{
    // Item 3 names item 1 as its parent after item 2 has opened another branch.
    const data::RubTable items =
        tableOf({"0|0|ai_Folder|R|", "1|0|ai_Folder|A|", "2|0|ai_Folder|B|", "3|1|htm|a1|", "4|2|htm|x|"});
    CatalogTree tree;
    tree.Build(items);
    // Item 3 goes in under item 1 and pushes item 2 from position 2 to position 3. Item 4 then
    // names parent 2, which is taken as a position and now means item 3, so item 4 lands there and
    // item 2 ends at position 4.
    EXPECT_EQ(positions(tree), (std::vector<std::int32_t>{0, 1, 3, 4, 2}));
    EXPECT_EQ(tree.parentOf(4), 3); // position 2 now holds item 3, not item 2
    EXPECT_EQ(tree.childAt(1, 0), 3);
}

TEST(CatalogTree, parentOutsideTheBuiltTreeStopsTheBuildWithInvalidIndex)
{
    // The three parents are below zero, the item itself, and past the end; none is a node already
    // built when item 2 is reached.
    for (const std::string bad : {"2|-1|htm|x|", "2|2|htm|x|", "2|9|htm|x|"}) {
        const data::RubTable items = tableOf({"0|0|ai_Folder|R|", "1|0|htm|a|", bad, "3|0|htm|b|"});
        CatalogTree tree;
        try {
            tree.Build(items);
            FAIL() << bad;
        } catch (const data::Error &error) {
            EXPECT_EQ(error.message(), "Invalid index");
        }
        // Items 0 and 1 were placed before the failure and remain; item 3 is not added although
        // its own parent is valid.
        EXPECT_EQ(tree.nodeCount(), 2);
        EXPECT_TRUE(tree.expandedNodes().empty()); // the root stays collapsed
    }
}

TEST(CatalogTree, oneLineCatalogShowsOnlyTheRootEvenForADocument)
{
    CatalogTree tree;
    tree.Build(tableOf({"0|0|htm|Doc|d.htm"}));
    EXPECT_EQ(tree.nodeCount(), 1);
    EXPECT_EQ(tree.image(0), CatalogTree::Image::Root);
    // Building again replaces the previous tree, so an empty table leaves no nodes rather than the
    // single root from before.
    tree.Build(data::RubTable());
    EXPECT_EQ(tree.nodeCount(), 0);
}

TEST(CatalogModel, selectingANodeOpensDocumentsOnlyAndShowsTheNode)
{
    test::TempLibrary dir;
    dir.writeLines("index/Rub.txt",
                   {"0|0|htm|Root doc|r.htm", "1|0|ai_Folder|A|", "2|1|ai_Folder|B|", "3|2|htm|d|d.htm"});
    CatalogModel catalog;
    catalog.LoadCatalog(data::LibraryFolder(dir.path()));
    std::vector<std::int32_t> opened;
    catalog.setDocumentOpener([&](std::int32_t item) { opened.push_back(item); });
    // Collapsing first makes the expanded nodes below the work of the selection, which opens the
    // ancestors 2, 1 and 0 of item 3.
    catalog.CollapseTree();
    catalog.SelectItemNode(3);
    EXPECT_EQ(catalog.tree().expandedNodes(), (std::vector<std::int32_t>{0, 1, 2}));
    catalog.SelectItemNode(3); // already selected: nothing happens
    catalog.SelectItemNode(2);
    catalog.SelectItemNode(0);
    // Item 2 is a section and opens nothing, while item 0 opens although it is the root, because
    // its line is a document.
    EXPECT_EQ(opened, (std::vector<std::int32_t>{3, 0}));
    // Valid items are 0 to 3, so 4 is the first number past the end.
    EXPECT_THROW(catalog.SelectItemNode(4), data::Error);
    EXPECT_THROW(catalog.ExpandItemNode(-1), data::Error);

    // Numbers outside the catalog (-1 and 4) and the section 1 are passed over without an error;
    // only document 3 becomes a row.
    for (const std::int32_t n : {-1, 1, 4, 3})
        catalog.AddToResults(n);
    EXPECT_EQ(catalog.ResultCount(), 1);
    catalog.SetStatusText("x");
    catalog.ShowResultsPage();
    EXPECT_EQ(catalog.statusText(), "x"); // the search's page switch keeps the status
    catalog.RubSPChange(CatalogModel::Page::Tree);
    EXPECT_EQ(catalog.statusText(), "");
    // Row 0 holds item 3. The last item opened before this was 0, so finding 3 at the back shows
    // that the row opened it anew.
    catalog.ListView1SelectItem(0);
    EXPECT_EQ(opened.back(), 3);
}

TEST(CatalogModel, followingAPageSelectsItsDocumentWithoutOpeningIt)
{
    test::TempLibrary dir;
    dir.writeLines("index/Rub.txt", {"0|0|ai_Folder|Root|", "1|0|ai_Folder|Законы|", "2|1|htm|Суд|Docs\\Суд.htm",
                                     "3|1|htm|Налог|docs\\nalog.htm", "4|0|ai_Folder|Папка|docs\\dir"});
    CatalogModel catalog;
    catalog.LoadCatalog(data::LibraryFolder(dir.path()));
    std::vector<std::int32_t> opened;
    catalog.setDocumentOpener([&](std::int32_t item) { opened.push_back(item); });
    // The cases run in order on one catalog, so the selection carries over: the second selects
    // item 2, the three misses must keep it, and the last moves it back to 3.
    const struct {
        std::string path;
        bool found;
        std::int32_t selected;
    } cases[] = {
        {"docs/nalog.htm", true, 3},
        {test::cp("DOCS/суд.HTM"), true, 2}, // either separator, any letter case, Cyrillic too
        {"docs/none.htm", false, 2},         // not in the catalog: the selection stays
        {"docs/dir", false, 2},              // a section is no page
        {"", false, 2},
        {"docs\\nalog.htm", true, 3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(catalog.FollowPage(c.path), c.found) << c.path;
        EXPECT_EQ(catalog.selectedNode(), c.selected) << c.path;
    }
    EXPECT_TRUE(opened.empty());
}

// The catalog read ahead on its own thread, while the word index is read, is the catalog
// read in turn; its error comes when the catalog window asks for it, after the word index's.
TEST(Session, aCatalogReadAheadIsTheCatalogReadInTurn)
{
    test::TempLibrary lib;
    lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|Библиотека|", "1|0|htm|Первый|docs\\a.htm", "2|0|ai_Folder|Раздел|",
                                     "3|2|htm|Второй|docs\\b.htm"});
    lib.writeLines("index/Dict.txt", {"АБВ=1", "ВОДА=1|3"});
    // The thread is tried both without and with building the tree ahead; the results must be equal
    // either way.
    for (const bool withTree : {false, true}) {
        Session inTurn{data::LibraryFolder(lib.path())};
        inTurn.LoadWordTable();
        inTurn.LoadCatalog();
        Session ahead{data::LibraryFolder(lib.path())};
        ahead.StartLoadingCatalog(withTree);
        ahead.LoadWordTable();
        ahead.LoadCatalog();
        ASSERT_EQ(ahead.catalog().RubCount(), inTurn.catalog().RubCount());
        EXPECT_EQ(positions(ahead.catalog().tree()), positions(inTurn.catalog().tree()));
        EXPECT_EQ(ahead.words().count(), inTurn.words().count());
    }

    // With both files gone, both loads fail, which shows which error comes out of which call.
    std::filesystem::remove(lib.path() + "/index/Rub.txt");
    std::filesystem::remove(lib.path() + "/index/Dict.txt");
    const auto errorOf = [](const std::function<void()> &load) {
        try {
            load();
        } catch (const data::Error &error) {
            return error.message();
        }
        return std::string("(none)");
    };
    Session inTurn{data::LibraryFolder(lib.path())};
    Session ahead{data::LibraryFolder(lib.path())};
    ahead.StartLoadingCatalog(true);
    // The catalog's failure on the other thread must not surface here: this call reports the word
    // index's own error, as loading in turn does.
    EXPECT_EQ(errorOf([&] { ahead.LoadWordTable(); }), errorOf([&] { inTurn.LoadWordTable(); }));
    const std::string catalogError = errorOf([&] { inTurn.LoadCatalog(); });
    EXPECT_NE(catalogError, "(none)");
    EXPECT_EQ(errorOf([&] { ahead.LoadCatalog(); }), catalogError);
    // Asked again, the catalog is read again, as it always was.
    EXPECT_EQ(errorOf([&] { ahead.LoadCatalog(); }), catalogError);
}

TEST(WordList, appendingAfterARunOfLinesKeepsTheRun)
{
    const data::DictList dict(data::LineTable::FromBytes("A=1\nB=2\nC=3\n"));
    WordList list;
    list.ShowNames(dict, 1, 2);
    EXPECT_EQ(list.count(), 2);
    list.AddWordToList("D");
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0), "B");
    EXPECT_EQ(list.at(2), "D");
    EXPECT_EQ(list.find("C"), 1);
    EXPECT_EQ(list.find("Z"), -1);
}

} // namespace
} // namespace lexarium::model
