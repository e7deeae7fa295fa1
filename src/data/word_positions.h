#pragma once

#include "file_bytes.h"
#include "line_blobs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {

class LibraryFolder;

// index\Dict.pos, written by `build` beside the word index for phrases: where each word
// stands in each of its documents. A place is the number of the run of word characters in
// the text a reader sees, counted from 0; where a paragraph, a cell or another block ends
// the count skips one, so that words of two blocks never stand side by side. What a reader
// does not see (the title, title attributes, keywords) has no places: a word found only
// there has none.
//
// A facts line "LEXARIUM-POS1 size=S modified=M lines=L blob=B" naming the word index as
// Dict.freq does, then the L pairs of the line blobs, then the blob: for each line, for each
// of its items in the line's order, the number of places and then the places, each as its
// distance from the one before (the first from 0).
class WordPositions final
{
public:
    // Writes the file as the word index is written, line by line.
    class Writer final
    {
    public:
        Writer() = default;
        explicit Writer(std::function<void(std::string_view)> spill) : m_blobs(std::move(spill)) {}

        void line(std::uint32_t dictOffset) { m_blobs.line(dictOffset); }
        // The places of the line's next item, as EncodePlaces gives them.
        void places(std::string_view encoded) { m_blobs.bytes(encoded); }
        // False when the places come to more than the pairs can address: no file is written.
        bool fits() const { return m_blobs.fits(); }
        // The file before the blob's bytes handed to the spill, and the bytes after.
        std::string head(std::uint64_t dictSize, std::int64_t dictModified) const;
        std::string_view rest() const { return m_blobs.rest(); }

    private:
        LineBlobWriter m_blobs;
    };

    // The places of one item, ascending, as the blob holds them.
    static void EncodePlaces(const std::vector<std::uint32_t> &places, std::string &out);

    // The places of a line, item after item in the line's order.
    class Line final
    {
    public:
        explicit Line(std::string_view bytes) : m_bytes(bytes) {}
        // The next item's places; false at the end of the line or for bytes that do not read.
        bool next(std::vector<std::uint32_t> &places);

    private:
        std::string_view m_bytes;
        std::size_t m_at = 0;
    };

    // The library's file, when it names its word index as it is now.
    static std::optional<WordPositions> Open(const LibraryFolder &folder);
    // Why the library's file cannot be used (one line each), for the checker; none for a
    // library without it or with a file that names another word index.
    static std::vector<std::string> Problems(const LibraryFolder &folder);
    // Nothing unless the bytes are a file for a word index of `dictSize` bytes modified at
    // `dictModified`; `whole` also checks every line's place, as the checker does.
    static std::optional<WordPositions> FromBytes(FileBytes bytes, std::uint64_t dictSize, std::int64_t dictModified,
                                                  std::string *why = nullptr, bool whole = false);

    // The places of the line of the word index at byte `dictOffset`; nothing for a line the
    // file does not know.
    std::optional<Line> LineAt(std::uint32_t dictOffset) const;

private:
    WordPositions() = default;

    FileBytes m_file;
    LineBlobs m_blobs;
};

} // namespace lexarium::data
