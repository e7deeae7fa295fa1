// A library without the files beside its indexes (made elsewhere) is read once in full and
// from then on through what the user's cache keeps of it; a cache that is wrong, a link, a
// FIFO or unwritable is not used, and the library reads as it would without one.
#include "test_support.h"

#include "data/dict_list.h"
#include "data/index_cache.h"
#include "data/index_files.h"
#include "data/library_folder.h"
#include "model/catalog_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace lexarium {
namespace {

namespace fs = std::filesystem;
using test::TempLibrary;

std::string contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names are relative, so two listings of a folder can be compared, and sorted, because a directory
// gives its entries in no fixed order. Subfolders are listed as well as files.
std::vector<std::string> listing(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class IndexCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied, as the pointer from getenv may not survive the setenv below. An
        // empty optional means the variable wasn't set, and TearDown then unsets it instead of
        // leaving it empty.
        if (const char *old = std::getenv("XDG_CACHE_HOME"))
            m_old = old;
        // This comes before any library is opened, so the tests work in a temporary cache and
        // leave the user's own alone.
        useCache(m_cache.path());
        m_library.writeLines("index/Rub.txt", {"0|0|ai_Folder|Библиотека|", "1|0|htm|Первый|docs\\a.htm",
                                               "2|0|ai_Folder|Раздел|", "3|2|htm|Второй|docs\\b.htm"});
        m_library.writeLines("index/Dict.txt", {"АБВ=1", "АБВГ=1|3", "БЕЗ=3", "ВОДА=1|3", "ЯМА=3"});
    }
    void TearDown() override
    {
        if (m_old)
            ::setenv("XDG_CACHE_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

    static void useCache(const std::string &folder) { ::setenv("XDG_CACHE_HOME", folder.c_str(), 1); }
    fs::path indexes() const { return fs::path(m_cache.path()) / "lexarium" / "indexes"; }
    // Before the first open the folder doesn't exist. The error_code forms turn that into an empty
    // list, where the throwing ones would end the test.
    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(indexes(), error), end; !error && it != end; it.increment(error))
            found.push_back(it->path());
        return found;
    }
    // An entry's name begins with the index file's device and inode numbers. The dash after the
    // inode matters: without it, inode 12 would also match an entry for inode 123. The result is
    // an empty path if no entry fits.
    fs::path entryOf(const std::string &file) const
    {
        struct stat st {
        };
        EXPECT_EQ(::stat((m_library.path() + "/index/" + file).c_str(), &st), 0);
        for (const fs::path &entry : entries()) {
            if (entry.filename().string().starts_with(std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) +
                                                      "-"))
                return entry;
        }
        return {};
    }

    struct Opened {
        bool dictFromFacts;
        bool catalogFromFacts;
        std::vector<std::string> answers;
    };
    // The folder, the word list and the catalog are new on each call, so two calls share only what
    // is on disk. The flags tell which way the indexes were read, and the answers have to be the
    // same either way.
    Opened open() const
    {
        const data::LibraryFolder folder(m_library.path());
        data::DictList dict;
        dict.LoadDictFile(folder);
        model::CatalogModel catalog;
        catalog.LoadCatalog(folder);
        Opened opened{dict.fromFacts(), catalog.items().fromFacts(), {}};
        // The order is relied on: answers[3] is the lookup of ЯМА. НЕТ is in none of the indexes
        // and gives "none".
        for (const char *word : {"АБВ", "АБВГ", "ВОДА", "ЯМА", "НЕТ"})
            opened.answers.emplace_back(dict.FindLine(test::cp(word)).value_or("none"));
        const data::LineSpan span = dict.PrefixSpan(test::cp("АБ"));
        opened.answers.push_back(std::to_string(span.begin) + "-" + std::to_string(span.end));
        for (std::int32_t n = 0; n < catalog.items().RubCount(); ++n)
            opened.answers.emplace_back(catalog.items().GetRubItem(n).Title);
        return opened;
    }

    std::optional<std::string> m_old;
    TempLibrary m_cache;
    TempLibrary m_library;
};

TEST_F(IndexCacheTest, firstOpenWritesTheCacheNotTheLibrary_laterOpensReadThroughIt)
{
    // Taken before the first open, so that a file written into the library instead of the cache
    // would show up as a difference.
    const auto before = listing(m_library.path());
    ASSERT_TRUE(entries().empty());
    const Opened first = open();
    // The word index is read by a pass, and then through the entry the pass has just written.
    EXPECT_TRUE(first.dictFromFacts);
    EXPECT_FALSE(first.catalogFromFacts);
    EXPECT_EQ(listing(m_library.path()), before);
    // One entry for each index file: the word index and the catalog are cached separately.
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(listing(entryOf("Dict.txt")), (std::vector<std::string>{"Dict.info", "Dict.names"}));
    EXPECT_EQ(listing(entryOf("Rub.txt")), (std::vector<std::string>{"Rub.info", "Rub.lines", "Rub.links"}));

    const Opened later = open();
    EXPECT_TRUE(later.dictFromFacts);
    EXPECT_TRUE(later.catalogFromFacts);
    // The answers through the cache are compared with those of the first open; the search below
    // makes sure they hold a real line, as two lists of "none" would be equal too.
    EXPECT_EQ(later.answers, first.answers);
    EXPECT_NE(std::find(first.answers.begin(), first.answers.end(), test::cp("ВОДА=1|3")), first.answers.end());

    // The index changed: another entry, read by a pass first.
    m_library.writeLines("index/Dict.txt", {"АБВ=1", "ВОДА=3"});
    const Opened changed = open();
    EXPECT_EQ(entries().size(), 3u); // a pass, and an entry of its own
    // The new index has no line for ЯМА, so an answer here would have come from the entry of the
    // old one.
    EXPECT_EQ(changed.answers[3], "none");
    EXPECT_TRUE(open().dictFromFacts);
}

struct BadCache {
    const char *name;
    // Called between two opens, when the cache is full and in order. It gets the word index's
    // entry and the folder of all entries, and changes one or the other.
    void (*spoil)(const fs::path &dictEntry, const fs::path &indexes);
};

void replaceFile(const fs::path &file, const std::string &bytes)
{
    // Removing first makes the write create a new file, not write through whatever stands at that
    // name.
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << bytes;
}

class BadCacheTest : public IndexCacheTest, public ::testing::WithParamInterface<BadCache>
{
};

// Each is read as if there were no cache: the answers of a full read, no hang, no read
// outside the files.
TEST_P(BadCacheTest, isNotTrusted)
{
    // The first open fills the cache that is then spoiled, and its answers are the measure for the
    // second.
    const Opened plain = open();
    GetParam().spoil(entryOf("Dict.txt"), indexes());
    const Opened spoiled = open();
    EXPECT_EQ(spoiled.answers, plain.answers);
}

INSTANTIATE_TEST_SUITE_P(
    Caches, BadCacheTest,
    ::testing::Values(BadCache{"factsOfAnotherSize",
                               [](const fs::path &entry, const fs::path &) {
                                   std::ifstream in(entry / "Dict.info");
                                   std::string line((std::istreambuf_iterator<char>(in)), {});
                                   // A 9 is put in front of the recorded size, so 70 would become
                                   // 970: still a well-formed number, but not the size of the
                                   // index.
                                   const std::size_t at = line.find("size=") + 5;
                                   replaceFile(entry / "Dict.info", line.substr(0, at) + "9" + line.substr(at));
                               }},
                      BadCache{"namesWithStartsOutside",
                               [](const fs::path &entry, const fs::path &) {
                                   std::ifstream in(entry / "Dict.names", std::ios::binary);
                                   std::string names((std::istreambuf_iterator<char>(in)), {});
                                   // Only the contents change and the length stays as it was, so a
                                   // check of the file's size wouldn't notice.
                                   std::fill(names.end() - 20, names.end(), '\xEE');
                                   replaceFile(entry / "Dict.names", names);
                               }},
                      BadCache{"factsAFifo",
                               [](const fs::path &entry, const fs::path &) {
                                   fs::remove(entry / "Dict.info");
                                   // With no writer at the other end, an ordinary open for reading
                                   // would wait here without end.
                                   ASSERT_EQ(::mkfifo((entry / "Dict.info").c_str(), 0600), 0);
                               }},
                      BadCache{"namesALinkOut",
                               [](const fs::path &entry, const fs::path &) {
                                   fs::remove(entry / "Dict.names");
                                   fs::create_symlink("/etc/passwd", entry / "Dict.names");
                               }},
                      BadCache{"cacheFolderALink",
                               [](const fs::path &, const fs::path &indexes) {
                                   // The entries are intact and can be reached by the same path as
                                   // before. The only difference is that the folder is now a link.
                                   const fs::path moved = indexes.string() + "-elsewhere";
                                   fs::rename(indexes, moved);
                                   fs::create_directory_symlink(moved, indexes);
                               }},
                      BadCache{"cacheUnwritable",
                               [](const fs::path &, const fs::path &indexes) {
                                   // A plain file where the cache folder belongs makes creating
                                   // anything below it fail. Unlike permission bits, this also
                                   // holds when the tests run as root.
                                   fs::remove_all(indexes.parent_path().parent_path() / "lexarium");
                                   std::ofstream(indexes.parent_path().parent_path() / "lexarium") << "a file";
                               }}),
    [](const auto &info) { return std::string(info.param.name); });

// The checker reads the library as it is: a wrong entry in the user's cache is no problem of
// the library's, and is not reported as one.
// What the first open finds out from the lines' heads is what a look at the whole lines
// finds: the order, the letters, and the names written to the cache.
struct PassCase {
    const char *name;
    std::vector<std::string> lines;
};

class FirstPassTest : public IndexCacheTest, public ::testing::WithParamInterface<PassCase>
{
};

TEST_P(FirstPassTest, findsWhatTheWholeLinesSay)
{
    std::string bytes;
    for (const std::string &line : GetParam().lines)
        bytes += test::cp(line) + "\r\n";
    m_library.write("index/Dict.txt", bytes);
    // The fixture has opened nothing yet, so this load is the first pass over the index and has to
    // write the cache entry itself. The other list is built from the same bytes in memory and is
    // the measure.
    data::DictList read;
    read.LoadDictFile(data::LibraryFolder(m_library.path()));
    const data::DictList whole(data::LineTable::FromBytes(bytes));
    EXPECT_EQ(read.isSorted(), whole.isSorted());
    EXPECT_EQ(read.canBisectNames(), whole.canBisectNames());
    EXPECT_EQ(read.hasYo(), whole.hasYo());
    const std::optional<data::DictFacts> facts = read.Facts();
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->crLfOnly, whole.crLfOnly());
    const fs::path names = entryOf("Dict.txt") / "Dict.names";
    // Names are stored only where they can be searched by halving; for the other cases the absence
    // of the file is the right result.
    EXPECT_EQ(fs::exists(names), whole.canBisectNames());
    if (whole.canBisectNames()) {
        // The stored file is compared byte for byte with what the whole lines give, so a wrong
        // name or start in it is seen even if lookups happen to work.
        EXPECT_EQ(contents(names), whole.FormatNames(*facts));
    }
}

// A name longer than a head (in UTF-8, as the cases are written).
const std::string kLongName = [] {
    std::string name;
    // 300 letters are 600 bytes here but 300 in the code page, and it's the converted line that
    // gets read.
    for (int i = 0; i < 300; ++i)
        name += "Б";
    return name;
}();

// Lines compare as bytes, and "=" (0x3D) takes part. In "АБ=1", "АБ!=2" the names ascend but the
// lines don't, as "!" is 0x21; in "АБ=1", "АБЯ=2" both ascend, as Я is 0xDF. Ё is 0xA8, below the
// capitals that start at 0xC0, so ЁЖ after ЕЖ is out of byte order. The long names differ only
// after 300 equal bytes.
INSTANTIATE_TEST_SUITE_P(
    IndexCache, FirstPassTest,
    ::testing::Values(PassCase{"sortedWithPrefixes", {"А=1", "АБ=2", "АБВ", "АБВ=3", "АБВГ=4", "Я=5"}},
                      PassCase{"sameNameTwiceInOrder", {"АБ=1", "АБ=2", "В=3"}},
                      PassCase{"sameNameTwiceOutOfOrder", {"АБ=2", "АБ=1"}},
                      PassCase{"lineWithoutEqualsAfterItsName", {"АБ=1", "АБ"}},
                      PassCase{"byteBelowEqualsAfterAName", {"АБ=1", "АБ!=2"}},
                      PassCase{"byteAboveEqualsAfterAName", {"АБ=1", "АБЯ=2"}},
                      PassCase{"nameAfterItsLongerForm", {"АБЯ=1", "АБ=2"}},
                      PassCase{"nameAfterAFormWithAByteBelowEquals", {"АБ!=1", "АБ=2"}},
                      PassCase{"longNamesInOrder", {kLongName + "А=1", kLongName + "Б=2", kLongName + "=3"}},
                      PassCase{"longNamesOutOfOrder", {kLongName + "Б=1", kLongName + "А=2"}},
                      PassCase{"longNameWithSmallLetterPastTheHead", {kLongName + "а=1"}},
                      PassCase{"smallLetters", {"АБ=1", "аб=2"}}, PassCase{"yo", {"ЕЖ=1", "ЁЖ=2"}},
                      PassCase{"equalsInTheValue", {"А=1=2", "А=1|2"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(IndexCacheTest, theCheckerLooksAtTheLibraryNotTheCache)
{
    open();
    const fs::path entry = entryOf("Dict.txt");
    std::ifstream in(entry / "Dict.info");
    std::string line((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = line.find("lines=") + 6;
    // Everything between "lines=" and the next space becomes 9, so a count of 5 turns into a
    // plausible wrong one. This needs another field after the count.
    replaceFile(entry / "Dict.info", line.substr(0, at) + "9" + line.substr(line.find(' ', at)));
    EXPECT_TRUE(data::WordIndexFactsProblems(data::LibraryFolder(m_library.path())).empty());
}

TEST_F(IndexCacheTest, twoProgramsStoringOneEntryAtOnceLeaveItWhole)
{
    const std::string dict = m_library.path() + "/index/Dict.txt";
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&dict, i] {
            // Each thread makes its own cache object, so they meet only on disk. The number is
            // captured by value because the loop goes on changing it; the path can be a reference,
            // since the threads are joined before it goes away.
            data::IndexCache::For(dict)->Store({{"Dict.info", "facts " + std::to_string(i)}, {"Dict.names", "names"}});
        });
    for (std::thread &writer : writers)
        writer.join();
    ASSERT_EQ(entries().size(), 1u);
    // The exact listing also shows that no writer left a working file behind in the entry.
    EXPECT_EQ(listing(entries()[0]), (std::vector<std::string>{"Dict.info", "Dict.names"}));
    std::ifstream in(entries()[0] / "Dict.info");
    // Which of the eight writers wins is open, so only the part common to them is checked.
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), {}).starts_with("facts "));
}

TEST_F(IndexCacheTest, theOldestEntriesGoPastTheBound)
{
    // Six more than the bound, so the later stores have to drop earlier entries.
    const std::size_t stored = data::IndexCache::kMostEntries + 6;
    for (std::size_t i = 0; i < stored; ++i) {
        // The source files all stay in place, so no inode is used twice and each file gets an
        // entry of its own.
        m_library.write("many/" + std::to_string(i), std::to_string(i));
        data::IndexCache::For(m_library.path() + "/many/" + std::to_string(i))->Store({{"Dict.info", "x"}});
    }
    EXPECT_EQ(entries().size(), data::IndexCache::kMostEntries);
    // The entry stored last must be among those kept; a count alone would also fit a cache that
    // drops its newest entries.
    EXPECT_TRUE(data::IndexCache::For(m_library.path() + "/many/" + std::to_string(stored - 1))->Find("Dict.info"));
}

} // namespace
} // namespace lexarium
