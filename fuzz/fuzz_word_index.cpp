// The word index loader with the three queries: any bytes as the word index, any query.
// Input: the query, a NUL, the bytes of index\Dict.txt. An index that can be bisected is
// searched again through the Dict.info and Dict.names `build` would write beside it, and
// must answer alike.

#include "fuzz_support.h"

#include "data/dict_list.h"
#include "data/error.h"
#include "model/session.h"
#include "search/search_command.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace lexarium;

namespace {

const fuzz::ScratchLibrary &library() { return fuzz::catalogLibrary(); }

struct Answer {
    std::vector<std::string> words;
    std::vector<std::int32_t> rows;
    std::string status;
    std::string error;
    bool operator==(const Answer &) const = default;
};

std::vector<Answer> answers(std::string_view query)
{
    model::Session session{data::LibraryFolder(library().path())};
    try {
        session.LoadCatalog();
        session.LoadWordTable();
    } catch (const data::Error &) {
    }
    fuzz::QuietBoxes boxes;
    search::SearchContext ctx(session, boxes);
    std::vector<Answer> out;
    for (auto *query_type : {&search::ExactQuery, &search::MaskQuery, &search::LogicalQuery}) {
        session.catalog().ClearResults();
        Answer answer;
        try {
            query_type(ctx, query);
        } catch (const data::Error &error) {
            answer.error = error.message();
        }
        // Only documents of the catalog are ever listed.
        for (const std::int32_t item : session.catalog().results().rows())
            fuzz::require(session.catalog().items().IsDocumentItem(item));
        for (std::int32_t i = 0; i < session.words().count(); ++i)
            answer.words.emplace_back(session.words().at(i));
        answer.rows = session.catalog().results().rows();
        answer.status = session.catalog().statusText();
        out.push_back(std::move(answer));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [query, dict] = fuzz::cutAtNul(data, size);
    for (const char *file : {"index/Dict.info", "index/Dict.names"})
        std::filesystem::remove(library().path() + "/" + file);
    library().write("index/Dict.txt", dict);
    const std::vector<Answer> plain = answers(query);
    std::vector<std::pair<std::string, std::string>> files;
    try {
        files = data::WordIndexFactsFiles(library().path() + "/index/Dict.txt");
    } catch (const data::Error &) {
    }
    if (files.empty())
        return 0;
    for (const auto &[name, text] : files)
        library().write("index/" + name, text);
    fuzz::require(answers(query) == plain);
    return 0;
}
