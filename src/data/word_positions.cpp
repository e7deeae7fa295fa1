/*
 * Writes and reads the file that says where each word stands in its documents. EncodePlaces turns
 * one item's places into a count and a run of distances, and Line::next undoes it, so the two must
 * change together. FromBytes checks the facts line and sizes and keeps views into the bytes;
 * LineAt then finds one line, and its items are decoded one by one as next() is called.
 */
#include "word_positions.h"

#include "index_files.h"

namespace lexarium::data {

namespace {

constexpr std::string_view kHead = "LEXARIUM-POS1";

} // namespace

// Call it once all places are written, as the line count, blob size and pairs come from the
// writer's present state.
std::string WordPositions::Writer::head(std::uint64_t dictSize, std::int64_t dictModified) const
{
    return std::string(kHead) + " size=" + std::to_string(dictSize) + " modified=" + std::to_string(dictModified) +
           " lines=" + std::to_string(m_blobs.lines()) + " blob=" + std::to_string(m_blobs.blobSize()) + "\n" +
           m_blobs.pairs();
}

void WordPositions::EncodePlaces(const std::vector<std::uint32_t> &places, std::string &out)
{
    // Appends to `out` without clearing it. An item with no places still writes its 0, which keeps
    // the later items of the line in step.
    AppendNumber(out, static_cast<std::uint32_t>(places.size()));
    std::uint32_t previous = 0;
    for (const std::uint32_t place : places) {
        // Places 3, 7, 8 are written as 3, 3, 4, 1: the count, then the distances. They must
        // ascend: 5 after 7 would wrap to 0xFFFFFFFE, and next() would refuse the sum.
        AppendNumber(out, place - previous);
        previous = place;
    }
}

// Items carry no number of their own, so call this once for each item of the line, in order. After
// a false, `places` may hold part of an item and the cursor is not set back, so stop there.
bool WordPositions::Line::next(std::vector<std::uint32_t> &places)
{
    places.clear();
    std::uint32_t count = 0;
    // Each place takes a byte at least: a count larger than the bytes left does not read.
    if (!ReadNumber(m_bytes, m_at, count) || count > m_bytes.size() - m_at)
        return false;
    // Summed in 64 bits so that a step past the 32-bit range is seen instead of wrapping to a
    // small place.
    std::uint64_t place = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t step = 0;
        if (!ReadNumber(m_bytes, m_at, step))
            return false;
        place += step;
        if (place > 0xFFFFFFFFu)
            return false;
        places.push_back(static_cast<std::uint32_t>(place));
    }
    return true;
}

std::optional<WordPositions> WordPositions::FromBytes(FileBytes bytes, std::uint64_t dictSize,
                                                      std::int64_t dictModified, std::string *why, bool whole)
{
    const auto fail = [why](std::string_view reason) -> std::optional<WordPositions> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    std::uint64_t blob = 0;
    const auto head = ReadLineBlobHead(
        bytes.view(), kHead, dictSize, dictModified, [&](FactsFields &fields) { return fields.take("blob", blob); },
        why);
    if (!head)
        return std::nullopt;
    const std::uint64_t lines = head->lines;
    const std::string_view rest = head->rest;
    // The division comes first so that lines * 8 cannot overflow for a huge count in the facts
    // line.
    if (lines > rest.size() / 8 || rest.size() != lines * 8 + blob)
        return fail("its length is not what its first line says");
    WordPositions file;
    file.m_blobs = LineBlobs(rest.substr(0, lines * 8), static_cast<std::uint32_t>(lines), rest.substr(lines * 8));
    // Without `whole` the order of the pairs is left unchecked, which spares a search from reading
    // them all.
    if (whole && !file.m_blobs.inOrder(dictSize))
        return fail("its lines are out of order or out of range");
    // The blobs are views into these bytes, so the object takes them over and keeps them as long
    // as itself.
    file.m_file = std::move(bytes);
    return file;
}

std::optional<WordPositions> WordPositions::Open(const LibraryFolder &folder)
{
    return OpenLineBlobFile(folder, index_file::kWordPositions, FromBytes);
}

std::vector<std::string> WordPositions::Problems(const LibraryFolder &folder)
{
    return LineBlobFileProblems(folder, index_file::kWordPositions, FromBytes);
}

std::optional<WordPositions::Line> WordPositions::LineAt(std::uint32_t dictOffset) const
{
    const auto bytes = m_blobs.lineAt(m_file, dictOffset);
    if (!bytes)
        return std::nullopt;
    // Each call gives a new Line that starts at the first item. It holds a view, not a copy, so it
    // must not be used after the bytes are gone.
    return Line(*bytes);
}

} // namespace lexarium::data
