#pragma once

#include "file_bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The files `build` writes beside the word index with something for each of its lines (how
// often each item holds the word; where in each page it stands): pairs of four-byte numbers,
// a line's byte offset in Dict.txt and where its part of a blob starts, in ascending order,
// and the blob of unsigned LEB128 numbers. Named, as the facts files are, by the word index's
// size and modification time.
namespace lexarium::data {

class LibraryFolder;

void AppendNumber(std::string &out, std::uint32_t value);
// The unsigned LEB128 number at `at`, moving past it; false when the bytes end first or the
// number takes more than five bytes.
bool ReadNumber(std::string_view bytes, std::size_t &at, std::uint32_t &value);

// The size and modification time (nanoseconds since 1970) of the library's word index.
std::optional<std::pair<std::uint64_t, std::int64_t>> WordIndexIdentity(const LibraryFolder &folder);
// A file of the index folder, mapped; nothing when it is missing or not a regular file inside
// the library.
std::optional<FileBytes> MapIndexFile(const LibraryFolder &folder, std::string_view file);
// index_file::ShownPath, for the templates below.
std::string ShownIndexPath(std::string_view file);

// Why a line-blob file is not used when it names a word index other than the library's:
// no problem of the library's, only a file left from an earlier build.
inline constexpr std::string_view kNamesAnotherIndex = "it names another word index";

class FactsFields;

// The first line of a line-blob file, "HEAD size=S modified=M lines=L …", the fields after
// `lines` taken by `more`, and the bytes after the line. Nothing, with why, unless the line
// reads whole and names the word index of `dictSize` bytes modified at `dictModified`.
struct LineBlobHead {
    std::uint64_t lines = 0;
    std::string_view rest;
};
std::optional<LineBlobHead> ReadLineBlobHead(std::string_view text, std::string_view head, std::uint64_t dictSize,
                                             std::int64_t dictModified, const std::function<bool(FactsFields &)> &more,
                                             std::string *why);

// Reads the library's file `file` with `read(bytes, dictSize, dictModified, why, whole)`
// (a FromBytes) when there is one and a word index beside it: a search's open.
template <typename Read>
auto OpenLineBlobFile(const LibraryFolder &folder, std::string_view file, Read read)
    -> decltype(read(FileBytes(), 0, 0, nullptr, false))
{
    const auto identity = WordIndexIdentity(folder);
    auto bytes = MapIndexFile(folder, file);
    if (!identity || !bytes)
        return std::nullopt;
    return read(std::move(*bytes), identity->first, identity->second, nullptr, false);
}

// The same read whole, as the checker does: why the file cannot be used, one line, or none.
template <typename Read>
std::vector<std::string> LineBlobFileProblems(const LibraryFolder &folder, std::string_view file, Read read)
{
    const auto identity = WordIndexIdentity(folder);
    auto bytes = MapIndexFile(folder, file);
    if (!identity || !bytes)
        return {};
    std::string why;
    if (read(std::move(*bytes), identity->first, identity->second, &why, true) || why == kNamesAnotherIndex)
        return {};
    return {ShownIndexPath(file) + " cannot be used: " + why + ": remove it, or build the library again"};
}

// The pairs and the blob, written line by line as the word index is.
class LineBlobWriter final
{
public:
    LineBlobWriter() = default;
    // A writer that hands the blob's bytes to `spill` in pieces of a few megabytes as it grows
    // (a large library's build keeps them on disk); rest() then gives the bytes after them.
    explicit LineBlobWriter(std::function<void(std::string_view)> spill) : m_spill(std::move(spill)) {}

    // A line of the word index starts at `dictOffset`; its part of the blob follows.
    void line(std::uint32_t dictOffset);
    void number(std::uint32_t value);
    void bytes(std::string_view bytes);

    std::uint32_t lines() const { return m_lines; }
    std::uint64_t blobSize() const { return m_spilled + m_blob.size(); }
    // The pairs can address a blob of at most 4 GB.
    bool fits() const { return m_fits; }
    const std::string &pairs() const { return m_pairs; }
    std::string_view rest() const { return m_blob; }

private:
    void grown();

    std::function<void(std::string_view)> m_spill;
    std::string m_pairs;
    std::string m_blob;
    std::uint64_t m_spilled = 0; // blob bytes handed to m_spill
    std::uint32_t m_lines = 0;
    bool m_fits = true;
};

// The pairs and the blob as read: each line's part found by bisection and checked as it is read.
class LineBlobs final
{
public:
    LineBlobs() = default;
    // `pairs` holds `lines` pairs.
    LineBlobs(std::string_view pairs, std::uint32_t lines, std::string_view blob)
        : m_pairs(pairs), m_blob(blob), m_lines(lines)
    {
    }

    // The part of the blob of the line at `dictOffset`; nothing for a line the file does not
    // know or whose part lies outside the blob. `file` holds the pairs: the bisection reads
    // them from it a few bytes at a time (FileBytes::peek).
    std::optional<std::string_view> lineAt(const FileBytes &file, std::uint32_t dictOffset) const;
    // Every line in ascending order and inside a word index of `dictSize` bytes, every part
    // inside the blob: what the checker reads.
    bool inOrder(std::uint64_t dictSize) const;

private:
    std::string_view m_pairs;
    std::string_view m_blob;
    std::uint32_t m_lines = 0;
};

} // namespace lexarium::data
