// Benchmarks of the core on the large synthetic library (LEXARIUM_BENCH_LIBRARY).
// Each case has a floor measured in the same run; bench/run prints the ratios.

#include "data/codepage.h"
#include "data/file_bytes.h"
#include "model/collation.h"
#include "publish/publishing.h"
#include "search/row_details.h"
#include "search/search_command.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unicode/ucol.h>
#include <unistd.h>

namespace {

using namespace lexarium;

// SearchContext needs somewhere to send its messages. This one drops the text, so no benchmark
// stops at or prints a box.
class NoBoxes final : public model::MessageBoxes
{
public:
    void ShowMessageBox(std::string_view) override {}
};

// The fallback path is relative, so without the variable the benchmarks must be started from the
// folder that holds build/.
std::string libraryFolder()
{
    const char *folder = std::getenv("LEXARIUM_BENCH_LIBRARY");
    return folder ? folder : "build/bench-library";
}

// Each call builds a new session and loads both the word table and the catalog. BM_Startup times
// exactly this, and BM_Search calls it to get a session that no earlier search has touched.
std::unique_ptr<model::Session> loadSession()
{
    auto session = std::make_unique<model::Session>(data::LibraryFolder(libraryFolder()));
    session->LoadWordTable();
    session->LoadCatalog();
    return session;
}

// One session for the whole process, loaded on the first call. The cases that use it leave their
// query and results in it, so a caller must set what it depends on and read its results before
// another case runs.
model::Session &shared()
{
    static std::unique_ptr<model::Session> session = loadSession();
    return *session;
}

// A plain pass over a file, as the hardware allows it and not by our loader: map it and
// count its line ends with the C library's memchr.
std::size_t plainPass(const char *relative)
{
    // A path that does not resolve becomes an empty one, which open refuses, so it ends in the
    // same return of 0 as a file that is not there.
    const std::string path = data::LibraryFolder(libraryFolder()).Resolve(relative).value_or("");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    // The size is tested before mapping because mmap refuses a length of 0.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // MAP_POPULATE brings the pages in during the call, so the count below is not broken up by
    // page faults. The mapping outlives the descriptor, which can be closed at once.
    void *mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED)
        return 0;
    std::size_t lines = 0;
    const char *p = static_cast<const char *>(mapping);
    const char *end = p + size;
    // Stepping past each found line end may leave p equal to end. The length is then 0 and memchr
    // returns null, which ends the loop. Text after the last line end is not counted: "a\nb" gives
    // 1.
    while ((p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    ::munmap(mapping, size);
    return lines;
}

// One search and the file its floor is measured on. The query is held in CP1251, the form in which
// setQueryText is given it; writeQueries turns it back into UTF-8.
struct SearchCase {
    std::string query;
    model::MainState::Scope scope;
    model::MainState::Type type;
    const char *file; // the file the search reads
};

// The cases' queries depend on the generated words: the rarest and commonest lines.
const std::map<std::string, SearchCase> &cases()
{
    // Built on the first call, which also loads the shared library, and not changed afterwards, so
    // references taken with at() stay valid. Benchmarks fetch their case before their timed loop
    // to keep this work out of the figures.
    static const std::map<std::string, SearchCase> table = [] {
        const data::DictList &dict = shared().dict();
        std::vector<std::pair<std::size_t, std::int32_t>> bySize;
        std::int32_t rare = 0;
        for (std::int32_t i = 0; i < dict.LineCount(); ++i) {
            const std::string_view line = dict.line(i);
            // Item numbers are separated by bars, so a line such as WORD=12|40|77 has two bars for
            // three items. Ranking by bars is therefore ranking by items, and a line without bars
            // lists at most one.
            const auto bars = static_cast<std::size_t>(std::count(line.begin(), line.end(), '|'));
            bySize.emplace_back(bars, i);
            if (bars == 0)
                rare = i;
        }
        // Only the three largest entries are needed in order, so the rest stay unsorted. Equal
        // counts are settled by the higher line number, which keeps the choice the same on every
        // run. The word list must have at least three lines.
        std::partial_sort(bySize.begin(), bySize.begin() + 3, bySize.end(), std::greater<>());
        auto word = [&](std::int32_t i) { return std::string(dict.name(i)); };
        const std::string w1 = word(bySize[0].second), w2 = word(bySize[1].second), w3 = word(bySize[2].second);
        const std::string documents = data::Utf8ToCp1251("документ").value();
        // The closing space ends the number, so titles numbered 42420 to 42429 do not contain this
        // text.
        const std::string fewTitles = data::Utf8ToCp1251("окумент 4242 ").value();
        const char *dictFile = "index\\Dict.txt";
        const char *rubFile = "index\\Rub.txt";
        using Scope = model::MainState::Scope;
        using Type = model::MainState::Type;
        return std::map<std::string, SearchCase>{
            {"ExactRare", {word(rare), Scope::Text, Type::Exact, dictFile}},
            {"ExactCommon", {w1, Scope::Text, Type::Exact, dictFile}},
            {"MaskOneLetter", {data::Utf8ToCp1251("А").value(), Scope::Text, Type::Mask, dictFile}},
            {"LogicalThreeCommon", {w1 + " & " + w2 + " | " + w3 + " \\ " + w2, Scope::Text, Type::Logical, dictFile}},
            {"TitleFew", {fewTitles, Scope::Titles, Type::Exact, rubFile}},
            {"TitleMost", {documents, Scope::Titles, Type::Exact, rubFile}},
        };
    }();
    return table;
}

// Sets all three search settings before executing, so nothing of an earlier case's settings
// remains. The rows found stay in the session's catalog, where BM_Floor_Search and BM_AnswerOf1000
// read them.
void runSearch(model::Session &session, const SearchCase &c)
{
    NoBoxes boxes;
    search::SearchContext ctx(session, boxes);
    session.main().setQueryText(c.query);
    session.main().setSearchScope(c.scope);
    session.main().setSearchType(c.type);
    search::SearchExecute(ctx);
    benchmark::DoNotOptimize(session.catalog().results().rows().data());
}

// The floor for BM_Startup: the same two files, read without building any tables from them.
void BM_Floor_PlainPassBothFiles(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainPass("index\\Dict.txt") + plainPass("index\\Rub.txt"));
}

// The returned session is a temporary that dies at the end of the statement, so each timing covers
// releasing the library as well as loading it.
void BM_Startup(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadSession());
}

// The benchmark argument runs from 1 to 3 and is the number of letters typed, so argument 2 picks
// index 1. The desktop bench types the same three texts, which keeps its figures comparable.
const char *const kPrefixes[] = {"Б", "БО", "БОР"};

// The floor for BM_PrefixLookup: every line is compared with the prefix, making no use of the
// order of the list.
void BM_Floor_LinearScan(benchmark::State &state)
{
    const std::string text = data::Utf8ToCp1251(kPrefixes[state.range(0) - 1]).value();
    const data::DictList &dict = shared().dict();
    for (auto _ : state) {
        std::int32_t found = 0;
        for (std::int32_t i = 0; i < dict.LineCount(); ++i)
            found += dict.line(i).starts_with(text) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

// The query is set once outside the loop, so an iteration is the lookup alone. The desktop bench
// times the same Edit1Change as its core figure.
void BM_PrefixLookup(benchmark::State &state)
{
    model::Session &session = shared();
    NoBoxes boxes;
    search::SearchContext ctx(session, boxes);
    session.main().setQueryText(data::Utf8ToCp1251(kPrefixes[state.range(0) - 1]).value());
    for (auto _ : state) {
        search::Edit1Change(ctx);
        benchmark::DoNotOptimize(session.words().count());
    }
}

// A search in a freshly loaded library, so that nothing of an earlier search helps it.
void BM_Search(benchmark::State &state, const std::string &name)
{
    const SearchCase &c = cases().at(name);
    for (auto _ : state) {
        state.PauseTiming();
        auto session = loadSession();
        state.ResumeTiming();
        runSearch(*session, c);
        state.PauseTiming();
        // Left to the end of the scope, the session would be destroyed after timing resumes, and
        // freeing a whole library would count as search time.
        session.reset();
        state.ResumeTiming();
    }
}

// One plain pass over the file the search reads, and the titles of the rows it lists
// sorted with the ICU collator.
void BM_Floor_Search(benchmark::State &state, const std::string &name)
{
    const SearchCase &c = cases().at(name);
    // An untimed run finds out which rows the case lists. Their titles are then converted to
    // UTF-16, the form ucol_strcoll compares.
    runSearch(shared(), c);
    std::vector<std::u16string> titles;
    for (const std::int32_t item : shared().catalog().results().rows())
        titles.push_back(data::Cp1251ToUtf16(shared().catalog().GetRubItem(item).Title));
    UErrorCode status = U_ZERO_ERROR;
    // The locale comes from the model's own collation, so that the floor sorts by the same
    // language's rules.
    UCollator *collator = ucol_open(model::Collation().localeName().c_str(), &status);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainPass(c.file));
        state.PauseTiming();
        // Each iteration needs a fresh unsorted copy, since a second sort of the same vector would
        // meet titles already in order. The copying is left out of the time.
        std::vector<std::u16string> sorted = titles;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end(), [&](const std::u16string &a, const std::u16string &b) {
            return ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                static_cast<int32_t>(b.size())) == UCOL_LESS;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["rows"] = static_cast<double>(titles.size());
    ucol_close(collator);
}

// An answer of a thousand documents or so on a library with pages (LEXARIUM_BENCH_PAGES, the
// 20,000 HTML pages' library), as `lexarium-cli search` makes it in a process of its own: the
// library opened, the words searched, and with `details` the sections and snippets of the
// first 50 rows (a screen of the result list).
void BM_AnswerOf1000(benchmark::State &state, bool details)
{
    const char *pages = std::getenv("LEXARIUM_BENCH_PAGES");
    // The skip comes before the timed loop, so a run without this library reports the case as
    // skipped and the other benchmarks go on.
    if (!pages) {
        state.SkipWithError("LEXARIUM_BENCH_PAGES names no library with pages");
        return;
    }
    const auto open = [pages] {
        auto session = std::make_unique<model::Session>(data::LibraryFolder(pages));
        session->LoadWordTable();
        session->LoadCatalog();
        return session;
    };
    // The commonest words short of every page, OR-ed until they list a thousand documents.
    std::string query;
    {
        // This session serves only to choose the query. It is gone at the end of the block, before
        // the first timed one is opened.
        const auto session = open();
        const data::DictList &dict = session->dict();
        std::vector<std::pair<std::size_t, std::string>> words;
        for (std::int32_t i = 0; i < dict.LineCount(); ++i) {
            const std::string_view line = dict.line(i);
            const auto items = static_cast<std::size_t>(std::count(line.begin(), line.end(), '|')) + 1;
            // Words listed in half the catalog or more are passed over: with 20,000 items, only
            // those with fewer than 10,000 are kept.
            if (items < static_cast<std::size_t>(session->catalog().RubCount()) / 2)
                words.emplace_back(items, std::string(data::DictList::NameOf(line)));
        }
        // Sorting through reverse iterators puts the largest counts first.
        std::sort(words.rbegin(), words.rend());
        std::size_t listed = 0;
        for (const auto &[items, word] : words) {
            if (listed >= 1000)
                break;
            query += (query.empty() ? "" : " | ") + word;
            // The counts are simply added, so a document holding two of the words is counted
            // twice. Counts of 700 and 600 stop the loop at 1300, while the answer may have fewer
            // rows; the rows counter reports the real number.
            listed += items;
        }
    }
    const SearchCase c{query, model::MainState::Scope::Text, model::MainState::Type::Logical, "index\\Dict.txt"};
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = open();
        state.ResumeTiming();
        runSearch(*session, c);
        if (details) {
            const search::RowDetails rowDetails(session->folder(), session->catalog().items(),
                                                publish::Publishing().snippet);
            // On as many threads as `lexarium-cli search --snippets` makes them.
            const std::vector<std::int32_t> &items = session->catalog().results().rows();
            const std::size_t shown = std::min<std::size_t>(50, items.size());
            // Each increment hands one row to one thread, so no row is done twice or missed. A
            // thread stops when its number reaches shown: with 50 rows and 4 threads, numbers 50
            // to 53 are taken and dropped.
            std::atomic<std::size_t> next{0};
            const auto work = [&] {
                for (std::size_t i = next++; i < shown; i = next++) {
                    benchmark::DoNotOptimize(rowDetails.SectionPath(items[i]));
                    benchmark::DoNotOptimize(rowDetails.SnippetOf(items[i], session->found()));
                }
            };
            std::vector<std::thread> helpers;
            // Counting starts at 1 because the calling thread works too. hardware_concurrency may
            // return 0, which max turns into 1, meaning no helpers.
            for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
                helpers.emplace_back(work);
            work();
            // The helpers hold references to rowDetails, items and next, so all must be joined
            // before this block ends.
            for (std::thread &helper : helpers)
                helper.join();
        }
        // Taken before the reset below, which destroys the rows.
        rows = session->catalog().results().rows().size();
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// A library path of many ".\\" parts, as a hostile catalog may name one.
void BM_ResolveDots(benchmark::State &state)
{
    std::string path;
    // An argument of 200000 puts 400,000 bytes of dot parts before the real file name.
    for (std::int64_t i = 0; i < state.range(0); ++i)
        path += ".\\";
    path += "index\\Rub.txt";
    const data::LibraryFolder folder(libraryFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize(folder.Resolve(path));
}

} // namespace

BENCHMARK_CAPTURE(BM_AnswerOf1000, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnswerOf1000, snippets50, true)->Unit(benchmark::kMillisecond);
// The second size is double the first, so the growth shows: work in proportion to the length
// doubles the time, quadratic work makes it four times as long.
BENCHMARK(BM_ResolveDots)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_PlainPassBothFiles)->Unit(benchmark::kMillisecond);
// The count is fixed because each iteration loads the whole library.
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor_LinearScan)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefixLookup)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

// The queries of the cases, for bench/run to ask lexarium-cli the same whole-process.
void writeQueries(const char *path)
{
    // Both arrays are indexed by the enum's number, so their order must follow that of Scope and
    // Type. A reordered enum would write wrong names without any error.
    static const char *const scopes[] = {"title", "section", "text"};
    static const char *const types[] = {"exact", "mask", "logical"};
    nlohmann::json out;
    // The queries go out as UTF-8 because dump throws on strings that are not valid UTF-8, as
    // CP1251 Cyrillic generally is not.
    for (const auto &[name, c] : cases())
        out[name] = {{"query", data::Cp1251ToUtf8(c.query)},
                     {"scope", scopes[static_cast<int>(c.scope)]},
                     {"type", types[static_cast<int>(c.type)]}};
    std::ofstream(path) << out.dump(2) << "\n";
}

int main(int argc, char **argv)
{
    // Writing the queries does not end the program; the benchmarks chosen on the command line
    // still run afterwards.
    if (const char *path = std::getenv("LEXARIUM_BENCH_QUERIES"))
        writeQueries(path);
    // The names are spelled out here instead of being read from cases(), which would load the
    // library even for a run that needs none of them. They must match its keys, or at() throws
    // when the benchmark runs.
    for (const char *name :
         {"ExactRare", "ExactCommon", "MaskOneLetter", "LogicalThreeCommon", "TitleFew", "TitleMost"}) {
        benchmark::RegisterBenchmark((std::string("BM_Search/") + name).c_str(), BM_Search, std::string(name))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(std::string(name) == "ExactRare" ? 50 : 3);
        benchmark::RegisterBenchmark((std::string("BM_Floor_Search/") + name).c_str(), BM_Floor_Search,
                                     std::string(name))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    // The search cases are registered by now, as they must be before the run starts, so a filter
    // given on the command line covers them too.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
