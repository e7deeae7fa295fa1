// A word index read through the user's cache: any bytes as the cached Dict.info and
// Dict.names of a library that has none of its own. Whatever the cache says, the queries
// read nothing outside the index, list only documents of the catalog, and answer as the
// index alone when the cache holds what a pass finds.
// Input: the query, a NUL, the bytes of index\Dict.txt, a NUL, the cached Dict.info, a NUL,
// the cached Dict.names; "{size}" and "{modified}" in the cached files stand for the index's
// own, so that the fuzzer can reach entries that name the index as it is.

#include "fuzz_support.h"

#include "data/dict_list.h"
#include "data/error.h"
#include "data/index_cache.h"
#include "model/session.h"
#include "search/search_command.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace lexarium;

namespace {

struct Answer {
    std::vector<std::int32_t> rows;
    std::string status;
    bool operator==(const Answer &) const = default;
};

std::vector<Answer> answers(std::string_view query)
{
    model::Session session{data::LibraryFolder(fuzz::catalogLibrary().path())};
    try {
        session.LoadCatalog();
        session.LoadWordTable();
    } catch (const data::Error &) {
    }
    fuzz::QuietBoxes boxes;
    search::SearchContext ctx(session, boxes);
    std::vector<Answer> out;
    // The word list following the typing, bisecting the index by the cached starts.
    session.main().setQueryText(std::string(query));
    try {
        search::Edit1Change(ctx);
    } catch (const data::Error &) {
    }
    out.push_back({{session.words().count()}, {}});
    std::string rows;
    for (std::int32_t row = 0; row < session.words().count() && row < 64; ++row)
        rows.append(session.words().at(row)).push_back('\n');
    out.push_back({{}, rows});
    for (auto *query_type : {&search::ExactQuery, &search::MaskQuery, &search::LogicalQuery}) {
        session.catalog().ClearResults();
        try {
            query_type(ctx, query);
        } catch (const data::Error &) {
        }
        for (const std::int32_t item : session.catalog().results().rows())
            fuzz::require(session.catalog().items().IsDocumentItem(item));
        out.push_back({session.catalog().results().rows(), session.catalog().statusText()});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::ScratchLibrary &library = fuzz::catalogLibrary();
    static const fuzz::ScratchLibrary cacheHome;
    const auto [query, rest] = fuzz::cutAtNul(data, size);
    const auto [dict, cached] = fuzz::cutAtNul(reinterpret_cast<const std::uint8_t *>(rest.data()), rest.size());
    const auto [info, names] = fuzz::cutAtNul(reinterpret_cast<const std::uint8_t *>(cached.data()), cached.size());
    library.write("index/Dict.txt", dict);
    const std::string dictPath = library.path() + "/index/Dict.txt";

    fuzz::UseNoCache();
    const std::vector<Answer> plain = answers(query);
    std::vector<std::pair<std::string, std::string>> found;
    try {
        found = data::WordIndexFactsFiles(dictPath);
    } catch (const data::Error &) {
    }

    ::setenv("XDG_CACHE_HOME", cacheHome.path().c_str(), 1);
    std::filesystem::remove_all(cacheHome.path() + "/lexarium");
    const auto entry = data::IndexCache::For(dictPath);
    fuzz::require(entry.has_value());
    // The first open writes what a pass over the whole lines finds, from the lines' heads.
    {
        model::Session first{data::LibraryFolder(library.path())};
        try {
            first.LoadWordTable();
        } catch (const data::Error &) {
        }
        const auto stored = [&](const char *name) {
            const std::optional<std::string> path = entry->Find(name);
            return path ? fuzz::contents(*path) : std::string("(none)");
        };
        if (found.size() == 2)
            fuzz::require(stored("Dict.info") == found[0].second && stored("Dict.names") == found[1].second);
        std::filesystem::remove_all(cacheHome.path() + "/lexarium");
    }
    struct stat st {
    };
    fuzz::require(::stat(dictPath.c_str(), &st) == 0);
    const auto named = [&st](std::string_view text) {
        std::string out(text);
        const std::pair<std::string, std::string> tokens[] = {
            {"{size}", std::to_string(st.st_size)},
            {"{modified}",
             std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec)}};
        for (const auto &[token, value] : tokens) {
            for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + value.size()))
                out.replace(at, token.size(), value);
        }
        return out;
    };
    const std::string cachedInfo = named(info);
    const std::string cachedNames = named(names);
    entry->Store({{"Dict.info", cachedInfo}, {"Dict.names", cachedNames}});
    const std::vector<Answer> cachedAnswers = answers(query);
    if (found.size() == 2 && found[0].second == cachedInfo && found[1].second == cachedNames)
        fuzz::require(cachedAnswers == plain);
    fuzz::UseNoCache();
    return 0;
}
