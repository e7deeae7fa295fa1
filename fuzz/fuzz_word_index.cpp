// The word index loader with the three queries: any bytes as the word index, any query.
// Input: the query, a NUL, the bytes of index\Dict.txt.

#include "fuzz_support.h"

#include "data/error.h"
#include "model/session.h"
#include "search/search_command.h"

using namespace lexarium;

namespace {

const fuzz::ScratchLibrary &library() { return fuzz::catalogLibrary(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [query, dict] = fuzz::cutAtNul(data, size);
    library().write("index/Dict.txt", dict);
    model::Session session{data::LibraryFolder(library().path())};
    try {
        session.LoadCatalog();
        session.LoadWordTable();
    } catch (const data::Error &) {
    }
    fuzz::QuietBoxes boxes;
    search::SearchContext ctx(session, boxes);
    for (auto *query_type : {&search::ExactQuery, &search::MaskQuery, &search::LogicalQuery}) {
        session.catalog().ClearResults();
        try {
            query_type(ctx, query);
        } catch (const data::Error &) {
        }
        // Only documents of the catalog are ever listed.
        for (const std::int32_t item : session.catalog().results().rows())
            fuzz::require(session.catalog().items().IsDocumentItem(item));
    }
    return 0;
}
