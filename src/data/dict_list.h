#pragma once

#include "dict_names.h"
#include "index_files.h"
#include "line_table.h"
#include "once.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexarium::data {

class LibraryFolder;

// The lines of the table that start at byte offsets begin .. end - 1.
struct LineSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool operator==(const LineSpan &) const = default;
};

// The word table: lines WORD=n|n|…|n in file order.
class DictList final
{
public:
    DictList() = default;
    explicit DictList(LineTable lines) : m_table(std::move(lines)) { useTable(); }

    // Loads index\Dict.txt of the library; on failure the table stays empty and Error is thrown.
    // When index\Dict.info describes the file as it is, the table is not cut into lines
    // until a line is asked for by its number: the queries find their lines in the bytes.
    // `userCache`: a library without its own Dict.info may be read through what the user's
    // cache keeps of it (IndexCache); the checker reads the library as it is.
    void LoadDictFile(const LibraryFolder &folder, bool userCache = true);
    // The facts of a pass over the table, for Dict.info; nothing for a table not loaded
    // from a file.
    std::optional<DictFacts> Facts() const;
    // The text of index\Dict.names for this table, described by `facts` (cuts the lines);
    // the names are taken from `heads` where they hold them.
    std::string FormatNames(const DictFacts &facts, const LineHeads *heads = nullptr) const;
    // Loads a word index outside a library with a full pass (the builder, for Dict.info).
    void LoadFileByPass(const std::string &path);
    // Takes facts found out before, as a Dict.info that describes these bytes gives them:
    // from here on the table answers as LoadDictFile's does then.
    void AssumeFacts(const DictFacts &facts);
    // True when every CR of the text stands right before an LF (a pass over the text).
    bool crLfOnly() const;
    // True when the table took its facts from Dict.info rather than from a pass.
    bool fromFacts() const { return m_facts.has_value(); }
    // True when the lines have been cut, so that line numbers cost nothing.
    bool linesCut() const { return m_cut; }

    std::int32_t LineCount() const;
    // Both throw Error("List index out of bounds (N)") for a line number outside the table.
    std::string_view LineAt(std::int32_t n) const;
    std::string_view NameAt(std::int32_t n) const;
    std::int32_t FindName(std::string_view word) const;
    std::string_view ValueOf(std::string_view word) const;

    // Unchecked access for callers that have checked the line number themselves.
    std::string_view line(std::int32_t n) const
    {
        const LineTable &lines = table();
        return n < lines.count() ? lines.line(n) : std::string_view();
    }
    std::string_view name(std::int32_t n) const { return NameOf(line(n)); }
    static std::string_view NameOf(std::string_view line)
    {
        const std::size_t eq = line.find('=');
        return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
    }

    // The bytes after the name and its "=", or nothing for a line without "=".
    static std::string_view ValueOfLine(std::string_view line)
    {
        const std::size_t eq = line.find('=');
        return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
    }

    // Where a line this table gave starts in its bytes (as the files beside the index name
    // lines); nothing for text from elsewhere. Reads none of the table.
    std::optional<std::uint32_t> OffsetOf(std::string_view line) const
    {
        if (line.data() < m_text.data() || line.data() > m_text.data() + m_text.size())
            return std::nullopt;
        return static_cast<std::uint32_t>(line.data() - m_text.data());
    }
    // The lines by their place in the bytes, for queries that need no line numbers.
    LineSpan Everything() const { return {0, static_cast<std::uint32_t>(m_text.size())}; }
    // Before a pass over every line: the whole file is read in at once.
    void PrepareToReadAll() const { m_file.willReadAll(); }
    // The line that starts at byte `start` of a span, and where the next one starts.
    std::string_view LineFrom(std::uint32_t start) const;
    std::uint32_t NextLine(std::uint32_t start, std::string_view line) const;
    // Calls `take` with the number and the text of every line whose name contains
    // `fragment`, in table order, reading the names from index\Dict.names, until `take`
    // returns false. False when the library has no such list for this table or the list
    // turns out not to match it: the caller then reads the table itself.
    bool ForEachNameContaining(std::string_view fragment,
                               const std::function<bool(std::int32_t, std::string_view)> &take) const;
    // The first line whose name is `word` (ignoring letter case in a table that cannot be
    // bisected), as FindName finds it; nothing when there is none.
    std::optional<std::string_view> FindLine(std::string_view word) const;
    // The line numbers first .. first + count - 1 of the run of lines that begin with
    // `upperText`, found by bisection as the lookup always has (in any table).
    void PrefixLines(std::string_view upperText, std::int32_t &first, std::int32_t &count) const;
    // The same run as a span of bytes.
    LineSpan PrefixSpan(std::string_view upperText) const;
    // Where line n starts, for n = 0 .. LineCount(); LineCount() gives the end of the text.
    std::uint32_t StartOf(std::int32_t n) const;
    // The number of the first line that starts at or after byte `offset` (cuts the lines).
    std::int32_t LineNumberAt(std::uint32_t offset) const;

    // The number of the line that index\Dict.names says starts at byte `offset` (the end of
    // the text: LineCount()), found by bisecting the list's starts: rows of a long span are
    // then found without reading the lines before them. Nothing without such a list, or
    // when it names no line there.
    std::optional<std::int32_t> NamedLineAt(std::uint32_t offset) const;
    // Where that list says line n starts; the end of the text from the last line on.
    std::uint32_t NamedStart(std::int32_t n) const { return namedStart(n); }
    // The name of the line that starts at byte `start`, read up to its "=" only: a common
    // word's long value is not read through.
    std::string_view NameFrom(std::uint32_t start) const;

    // True when the lines are in ascending byte order, which the prefix lookup relies on.
    bool isSorted() const { return m_sorted; }
    // True when the table is sorted and every name is stored upper-cased, so that a name
    // can be found by bisection with the same result as a scan from line 0.
    bool canBisectNames() const { return m_bisectable; }
    // True when a name of the table holds Ё or ё. Tables without them (every library that
    // `build` makes files Ё as Е) are searched with a typed Ё read as Е.
    bool hasYo() const { return m_hasYo; }
    // The text a search looks up for what was typed: `typed`, with Ё read as Е unless the
    // table holds Ё words.
    std::string SearchText(std::string_view typed) const;

private:
    void useTable();
    bool bisectsBytes() const { return m_facts && m_facts->bisectable && !m_cut; }
    void analyze(const LineHeads *heads = nullptr);
    // Line n's name, from its head where it holds it.
    std::string_view nameOf(std::int32_t n, const LineHeads *heads) const;
    // line(a) < line(b), from their heads where they decide it.
    bool lineBelow(std::int32_t a, std::int32_t b, const LineHeads *heads) const;
    const LineTable &table() const;
    std::int32_t findNameByScan(std::string_view word) const;
    std::int32_t findNameByBisection(std::string_view word) const;
    std::int32_t firstLineNotBelow(std::string_view key) const;
    // The first line at or after `from` not below `key` (or, with `prefix`, not beginning
    // with it), in a table that can be bisected: a bisection over the bytes.
    std::uint32_t lowerBound(std::uint32_t from, std::string_view key, bool prefix) const;
    std::uint32_t lineStartAt(std::uint32_t lo, std::uint32_t pos) const;
    // As lowerBound, by the line starts of index\Dict.names: a probe reads a name, never a
    // long value to find where its line begins or ends. Nothing without the list.
    // The number of the line found, from line `from` on.
    std::optional<std::int32_t> lowerBoundByNames(std::int32_t from, std::string_view key, bool prefix) const;
    std::uint32_t namedStart(std::int32_t n) const;
    bool loadNames() const;

    FileBytes m_file;
    std::string_view m_text; // up to the NUL that ends it
    // The lines are cut once, by the first thread that asks for a line by its number.
    mutable LineTable m_table;
    mutable SharedFlag m_cut{true}; // m_table holds the lines of m_text
    Once m_cutting;
    std::optional<DictFacts> m_facts;       // the facts the reader took from Dict.info
    std::optional<std::string> m_namesPath; // index\Dict.names, read when first needed
    mutable DictNames m_names;
    Once m_namesLoading;
    bool m_fromFile = false;
    bool m_sorted = true;
    bool m_bisectable = true;
    bool m_hasYo = false;
};

} // namespace lexarium::data
