/*
 * Writes, reads and checks the facts lines and companion files that describe a catalog or a word
 * index. RubFacts and DictFacts each have a Format() and a Parse() that mirror each other: a head,
 * then named fields in one order. The companion files are made from a loaded table or list, or
 * gathered line by line by WordIndexFactsWriter while the names are at hand. The functions that
 * return problems work the other way: they compute the facts and files afresh and compare them
 * with those in the library. A companion file is tied to its facts by beginning with the same
 * facts line.
 */
#include "index_files.h"

#include "dict_list.h"
#include "error.h"
#include "file_bytes.h"
#include "library_folder.h"
#include "rub_table.h"

#include <algorithm>

namespace lexarium::data {

namespace {

// A facts file is one short line, so a file beyond this size is refused instead of being read
// whole.
constexpr std::size_t kFactsLimit = 4096;
constexpr std::string_view kCatalogHead = "lexarium-rub-info 1";
constexpr std::string_view kWordIndexHead = "lexarium-dict-info 1";

// The whole of a file of the library; nothing when it cannot be read.
std::optional<std::string> wholeFile(const LibraryFolder &folder, std::string_view relative)
{
    const std::optional<std::string> path = folder.Resolve(relative);
    FileBytes bytes;
    int error = 0;
    if (!path || !bytes.read(*path, error))
        return std::nullopt;
    return std::string(bytes.view());
}

} // namespace

FactsFields::FactsFields(std::string_view text, std::string_view head)
{
    // The space is tested as well, so that a longer number does not pass for this one:
    // "lexarium-rub-info 12 size=9" starts with the catalog's head, but the next byte is "2" and
    // the text is refused.
    m_ok = text.starts_with(head) && text.size() > head.size() && text[head.size()] == ' ';
    if (m_ok)
        m_rest = text.substr(head.size() + 1);
}

// Numbers other than 0 and 1 clear m_ok just as a missing field does, and `value` is then left as
// it was.
bool FactsFields::takeFlag(std::string_view name, bool &value)
{
    int number = 0;
    if (!take(name, number) || number < 0 || number > 1)
        return m_ok = false;
    value = number == 1;
    return true;
}

// Shifting the value makes the bytes the same on every machine, whatever its own byte order:
// 0x01020304 is appended as 04 03 02 01.
void AppendOffset(std::string &out, std::uint32_t offset)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((offset >> (8 * i)) & 0xFF);
}

std::optional<std::string> ReadFactsFile(const LibraryFolder &folder, std::string_view relative)
{
    return ReadFactsFileAt(folder.Resolve(relative));
}

// A missing path is accepted and gives nothing, so the result of Resolve() can be handed on
// untested.
std::optional<std::string> ReadFactsFileAt(const std::optional<std::string> &path)
{
    FileBytes bytes;
    int error = 0;
    if (!path || !bytes.read(*path, error, kFactsLimit))
        return std::nullopt;
    return std::string(bytes.view());
}

std::string index_file::ShownPath(std::string_view file)
{
    std::string shown(file);
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

// The LF at the end belongs to the line: the checks below compare the start of a companion file
// with this whole text. For 100 bytes, time 5 and 3 plain lines it is "lexarium-rub-info 1
// size=100 modified=5 lines=3 plain=1" and the LF.
std::string RubFacts::Format() const
{
    return std::string(kCatalogHead) + " size=" + std::to_string(size) + " modified=" + std::to_string(modified) +
           " lines=" + std::to_string(lines) + " plain=" + (plain ? "1" : "0") + "\n";
}

std::optional<RubFacts> RubFacts::Parse(std::string_view text)
{
    FactsFields fields(text, kCatalogHead);
    RubFacts facts;
    // The fields are taken in the order in which Format() writes them; the first that fails ends
    // the chain, and complete() is asked last.
    if (!fields.take("size", facts.size) || !fields.take("modified", facts.modified) ||
        !fields.take("lines", facts.lines) || !fields.takeFlag("plain", facts.plain) || !fields.complete())
        return std::nullopt;
    // A file has no more lines than bytes.
    if (facts.lines < 0 || static_cast<std::uint64_t>(facts.lines) > facts.size || facts.size > FileBytes::kTableLimit)
        return std::nullopt;
    return facts;
}

std::optional<RubFacts> RubFacts::Of(const std::string &path)
{
    RubTable table;
    try {
        table.LoadRubFile(path);
    } catch (const Error &) {
        return std::nullopt;
    }
    return table.Facts();
}

// An empty result means that there is nothing to write: the catalog did not load, gave no facts or
// is not plain.
std::vector<std::pair<std::string, std::string>> CatalogFactsFiles(const std::string &path)
{
    RubTable table;
    try {
        table.LoadRubFile(path);
    } catch (const Error &) {
        return {};
    }
    const std::optional<RubFacts> facts = table.Facts();
    if (!facts || !facts->plain)
        return {};
    return CatalogFactsFiles(table, *facts);
}

std::vector<std::pair<std::string, std::string>> CatalogFactsFiles(const RubTable &table, const RubFacts &facts)
{
    std::vector<std::pair<std::string, std::string>> files{
        {std::string(index_file::NameOf(index_file::kCatalogFacts)), facts.Format()},
        {std::string(index_file::NameOf(index_file::kCatalogLineStarts)), table.FormatStarts(facts)}};
    // The links are optional: when the table gives none, the list holds just the facts and the
    // line starts.
    if (std::optional<std::string> links = table.FormatLinks(facts))
        files.emplace_back(index_file::NameOf(index_file::kCatalogLinks), std::move(*links));
    return files;
}

std::optional<RubFacts> ReadCatalogFacts(const LibraryFolder &folder)
{
    const std::optional<std::string> text = ReadFactsFile(folder, index_file::kCatalogFacts);
    return text ? RubFacts::Parse(*text) : std::nullopt;
}

std::string DictFacts::Format() const
{
    return std::string(kWordIndexHead) + " size=" + std::to_string(size) + " modified=" + std::to_string(modified) +
           " lines=" + std::to_string(lines) + " bisectable=" + (bisectable ? "1" : "0") +
           " yo=" + (hasYo ? "1" : "0") + " crlf=" + (crLfOnly ? "1" : "0") + "\n";
}

std::optional<DictFacts> DictFacts::Parse(std::string_view text)
{
    FactsFields fields(text, kWordIndexHead);
    DictFacts facts;
    if (!fields.take("size", facts.size) || !fields.take("modified", facts.modified) ||
        !fields.take("lines", facts.lines) || !fields.takeFlag("bisectable", facts.bisectable) ||
        !fields.takeFlag("yo", facts.hasYo) || !fields.takeFlag("crlf", facts.crLfOnly) || !fields.complete())
        return std::nullopt;
    // A file has no more lines than bytes: a count beyond that would only make the readers
    // of the word list walk rows that are not there.
    if (facts.lines < 0 || static_cast<std::uint64_t>(facts.lines) > facts.size || facts.size > FileBytes::kTableLimit)
        return std::nullopt;
    return facts;
}

// Unlike CatalogFactsFiles(), this catches no Error, so one thrown while loading reaches the
// caller.
std::vector<std::pair<std::string, std::string>> WordIndexFactsFiles(const std::string &path)
{
    DictList written;
    written.LoadFileByPass(path);
    const std::optional<DictFacts> facts = written.Facts();
    if (!facts || !facts->bisectable)
        return {};
    return {{std::string(index_file::NameOf(index_file::kWordIndexFacts)), facts->Format()},
            {std::string(index_file::NameOf(index_file::kWordIndexNames)), written.FormatNames(*facts)}};
}

// Must be called once for each line in the order of the index. Names and starts grow in step, so
// the four bytes at 4 * n in m_starts belong to the name numbered n, counted from 0.
void WordIndexFactsWriter::line(std::string_view name, std::uint32_t start)
{
    // Distinct names without "=": the lines sort as their "NAME=" beginnings do.
    m_current.assign(name);
    // The "=" matters when one name begins another: "AB" sorts before "AB C", but "AB=" sorts
    // after "AB C=", as a space is a smaller byte than "=". An index with "AB" first is therefore
    // not sorted.
    m_current += '=';
    if (m_lines > 0 && m_current < m_previous)
        m_sorted = false;
    // After the swap m_previous holds this line, ready for the next comparison, and m_current
    // holds old text that the next call overwrites.
    m_current.swap(m_previous); // both keep their room: no allocation a line
    // The kinds of all bytes of all names are joined by OR, so one byte is enough to set a bit for
    // the whole index.
    for (const char c : name)
        m_kinds |= NameByteKind(static_cast<unsigned char>(c));
    m_names += name;
    m_names += '\n';
    AppendOffset(m_starts, start);
    ++m_lines;
}

std::vector<std::pair<std::string, std::string>> WordIndexFactsWriter::finish(std::uint64_t size,
                                                                              std::int64_t modified) const
{
    DictFacts facts;
    facts.size = size;
    facts.modified = modified;
    facts.lines = m_lines;
    // Bit 1 rules out bisection and bit 2 records hasYo: kinds of 2 leave a sorted index
    // bisectable with hasYo set, while 3 makes finish() return nothing.
    facts.bisectable = m_sorted && (m_kinds & 1) == 0;
    facts.hasYo = (m_kinds & 2) != 0;
    // Line ends are not seen by line(), so the caller must have ended each line of the index with
    // CR LF.
    facts.crLfOnly = true;
    if (!facts.bisectable)
        return {};
    const std::string line = facts.Format();
    return {{std::string(index_file::NameOf(index_file::kWordIndexFacts)), line},
            {std::string(index_file::NameOf(index_file::kWordIndexNames)), line + m_names + m_starts}};
}

std::optional<DictFacts> ReadWordIndexFacts(const LibraryFolder &folder)
{
    const std::optional<std::string> text = ReadFactsFile(folder, index_file::kWordIndexFacts);
    return text ? DictFacts::Parse(*text) : std::nullopt;
}

std::vector<std::string> CatalogFactsProblems(const LibraryFolder &folder, const RubTable &catalog)
{
    const std::optional<RubFacts> told = ReadCatalogFacts(folder);
    const std::optional<RubFacts> found = catalog.Facts();
    // Facts that name another size or time describe another state of the catalog; they say nothing
    // about this one and are not reported.
    if (!told || !found || told->size != found->size || told->modified != found->modified)
        return {};
    if (told->lines != found->lines || told->plain != found->plain)
        return {"index\\Rub.info does not describe the catalog as it is: remove it, or build the library again"};
    // A file that does not begin with the told facts line is passed over, since it was made for
    // other facts.
    if (const auto starts = wholeFile(folder, index_file::kCatalogLineStarts);
        starts && starts->starts_with(told->Format()) && *starts != catalog.FormatStarts(*told))
        return {
            "index\\Rub.lines does not give where the catalog's lines start: remove it, or build the library again"};
    // Here two optionals are compared, so a links file is also a problem when the catalog yields
    // no links at all.
    if (const auto links = wholeFile(folder, index_file::kCatalogLinks);
        links && links->starts_with(told->Format()) && links != catalog.FormatLinks(*told))
        return {"index\\Rub.links does not give the catalog's tree: remove it, or build the library again"};
    return {};
}

std::vector<std::string> WordIndexFactsProblems(const LibraryFolder &folder)
{
    DictList dict;
    try {
        dict.LoadDictFile(folder, false);
    } catch (const Error &) {
        return {}; // the word index's own fault, not theirs
    }
    // When the load did not rely on the facts file, there is no claim to check.
    if (!dict.fromFacts())
        return {};
    // The reader trusts Dict.info while it names the file's size and time; a file changed in
    // place and given its old time back would be misread.
    const std::optional<DictFacts> told = dict.Facts();
    // The same object is loaded again, so `told` had to be copied out before this; from here on
    // `dict` holds what the pass found.
    dict.LoadFileByPass(folder.ResolveFile(index_file::kWordIndex));
    const std::optional<DictFacts> found = dict.Facts();
    if (!found || found->lines != told->lines || found->bisectable != told->bisectable || found->hasYo != told->hasYo)
        return {"index\\Dict.info does not describe the word index as it is: remove it, or build the library again"};
    // The expected text is made with the told facts line, so both sides begin alike and a
    // difference lies in the names or the starts.
    if (const auto names = wholeFile(folder, index_file::kWordIndexNames);
        names && names->starts_with(told->Format()) && *names != dict.FormatNames(*told))
        return {"index\\Dict.names does not list the words of the index as they are: remove it, or build the library "
                "again"};
    return {};
}

} // namespace lexarium::data
