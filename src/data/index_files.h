#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The files of a library's index folder: the catalog and the word index, and the files
// `build` writes beside them with their facts (what a pass over each would find out, named
// by the file's size and modification time), so that the reader skips the pass while the
// file stays as written. Their names, formats, writing, reading and checking live here; a
// library without them is read with the pass.
namespace lexarium::data {

class LibraryFolder;
class RubTable;

// The files by their paths in the library folder, as the catalog writes paths.
namespace index_file {
inline constexpr std::string_view kCatalog = "index\\Rub.txt";
inline constexpr std::string_view kCatalogFacts = "index\\Rub.info";
inline constexpr std::string_view kCatalogLineStarts = "index\\Rub.lines";
inline constexpr std::string_view kCatalogTitleOrder = "index\\Rub.order";
inline constexpr std::string_view kCatalogLinks = "index\\Rub.links";
inline constexpr std::string_view kWordIndex = "index\\Dict.txt";
inline constexpr std::string_view kWordIndexFacts = "index\\Dict.info";
inline constexpr std::string_view kWordIndexNames = "index\\Dict.names";
inline constexpr std::string_view kWordFrequencies = "index\\Dict.freq";
inline constexpr std::string_view kWordPositions = "index\\Dict.pos";
// The name in the index folder ("Rub.info").
constexpr std::string_view NameOf(std::string_view file) { return file.substr(file.find('\\') + 1); }
// The path with "/" between the folders, as a user reads it.
std::string ShownPath(std::string_view file);
} // namespace index_file

// The fields of a facts line: the one line `build` writes beside a library file to say what a
// pass over the file would find out, "HEAD name=number name=number ...", the file named by its size and
// modification time. The fields are read in the order they are written.
class FactsFields final
{
public:
    // Nothing can be taken unless `text` begins with `head` and a blank.
    FactsFields(std::string_view text, std::string_view head);

    // Reads the number after "name=" and moves past it and one blank.
    template <typename T> bool take(std::string_view name, T &value)
    {
        if (!m_ok || !m_rest.starts_with(name) || m_rest.size() <= name.size() || m_rest[name.size()] != '=')
            return m_ok = false;
        m_rest.remove_prefix(name.size() + 1);
        const auto [end, error] = std::from_chars(m_rest.data(), m_rest.data() + m_rest.size(), value);
        if (error != std::errc() || end == m_rest.data())
            return m_ok = false;
        m_rest.remove_prefix(static_cast<std::size_t>(end - m_rest.data()));
        if (!m_rest.empty() && m_rest.front() == ' ')
            m_rest.remove_prefix(1);
        return true;
    }
    // A field that is 0 or 1.
    bool takeFlag(std::string_view name, bool &value);
    // True when every field was taken and only the line's end is left.
    bool complete() const { return m_ok && (m_rest == "\n" || m_rest == "\r\n"); }

private:
    std::string_view m_rest;
    bool m_ok = true;
};

// Byte offsets as the files beside a facts line hold them: four bytes each, least significant first.
void AppendOffset(std::string &out, std::uint32_t offset);
inline std::uint32_t OffsetAt(const char *bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The text of a factsLine file of the library (index\Dict.info, index\Rub.info): nothing when it
// is missing, not a regular file inside the library, or larger than any factsLine.
std::optional<std::string> ReadFactsFile(const LibraryFolder &folder, std::string_view relative);
// The same for a facts file at `path` (one the user's cache keeps); nothing without a path.
std::optional<std::string> ReadFactsFileAt(const std::optional<std::string> &path);

// What a full read of a catalog file finds out, written beside it by `build` (the file
// index\Rub.info), named by the file's size and modification time.
struct RubFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970
    std::int32_t lines = 0;
    // Every line reads as an item (no CR but the one before an LF, no Ctrl-Z) and
    // the items stand in tree order: each one's parent is the item before it or one of
    // that item's ancestors.
    bool plain = false;

    bool operator==(const RubFacts &) const = default;
    std::string Format() const;
    // Nothing unless `text` is the facts line of this version, whole and well-formed.
    static std::optional<RubFacts> Parse(std::string_view text);
    // The facts of the catalog file at `path`, read in full; nothing when it cannot be read.
    static std::optional<RubFacts> Of(const std::string &path);
};

// The files `build` writes beside a catalog file so that the reader can skip reading it in
// full, by name (in the index folder) and text: Rub.info, Rub.lines and Rub.links, or none
// when the file is not plain.
std::vector<std::pair<std::string, std::string>> CatalogFactsFiles(const std::string &path);
// The same for a plain catalog read in full, which `facts` describe.
std::vector<std::pair<std::string, std::string>> CatalogFactsFiles(const RubTable &table, const RubFacts &facts);
// The facts index\\Rub.info gives, when it reads.
std::optional<RubFacts> ReadCatalogFacts(const LibraryFolder &folder);

// What a pass over a word index finds out, written beside the index by `build` (the file
// index\Dict.info) so that the reader can skip the pass while the index stays as written:
// the file is named by its size and modification time.
struct DictFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970
    std::int32_t lines = 0;
    bool bisectable = false; // sorted, every name upper-case, no NUL in the text
    bool hasYo = false;
    bool crLfOnly = false; // every CR stands right before an LF: a line ends where an LF is

    bool operator==(const DictFacts &) const = default;
    std::string Format() const;
    // Nothing unless `text` is the facts line of this version, whole and well-formed.
    static std::optional<DictFacts> Parse(std::string_view text);
};

// The files `build` writes beside a word index so that the reader can skip the pass over
// it, by name (in the index folder) and text: Dict.info and Dict.names, or none when the
// index cannot be bisected.
std::vector<std::pair<std::string, std::string>> WordIndexFactsFiles(const std::string &path);
// The same files, made as the index is written line by line by a writer whose lines are
// well formed (distinct names, CR LF line ends, no NUL): no pass over the file after it,
// which for a large library would be a second reading of gigabytes.
class WordIndexFactsWriter final
{
public:
    // The index's next line, named `name`, starts at byte `start`.
    void line(std::string_view name, std::uint32_t start);
    // The files for the index written, `size` bytes modified at `modified`.
    std::vector<std::pair<std::string, std::string>> finish(std::uint64_t size, std::int64_t modified) const;

private:
    std::string m_names;
    std::string m_starts;
    std::string m_previous; // the last name and "="
    std::string m_current;
    std::int32_t m_lines = 0;
    bool m_sorted = true;
    unsigned m_kinds = 0; // NameByteKind of every byte of the names, together
};
// The facts index\\Dict.info gives, when it reads.
std::optional<DictFacts> ReadWordIndexFacts(const LibraryFolder &folder);

// What is wrong with the files beside the catalog of `folder` where the reader would
// trust them (where Rub.info names the catalog's size and time), one line each; `catalog`
// is the catalog read in full. Rub.order is the title order's to check.
std::vector<std::string> CatalogFactsProblems(const LibraryFolder &folder, const RubTable &catalog);
// The same for the files beside the word index, read in full here.
std::vector<std::string> WordIndexFactsProblems(const LibraryFolder &folder);

} // namespace lexarium::data
