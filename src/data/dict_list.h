#pragma once

#include "line_table.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lexarium::data {

class LibraryFolder;

// The word table: lines WORD=n|n|…|n in file order.
class DictList final
{
public:
    DictList() = default;
    explicit DictList(LineTable lines) : m_lines(std::move(lines)) { analyze(); }

    // Loads index\Dict.txt of the library; on failure the table stays empty and Error is thrown.
    void LoadDictFile(const LibraryFolder &folder);

    std::int32_t LineCount() const { return m_lines.count(); }
    // Both throw Error("List index out of bounds (N)") for a line number outside the table.
    std::string_view LineAt(std::int32_t n) const;
    std::string_view NameAt(std::int32_t n) const;
    std::int32_t FindName(std::string_view word) const;
    std::string_view ValueOf(std::string_view word) const;

    // Unchecked access for callers that have checked the line number themselves.
    std::string_view line(std::int32_t n) const { return m_lines.line(n); }
    std::string_view name(std::int32_t n) const
    {
        const std::int64_t length = m_lines.nameLength(n);
        return length < 0 ? std::string_view() : m_lines.line(n).substr(0, static_cast<std::size_t>(length));
    }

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
    void analyze();
    std::int32_t findNameByScan(std::string_view word) const;
    std::int32_t findNameByBisection(std::string_view word) const;

    LineTable m_lines;
    bool m_sorted = true;
    bool m_bisectable = true;
    bool m_hasYo = false;
};

} // namespace lexarium::data
