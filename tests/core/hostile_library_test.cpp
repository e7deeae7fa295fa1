// The reader on libraries nobody here wrote: special files where index files should be,
// paths that climb or link out of the folder, folder names outside code page 1251, and
// catalogs shaped to make the tree slow.

#include "test_support.h"

#include "data/dict_list.h"
#include "data/error.h"
#include "data/file_bytes.h"
#include "data/index_files.h"
#include "data/library_folder.h"
#include "data/line_table.h"
#include "data/rub_table.h"
#include "model/catalog_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lexarium::data {
namespace {

namespace fs = std::filesystem;
using test::TempLibrary;
using namespace std::string_literals;

// Turns a thrown Error into its text so that a test can compare it with EXPECT_EQ. Exceptions of
// other types pass through and fail the test by themselves.
template <typename F> std::string errorOf(F &&f)
{
    try {
        f();
    } catch (const Error &error) {
        return error.message();
    }
    return "no error";
}

// One thing to put where the word index belongs. The reason is what the error adds after the path,
// and is empty where the message ends with the path.
struct SpecialCase {
    const char *name;
    void (*make)(const std::string &path);
    const char *reason;
};

class SpecialIndexFile : public ::testing::TestWithParam<SpecialCase>
{
};

// Opening a FIFO that has no writer blocks, and /dev/zero has no end, so a reader that opened
// these like ordinary files would hang here instead of failing.
TEST_P(SpecialIndexFile, isRefusedAtOnceWithAClearError)
{
    TempLibrary lib;
    const std::string path = lib.path() + "/index/Dict.txt";
    fs::create_directories(lib.path() + "/index");
    // The index folder has to exist by now, since mkfifo, mknod and create_symlink don't create
    // parent folders.
    GetParam().make(path);
    DictList dict;
    const LibraryFolder folder(lib.path());
    const std::string error = errorOf([&] { dict.LoadDictFile(folder); });
    EXPECT_EQ(error, "Cannot open file " + lib.path() + "/index/Dict.txt" + GetParam().reason);
    // A refused load leaves the list empty, not half filled.
    EXPECT_EQ(dict.LineCount(), 0);
}

// The mknod case makes a FIFO too, as a real device node would need privileges. Both links are
// refused for where they lead: /dev/zero isn't a regular file either, but the reason given is that
// it's outside the folder. The lambdas capture nothing, which lets them convert to the plain
// function pointer in SpecialCase.
INSTANTIATE_TEST_SUITE_P(
    Reader, SpecialIndexFile,
    ::testing::Values(SpecialCase{"fifo", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                                  " (not a regular file)"},
                      SpecialCase{"deviceInsideTheFolder",
                                  [](const std::string &p) { ASSERT_EQ(::mknod(p.c_str(), S_IFIFO | 0644, 0), 0); },
                                  " (not a regular file)"},
                      SpecialCase{"linkToDevZero", [](const std::string &p) { fs::create_symlink("/dev/zero", p); },
                                  " (outside the library folder)"},
                      SpecialCase{"linkOutOfTheFolder",
                                  [](const std::string &p) { fs::create_symlink("/etc/hostname", p); },
                                  " (outside the library folder)"},
                      SpecialCase{"folder", [](const std::string &p) { fs::create_directories(p); }, ""}),
    [](const ::testing::TestParamInfo<SpecialCase> &info) { return std::string(info.param.name); });

TEST(Reader, filesOverTheLimitAreRefusedAndTheCatalogSaysWhy)
{
    TempLibrary lib;
    lib.write("big.txt", std::string(5000, 'x'));
    FileBytes bytes;
    int error = 0;
    // The limit is inclusive: 5000 bytes are refused under a limit of 4096 and accepted under a
    // limit of exactly 5000.
    EXPECT_FALSE(bytes.read(lib.path() + "/big.txt", error, 4096));
    EXPECT_EQ(error, FileBytes::kTooLarge);
    EXPECT_TRUE(bytes.read(lib.path() + "/big.txt", error, 5000));
    EXPECT_EQ(bytes.size(), 5000u);

    ASSERT_EQ(::mkfifo((lib.path() + "/Rub.txt").c_str(), 0644), 0);
    RubTable table;
    EXPECT_EQ(errorOf([&] { table.LoadRubFile(lib.path() + "/Rub.txt"); }), "File access denied (not a regular file)");
}

TEST(Reader, aProbeReadsWhatTheMappingShows_andZerosWhereTheFileWasCut)
{
    TempLibrary lib;
    std::string text; // large enough to be probed by reads
    // The 40,000 lines come to 428,890 bytes.
    for (int n = 0; n < 40000; ++n)
        text += "line " + std::to_string(n) + "\n";
    lib.write("big.txt", text);
    FileBytes bytes;
    int error = 0;
    ASSERT_TRUE(bytes.map(lib.path() + "/big.txt", error, FileBytes::kTableLimit, false));
    // The checks after the file is shortened are about reads from the file, so the test stops here
    // if this size were served in another way.
    ASSERT_TRUE(bytes.peeksByReading());
    char scratch[64];
    // The read at 4093 runs over the 4096 boundary, and the last one asks for 20 bytes where 10
    // are left; substr clips in the same way, so the two sides stay comparable.
    for (const std::size_t at : {std::size_t{0}, std::size_t{4093}, text.size() / 2, text.size() - 10})
        EXPECT_EQ(bytes.peek(at, 20, scratch), std::string_view(text).substr(at, 20)) << at;
    // Starting at the end or past it gives an empty view, not zeros: zeros stand only for bytes
    // the file had when it was mapped.
    EXPECT_EQ(bytes.peek(text.size(), 4, scratch), "");
    EXPECT_EQ(bytes.peek(text.size() + 100, 4, scratch), "");
    // Another process writes a shorter file over it, in place: what is gone reads as zeros,
    // as through the mapping.
    ASSERT_EQ(std::system(("printf 'abc' > '" + lib.path() + "/big.txt'").c_str()), 0);
    // The file is now "abc", but the size taken at mapping time still counts. Offset 1 finds "bc"
    // and the other two of the four bytes are filled with zeros; offset 5000 finds nothing and is
    // all zeros. The s suffix keeps those zeros in the expected strings.
    EXPECT_EQ(bytes.peek(1, 4, scratch), "bc\0\0"s);
    EXPECT_EQ(bytes.peek(5000, 3, scratch), "\0\0\0"s);

    // Bytes read into memory are shown as they are.
    FileBytes small;
    ASSERT_TRUE(small.read(lib.path() + "/big.txt", error));
    // This object was read after the cut, so its size is 3: ten bytes asked for at offset 1 are
    // clipped to two, with no zeros added.
    EXPECT_EQ(small.peek(1, 10, scratch), "bc");
    // The view points at the bytes already in memory; the scratch buffer isn't used for them.
    EXPECT_NE(small.peek(1, 10, scratch).data(), scratch);
}

struct PathCase {
    const char *name;
    // A std::string rather than a char pointer, because two of the cases hold NUL bytes inside the
    // path.
    std::string relative; // code page 1251
    const char *expected; // relative to the library, or nullptr: refused
};

class LibraryPathTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(LibraryPathTest, neverLeavesTheLibraryFolder)
{
    // The links lead to a real, readable file in a second temporary folder, so a refusal can't
    // come from the target being missing.
    TempLibrary outside;
    outside.write("secret.txt", "secret");
    TempLibrary lib;
    lib.write("docs/a.htm", "a");
    lib.write("Pics/P.png", "p");
    fs::create_symlink(outside.path(), lib.path() + "/out");
    fs::create_symlink(outside.path() + "/secret.txt", lib.path() + "/docs/secret.htm");
    // This link stays inside the library. Its cases expect docs/pics/P.png, not Pics/P.png: the
    // path keeps the link's own name, and the target only decides whether it is allowed.
    fs::create_symlink("../Pics", lib.path() + "/docs/pics");
    const LibraryFolder folder(lib.path());
    const auto resolved = folder.Resolve(GetParam().relative);
    if (!GetParam().expected) {
        EXPECT_FALSE(resolved) << *resolved;
        // Resolve, Url and ResolveFile have to agree on a refusal: the first two return nothing
        // and the third throws.
        EXPECT_FALSE(folder.Url(GetParam().relative));
        EXPECT_NE(errorOf([&] { folder.ResolveFile(GetParam().relative); }).find("(outside the library folder)"),
                  std::string::npos);
    } else {
        EXPECT_EQ(resolved, lib.path() + "/" + GetParam().expected);
    }
    // A page is read where the path resolves to a file inside the folder, and nowhere else.
    FileBytes page;
    const bool read = folder.ReadPage(GetParam().relative, page, FileBytes::kDefaultLimit);
    // Resolving doesn't require the file to exist: docs/none.htm resolves inside the folder, yet
    // there is nothing to read, so ReadPage has to return false for it.
    const bool file = GetParam().expected && fs::is_regular_file(lib.path() + "/" + GetParam().expected);
    EXPECT_EQ(read, file);
    if (read) {
        FileBytes expected;
        int error = 0;
        ASSERT_TRUE(expected.read(lib.path() + "/" + GetParam().expected, error));
        EXPECT_EQ(page.view(), expected.view());
    }
}

// In the two NUL cases the s suffix keeps what follows the NUL. A plain literal would end there,
// and "docs\\..\0x\\..\\..\0" would shrink to a path that only comes back to the library folder.
// Paths written in another case must meet the same refusals and the same links as the exact ones.
INSTANTIATE_TEST_SUITE_P(Reader, LibraryPathTest,
                         ::testing::Values(PathCase{"climbsOut", "..\\..\\..\\etc\\passwd", nullptr},
                                           PathCase{"climbsOutAfterGoingIn", "docs\\..\\..\\x", nullptr},
                                           PathCase{"linkedFolderOut", "out\\secret.txt", nullptr},
                                           PathCase{"linkedFileOut", "docs\\secret.htm", nullptr},
                                           PathCase{"linkedFileOutInOtherCase", "DOCS\\SECRET.HTM", nullptr},
                                           PathCase{"climbsAndComesBack", "docs\\..\\docs\\a.htm", "docs/a.htm"},
                                           PathCase{"linkInside", "docs\\pics\\P.png", "docs/pics/P.png"},
                                           PathCase{"linkInsideOtherCase", "DOCS\\PICS\\p.PNG", "docs/pics/P.png"},
                                           PathCase{"manyDots",
                                                    [] {
                                                        // 400,000 steps of "stay here" make 800,000
                                                        // characters, far beyond what the system takes as
                                                        // one path, so they have to be dropped before the
                                                        // file system sees them.
                                                        std::string dots;
                                                        for (int i = 0; i < 400000; ++i)
                                                            dots += ".\\";
                                                        return dots + "docs\\a.htm";
                                                    }(),
                                                    "docs/a.htm"},
                                           PathCase{"missingStaysInside", "docs\\none.htm", "docs/none.htm"},
                                           PathCase{"nulEndsTheClimbEarly", "docs\\..\0x\\..\\..\0"s, nullptr},
                                           PathCase{"nulAfterDotDot", "..\0cs\\a"s, nullptr}),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST(Reader, aFolderNameOutsideCodePage1251GivesTheBrowserItsRealName)
{
    TempLibrary parent;
    parent.write("café-lib/docs/a.htm", "a");
    // The letter é has no byte in code page 1251. The folder's own path is therefore given in
    // UTF-8 and has to reach the URL from those bytes, C3 A9, while only the path inside the
    // library is in the code page.
    const LibraryFolder folder(parent.path() + "/café-lib");
    EXPECT_EQ(folder.Url("docs\\a.htm"), "file://" + parent.path() + "/caf%C3%A9-lib/docs/a.htm");
}

// A catalog path may end in a place inside its page: the browser is sent there; a file whose
// name holds "#" is still that file; a place never lets a path out of the folder.
TEST(Reader, aPlaceInsideAPageIsWhereTheBrowserOpensIt)
{
    TempLibrary lib;
    lib.write("docs/ch2.xhtml", "page");
    lib.write("docs/a#b.htm", "a file with # in its name");
    const LibraryFolder folder(lib.path());
    const std::string root = "file://" + lib.path();
    EXPECT_EQ(folder.Url("docs\\ch2.xhtml#s2"), root + "/docs/ch2.xhtml#s2");
    FileBytes page;
    // The part after "#" is for the browser, so reading the page leaves it out and opens
    // ch2.xhtml.
    ASSERT_TRUE(folder.ReadPage("docs\\ch2.xhtml#s2", page, FileBytes::kDefaultLimit));
    EXPECT_EQ(page.view(), "page");
    // Here the whole name is a file's name, so nothing is cut off at "#", even when the folder is
    // written in another case.
    ASSERT_TRUE(folder.ReadPage("DOCS\\a#b.htm", page, FileBytes::kDefaultLimit));
    EXPECT_EQ(page.view(), "a file with # in its name");
    // The place goes from code page 1251 to UTF-8 and is then percent-encoded. The ending %202 is
    // an encoded space, %20, followed by the digit 2.
    EXPECT_EQ(folder.Url(test::cp("docs\\ch2.xhtml#глава 2")),
              root + "/docs/ch2.xhtml#%D0%B3%D0%BB%D0%B0%D0%B2%D0%B0%202");
    EXPECT_EQ(folder.ResolvePage("docs\\ch2.xhtml#s2"), lib.path() + "/docs/ch2.xhtml");
    // A "#" that belongs to the file name is written %23, or the browser would take "b.htm" for a
    // place inside a page called "a".
    EXPECT_EQ(folder.Url("docs\\a#b.htm"), root + "/docs/a%23b.htm");
    EXPECT_EQ(folder.ResolvePage("docs\\a#b.htm"), lib.path() + "/docs/a#b.htm");
    EXPECT_FALSE(folder.Url("..\\..\\etc\\passwd#x"));
    EXPECT_FALSE(folder.ResolvePage("..\\..\\etc\\passwd#x"));
}

TEST(Reader, caseLookupsFindEveryFileOfALargeFolder)
{
    TempLibrary lib;
    // Looking through the whole folder for each name would take up to 8000 × 8000, or 64 million,
    // comparisons. Folder, name and extension all differ in case, so an exact match can't answer.
    constexpr int kFiles = 8000;
    for (int i = 0; i < kFiles; ++i)
        lib.write("Docs/File" + std::to_string(i) + ".HTM", "");
    const LibraryFolder folder(lib.path());
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(folder.Resolve("docs\\file" + std::to_string(i) + ".htm"),
                  lib.path() + "/Docs/File" + std::to_string(i) + ".HTM");
}

// The tree order the plain way: each item goes after the last node below the node at its
// parent's position, found by walking the list.
std::vector<std::int32_t> plainOrder(const RubTable &items)
{
    // order maps a position in the tree to an item number, and depth is indexed by item number,
    // which is why depth is read through order.
    std::vector<std::int32_t> order{0}, depth{0};
    for (std::int32_t k = 1; k < items.RubCount(); ++k) {
        // Parent is a position in the tree as it stands when the item is added, not an item
        // number. An earlier insertion may have moved another item to that position.
        const auto parentPosition = static_cast<std::size_t>(items.GetRubItem(k).Parent);
        const std::int32_t d = depth[static_cast<std::size_t>(order[parentPosition])] + 1;
        depth.push_back(d);
        // Nodes at least as deep as the new one, from the parent onwards, lie below that parent
        // and are passed over. With order 0, 1, 2 and items 1 and 2 at depth 1, item 3 under
        // position 1 has depth 2, stops at once at item 2, and gives 0, 1, 3, 2.
        auto end = parentPosition + 1;
        while (end < order.size() && depth[static_cast<std::size_t>(order[end])] >= d)
            ++end;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(end), k);
    }
    return order;
}

TEST(Reader, catalogsOutOfTreeOrderBuildTheSameTreeAsThePlainRule)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        RubTable items;
        items.AppendRubItem({0, 0, 0, "R", ""});
        unsigned state = seed;
        for (std::int32_t k = 1; k < 3000; ++k) {
            // Unsigned arithmetic wraps, so each seed gives the same catalog on every run. The
            // remainder by k keeps the parent between 0 and k - 1, a position that already exists;
            // the shift drops the lowest bits, which repeat soonest in such a generator.
            state = state * 1103515245u + 12345u;
            items.AppendRubItem({k, static_cast<std::int32_t>((state >> 8) % static_cast<unsigned>(k)), 0, "S", ""});
        }
        model::CatalogTree tree;
        tree.Build(items);
        const std::vector<std::int32_t> order = plainOrder(items);
        for (std::int32_t p = 0; p < tree.nodeCount(); ++p)
            ASSERT_EQ(tree.itemAt(p), order[static_cast<std::size_t>(p)]) << "seed " << seed << " position " << p;
    }
}

TEST(Reader, selectingDeepSectionsExpandsEveryAncestorAgainAfterACollapse)
{
    RubTable items;
    items.AppendRubItem({0, 0, 0, "R", ""});
    // Each item goes under the one before it, so the tree is a single chain in which item number,
    // position and depth are the same number.
    for (std::int32_t k = 1; k < 100; ++k)
        items.AppendRubItem({k, k - 1, 0, "S", ""});
    model::CatalogTree tree;
    tree.Build(items);
    tree.SelectItemNode(99);
    tree.setExpanded(50, false);
    // Node 98 lies on the path opened for 99, but 50 has been closed since, so selecting can't
    // stop at the first ancestor that is already open.
    tree.SelectItemNode(98);
    EXPECT_TRUE(tree.isExpanded(50));
    tree.CollapseTree();
    tree.SelectItemNode(60);
    // Only the ancestors of 60, nodes 0 to 59, are opened. The selected node itself stays closed,
    // as CollapseTree left it.
    for (std::int32_t node = 0; node < 60; ++node)
        EXPECT_TRUE(tree.isExpanded(node)) << node;
    EXPECT_FALSE(tree.isExpanded(60));
}

} // namespace
} // namespace lexarium::data

namespace lexarium::data {
namespace {

// Index files rewritten in place by another program (as cp does) while the reader holds them
// mapped: what was cut off reads as zeros, the tables answer as for any damaged bytes, and
// the program goes on.
TEST(Reader, indexFilesThatShrinkUnderTheReaderNeverEndTheProgram)
{
    test::TempLibrary lib;
    std::string words, catalog = "0|0|ai_Folder|R|\r\n";
    for (int n = 1; n < 20000; ++n) {
        // Adding 100,000 gives all the names six digits, so byte order is number order, the index
        // is sorted, and W119999 is its last line.
        words += "W" + std::to_string(100000 + n) + "=" + std::to_string(n) + "\r\n";
        catalog += std::to_string(n) + "|0|htm|T" + std::to_string(n) + "|d" + std::to_string(n) + ".htm\r\n";
    }
    lib.write("index/Dict.txt", words);
    lib.write("index/Rub.txt", catalog);
    // The facts are worked out from the index files on disk, so these must be written first and
    // not changed before the load.
    for (const auto &[name, text] : WordIndexFactsFiles(lib.path() + "/index/Dict.txt"))
        lib.write("index/" + name, text);
    for (const auto &[name, text] : CatalogFactsFiles(lib.path() + "/index/Rub.txt"))
        lib.write("index/" + name, text);
    const LibraryFolder folder(lib.path());
    DictList dict;
    dict.LoadDictFile(folder);
    RubTable items;
    items.LoadRubFile(lib.path() + "/index/Rub.txt", ReadCatalogFacts(folder),
                      folder.Resolve(index_file::kCatalogLineStarts));
    // Without this the test could pass on tables that were read in full and don't depend on the
    // facts at all.
    ASSERT_TRUE(dict.fromFacts() && items.fromFacts());
    // The count belongs to the whole program and not to one object, so only its growth says
    // anything about this test.
    const unsigned lostBefore = FileBytes::PagesLost();
    // Another process writes shorter files over them, in place.
    ASSERT_EQ(std::system(("printf 'A=1\\r\\n' > '" + lib.path() + "/index/Dict.txt'").c_str()), 0);
    // The shell's ">" cuts the same file instead of putting a new one in its place, so the
    // mappings now reach past its end. Touching a page there normally raises SIGBUS, which would
    // end the process.
    ASSERT_EQ(std::system(("printf '0|0|ai_Folder|R|\\r\\n' > '" + lib.path() + "/index/Rub.txt'").c_str()), 0);
    EXPECT_FALSE(dict.FindLine("W119999").has_value());
    // What the scan finds isn't checked; it only has to come back after passing over the lost
    // pages.
    dict.ForEachNameContaining("1999", [](std::int32_t, std::string_view) { return true; });
    // Steps of 997 visit 21 items, from 19999 down to 59, and so touch places all over the old
    // file. Their titles are blank, since their lines are now zeros.
    for (std::int32_t n = 19999; n > 0; n -= 997)
        EXPECT_EQ(items.GetRubItem(n).Title, "") << n;
    EXPECT_GT(FileBytes::PagesLost(), lostBefore);
}

} // namespace
} // namespace lexarium::data
