#pragma once

#include "data/dict_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::model {

// The index window's word list. It stands either for the names of a run of lines of the
// word table, without copying them, or for texts appended one by one. A run is cut into
// rows only when a row is asked for: a command that shows no words never pays for it.
class WordList final
{
public:
    void ClearWordList();
    void AddWordToList(std::string_view text);
    // Shows the names of lines first .. first + count - 1 of the table.
    void ShowNames(const data::DictList &dict, std::int32_t first, std::int32_t count);
    // Shows the names of the lines of a span of the table.
    void ShowSpan(const data::DictList &dict, data::LineSpan span);

    std::int32_t count() const;
    std::string_view at(std::int32_t row) const;
    // The first row whose text is `text`, or -1.
    std::int32_t find(std::string_view text) const;
    // Grows on every change, so that views know when to refresh.
    std::uint64_t revision() const { return m_revision; }

private:
    void materialize();
    // Where row `row` of a span starts: the span is cut up to that row on the first ask,
    // so that the first screen of a long list costs only its own lines.
    std::optional<std::uint32_t> rowStart(std::int32_t row) const;
    std::int32_t spanRowCount() const;

    const data::DictList *m_dict = nullptr;
    data::LineSpan m_span;
    bool m_everything = false; // the whole table: its own line numbers are the rows
    // In a table already cut into lines, the span's rows are lines first .. first + count - 1.
    bool m_byNumber = false;
    // In a table with index\Dict.names, the same lines found through the list's starts.
    bool m_byNames = false;
    std::int32_t m_firstLine = 0;
    std::int32_t m_lineCount = 0;
    mutable std::vector<std::uint32_t> m_rows; // where the span's lines start, as far as cut
    mutable std::uint32_t m_cutTo = 0;         // where the next line to cut starts
    std::string m_texts;
    std::vector<std::size_t> m_ends;
    std::uint64_t m_revision = 0;
};

} // namespace lexarium::model
