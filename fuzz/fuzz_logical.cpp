// The logical query reader over a fixed word index: any query text, also through the
// other two types.

#include "fuzz_support.h"

#include "data/error.h"
#include "model/session.h"
#include "search/search_command.h"

using namespace lexarium;

namespace {

// The lines are uneven on purpose: B lists its numbers out of order, C holds a non-number, D is
// empty, E has a negative number, and the last name sorts by bytes before the one above it.
const fuzz::ScratchLibrary &library()
{
    return fuzz::catalogLibrary("A=1|3\r\nAB=1\r\nB=3|4|2\r\nC=4|x\r\nD=\r\nE=99|-1\r\nSUD=1|3|4\r\n"
                                "\xd1\xd3\xc4=1|4\r\n\xcd\xc0\xcb\xce\xc3=3\r\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static model::Session session{data::LibraryFolder(library().path())};
    // Runs on the first input only; a load error is not caught here, so it cannot pass for a
    // refused query.
    static const bool loaded = [] {
        session.LoadCatalog();
        session.LoadWordTable();
        return true;
    }();
    fuzz::require(loaded);
    const std::string_view query(reinterpret_cast<const char *>(data), size);
    fuzz::QuietBoxes boxes;
    search::SearchContext ctx(session, boxes);
    // The session outlives each input, so rows left by the previous query would otherwise be
    // checked as this one's.
    session.catalog().ClearResults();
    try {
        search::LogicalQuery(ctx, query);
    } catch (const data::Error &) {
    }
    for (const std::int32_t item : session.catalog().results().rows())
        fuzz::require(session.catalog().items().IsDocumentItem(item));
    return 0;
}
