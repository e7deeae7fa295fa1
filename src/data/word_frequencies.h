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

// index\Dict.freq, written by `build` beside the word index for ranking: how often each word
// stands in each of its documents, and each document's length in words. Named, as the facts
// files are, by the word index's size and modification time; a file that does not name the
// index as it is, or does not read whole, is not used.
//
// A facts line "LEXARIUM-FREQ1 size=S modified=M lines=L items=I blob=B documents=D words=W"
// (D documents of W words in all), then, four bytes
// each (least significant first): L pairs (the byte offset of a line in Dict.txt, where its
// frequencies start in the blob) in ascending order of offset; I document lengths by item
// number; then the blob of B bytes: each line's frequencies in the order of its items, as
// unsigned LEB128 numbers.
class WordFrequencies final
{
public:
    // Writes the file as the word index is written, line by line.
    class Writer final
    {
    public:
        Writer() = default;
        // A writer that hands the blob's bytes to `spill` in pieces of a few megabytes as it
        // grows (a large library's build keeps them on disk); head() then gives the file
        // before them and rest() the bytes after.
        explicit Writer(std::function<void(std::string_view)> spill) : m_blobs(std::move(spill)) {}

        // A line of the word index starts at `dictOffset`; its frequencies follow.
        void line(std::uint32_t dictOffset) { m_blobs.line(dictOffset); }
        void frequency(std::uint32_t count) { m_blobs.number(count); }
        // The file's text for a word index of `dictSize` bytes modified at `dictModified`.
        std::string finish(std::uint64_t dictSize, std::int64_t dictModified,
                           const std::vector<std::uint32_t> &lengths) const
        {
            return head(dictSize, dictModified, lengths) + std::string(rest());
        }
        // The same in parts: the first line, the pairs and the lengths; the blob's last bytes.
        std::string head(std::uint64_t dictSize, std::int64_t dictModified,
                         const std::vector<std::uint32_t> &lengths) const;
        std::string_view rest() const { return m_blobs.rest(); }

    private:
        LineBlobWriter m_blobs;
    };

    // The library's file, when it names its word index as it is now.
    static std::optional<WordFrequencies> Open(const LibraryFolder &folder);
    // Why the library's file cannot be used (one line each), for the checker; none for a
    // library without it or with a file that names another word index (then it is not used).
    static std::vector<std::string> Problems(const LibraryFolder &folder);

    // The frequencies of the line of the word index at byte `dictOffset`, in the order of its
    // items, at most `count`; false for a line the file does not know.
    bool Frequencies(std::uint32_t dictOffset, std::size_t count, std::vector<std::uint32_t> &out) const;
    // A document's length in words, 0 for an item the file does not know.
    std::uint32_t Length(std::int32_t item) const;
    double AverageLength() const { return m_average; }
    std::uint32_t Documents() const { return m_documents; }

    // Reads a file's bytes; nothing unless they are a file for a word index of `dictSize` bytes
    // modified at `dictModified`, its parts of the lengths its first line gives. `whole` also
    // reads every line and length, as the checker does; a search reads only what it looks up,
    // each part checked as it is read (the fuzz target's entry).
    static std::optional<WordFrequencies> FromBytes(FileBytes bytes, std::uint64_t dictSize, std::int64_t dictModified,
                                                    std::string *why = nullptr, bool whole = false);

private:
    WordFrequencies() = default;

    FileBytes m_file;
    LineBlobs m_blobs;
    std::string_view m_lengths;
    std::uint32_t m_items = 0;
    std::uint32_t m_documents = 0;
    double m_average = 0;
};

} // namespace lexarium::data
