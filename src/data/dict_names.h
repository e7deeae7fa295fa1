#pragma once

#include "file_bytes.h"
#include "index_files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lexarium::data {

// The names of a word index alone, written by `build` beside the index (index\Dict.names)
// so that a fragment search reads a fiftieth of the bytes: the facts line of the index it was
// made from (the line of Dict.info), one line NAME for each line of the index, then where
// each of those lines starts in the index, four bytes each (least significant first).
class DictNames final
{
public:
    // The file for a word index, from its facts line and its lines (name and start of each).
    static std::string Format(std::string_view factsLine, std::int32_t lines,
                              const std::function<std::string_view(std::int32_t)> &nameAt,
                              const std::function<std::uint32_t(std::int32_t)> &startOf);

    // Maps the file at `path`; false, with nothing held, unless it is a regular file that
    // begins with `factsLine` and has room for the starts of `lines` lines.
    bool Load(const std::string &path, std::string_view factsLine, std::int32_t lines);
    bool loaded() const { return m_file.size() > 0; }

    // One line of the index whose name contains the fragment: its number, the start the
    // list gives for it (unchecked: the caller finds the line there or gives up) and its name.
    struct Hit {
        std::int32_t line;
        std::uint32_t start;
        std::uint32_t next; // where the next line starts; kLast for the last line
        std::string_view name;
    };
    static constexpr std::uint32_t kLast = UINT32_MAX;
    // Calls `found` for every name that contains `fragment` (no LF in it), in the order of
    // the index, until it returns false. False when the list names more lines than it has
    // starts for. A hit's name lives until `found` returns.
    bool ForEachContaining(std::string_view fragment, const std::function<bool(const Hit &)> &found) const;

    std::int32_t lines() const { return m_lines; }
    // Where the list says line `n` (below lines()) starts, unchecked.
    std::uint32_t startOf(std::int32_t n) const { return OffsetAt(m_starts + 4 * static_cast<std::size_t>(n)); }
    // The same for a bisection, which reads a start here and there: by a read, not a page.
    std::uint32_t probeStartOf(std::int32_t n) const
    {
        char scratch[4];
        const auto at = static_cast<std::size_t>(m_starts - m_file.view().data()) + 4 * static_cast<std::size_t>(n);
        return OffsetAt(m_file.peek(at, 4, scratch).data());
    }

private:
    enum class Scan { Done, Stopped, Beyond };
    // ForEachContaining over the whole lines [begin, end), the first of them line `line`,
    // which comes out as the number of the line at `end`. Beyond: a line past the starts.
    Scan scan(const char *begin, const char *end, std::int32_t &line, std::string_view fragment,
              const std::function<bool(const Hit &)> &found) const;
    // The names read at a time from a large list.
    static constexpr std::size_t kWindow = std::size_t{1} << 14;

    FileBytes m_file;
    std::string_view m_names; // the lines after the facts line
    const char *m_starts = nullptr;
    std::int32_t m_lines = 0;
};

} // namespace lexarium::data
