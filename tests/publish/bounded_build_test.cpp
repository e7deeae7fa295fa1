#include "../core/test_support.h"

#include "publish/build_error.h"
#include "publish/library_builder.h"
#include "publish/library_check.h"
#include "publish/word_postings.h"
#include "publish/write_behind.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>
#include <thread>

namespace lexarium::publish {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a library by its path inside it, with the index files' times taken out:
// two builds of one source differ in nothing else.
std::map<std::string, std::string> filesOf(const fs::path &library)
{
    static const std::regex time("modified=[0-9]+");
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(library)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), library).string()] =
                std::regex_replace(slurp(entry.path()), time, "modified=T");
    }
    return files;
}

// Pages whose words are shared by all, by some and by one, some standing many times in a
// page, with Ё, Latin and numbers: enough pages that runs are merged in levels.
class BoundedBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 70; ++i) {
            std::string text = "<title>Страница " + std::to_string(i) + "</title><p>общий текст ёлка word" +
                               std::to_string(i) + " " + std::to_string(i * 7);
            for (int j = 0; j <= i % 5; ++j)
                text += " повтор раз" + std::to_string(i % 3);
            if (i % 4 == 0)
                text += " четвёртая";
            for (int j = 0; j < 40; ++j)
                text += " слово" + std::to_string(i) + "и" + std::to_string(j);
            m_source.write("part" + std::to_string(i / 20) + "/p" + std::to_string(i) + ".html", text + "</p>");
        }
    }

    BuildReport build(const std::string &library, std::size_t memory)
    {
        BuildOptions options;
        options.source = m_source.path();
        options.library = library;
        options.force = true;
        options.memory = memory;
        return BuildLibrary(options);
    }

    test::TempLibrary m_source;
    test::TempLibrary m_out;
};

TEST_F(BoundedBuild, aBudgetTooSmallForOnePageWritesTheSameLibraryThroughRuns)
{
    const std::string whole = m_out.path() + "/whole";
    const std::string spilled = m_out.path() + "/spilled";
    const BuildReport held = build(whole, std::size_t{1} << 30);
    // Every page a run of its own: 70 runs, merged sixteen at a time on the way.
    const BuildReport runs = build(spilled, 1);
    EXPECT_EQ(runs.words, held.words);
    EXPECT_EQ(runs.postings, held.postings);
    const auto expected = filesOf(whole);
    ASSERT_TRUE(expected.contains("index/Dict.freq"));
    ASSERT_TRUE(expected.contains("index/Dict.names"));
    ASSERT_TRUE(expected.contains("index/Dict.pos"));
    EXPECT_EQ(filesOf(spilled), expected);
    EXPECT_TRUE(CheckLibrary(spilled).empty());
    EXPECT_FALSE(fs::exists(spilled + "/.runs"));
}

// A disk that fills while the runs are written (a file-size limit stands in for it): a
// one-line message, the previous library as it was, no work folder left.
TEST_F(BoundedBuild, aDiskFullWhileSpillingKeepsThePreviousLibrary)
{
    const std::string library = m_out.path() + "/lib";
    build(library, std::size_t{1} << 30);
    const auto before = filesOf(library);

    struct rlimit old {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    struct rlimit small = old;
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        build(library, 1);
    } catch (const BuildError &error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
    EXPECT_NE(message.find(".runs"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(filesOf(library), before);
    std::vector<std::string> beside;
    for (const auto &entry : fs::directory_iterator(m_out.path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"lib"});
}

// Pieces for several files, more than wait at once, reach each file in the order given.
TEST(WriteBehind, piecesReachTheirFilesInOrder)
{
    test::TempLibrary folder;
    const fs::path one = fs::path(folder.path()) / "one", two = fs::path(folder.path()) / "two";
    std::string expectedOne, expectedTwo;
    {
        FileWriter first(one), second(two);
        WriteBehind behind;
        for (int i = 0; i < 100; ++i) {
            const std::string piece = std::to_string(i) + std::string(static_cast<std::size_t>(i) * 97, 'x') + "|";
            (i % 3 == 0 ? expectedTwo : expectedOne) += piece;
            behind.write(i % 3 == 0 ? second : first, piece);
        }
        behind.finish();
        first.close();
        second.close();
    }
    EXPECT_EQ(slurp(one), expectedOne);
    EXPECT_EQ(slurp(two), expectedTwo);
}

// A write that fails on the writing thread stops the build at its next piece or at the end,
// with the file's one-line message; nothing after it is written.
TEST(WriteBehind, aFailedWriteIsThrownToTheOneWhoWrites)
{
    test::TempLibrary folder;
    const fs::path good = fs::path(folder.path()) / "good";
    FileWriter full("/dev/full"), after(good);
    WriteBehind behind;
    behind.write(full, "bytes no disk takes");
    std::string message;
    try {
        for (int i = 0; i < 1000; ++i)
            behind.write(after, "later");
        behind.finish();
    } catch (const BuildError &error) {
        message = error.what();
    }
    EXPECT_NE(message.find("cannot write /dev/full"), std::string::npos) << message;
    EXPECT_THROW(behind.finish(), BuildError);
    after.close();
    EXPECT_EQ(slurp(good), "");
}

// Four partial builds of contiguous ranges of items, run independently (as the map tasks of
// a cluster would be), whose runs are merged by a fifth: the index, its frequencies and its
// facts are the single build's bytes.
TEST(PartialBuilds, fourIndependentPartsMergeIntoTheSingleBuildsBytes)
{
    constexpr int kItems = 400;
    const auto feed = [](WordPostings &words, int from, int to) {
        for (int item = from; item < to; ++item) {
            words.add("ОБЩЕЕ", item);
            words.add("СЛОВО" + std::to_string(item % 37), item);
            for (int repeat = 0; repeat <= item % 4; ++repeat)
                words.add("ПОВТОР" + std::to_string(item % 5), item);
            if (item % 97 == 0)
                words.add("РЕДКОЕ", item);
            words.add("Е" + std::to_string(item), item);
        }
    };
    struct Written {
        std::string index;
        std::string frequencies;
        std::vector<std::pair<std::string, std::string>> facts;
        std::size_t lines;
    };
    const std::vector<std::uint32_t> lengths(kItems, 5);
    const auto write = [&lengths](WordPostings &words) {
        Written out;
        data::WordFrequencies::Writer frequencies;
        data::WordIndexFactsWriter facts;
        out.lines = words.writeIndexFile([&](std::string_view piece) { out.index += piece; }, &frequencies, &facts);
        out.frequencies = frequencies.finish(out.index.size(), 0, lengths);
        out.facts = facts.finish(out.index.size(), 0);
        return out;
    };
    WordPostings whole;
    feed(whole, 0, kItems);
    const Written single = write(whole);

    test::TempLibrary work;
    std::vector<WordPostings> parts(4);
    std::vector<std::thread> tasks;
    for (int k = 0; k < 4; ++k)
        tasks.emplace_back([&, k] {
            feed(parts[static_cast<std::size_t>(k)], k * kItems / 4, (k + 1) * kItems / 4);
            parts[static_cast<std::size_t>(k)].spill(fs::path(work.path()) / ("part" + std::to_string(k)));
        });
    for (std::thread &task : tasks)
        task.join();
    WordPostings reducer;
    for (WordPostings &part : parts)
        reducer.adopt(std::move(part));
    EXPECT_EQ(reducer.postingCount(), whole.postingCount());
    const Written merged = write(reducer);
    EXPECT_EQ(merged.lines, single.lines);
    EXPECT_EQ(merged.index, single.index);
    EXPECT_EQ(merged.frequencies, single.frequencies);
    EXPECT_EQ(merged.facts, single.facts);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(fs::is_empty(fs::path(work.path()) / ("part" + std::to_string(k))));
}

} // namespace
} // namespace lexarium::publish
