#pragma once

#include "file_bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {

// A whole text file cut into lines: one buffer, and the lines as spans of it.
// CR LF, a lone CR and a lone LF each end a line; a NUL byte ends the text.
class LineTable final
{
public:
    // Throws Error("Cannot open file <displayPath>") when the file cannot be read.
    static LineTable LoadLines(const std::string &path, std::string_view displayPath);
    static LineTable FromBytes(std::string_view bytes);

    std::int32_t count() const { return static_cast<std::int32_t>(m_starts.size()) - 1; }
    std::string_view line(std::int32_t n) const
    {
        const auto i = static_cast<std::size_t>(n);
        const char *data = m_file.view().data();
        const std::uint32_t start = m_starts[i];
        return {data + start, lineEnd(data, start, m_starts[i + 1]) - start};
    }
    // The length of the name of line n: the bytes before its first "=", or -1 without "=".
    std::int64_t nameLength(std::int32_t n) const
    {
        const std::string_view text = line(n);
        const std::size_t eq = text.find('=');
        return eq == std::string_view::npos ? -1 : static_cast<std::int64_t>(eq);
    }

private:
    // A line ends before the CR LF, LF or CR that comes before the next line's start; the
    // last start stands after the text, where the NUL or the file's end stopped it.
    std::size_t lineEnd(const char *data, std::uint32_t start, std::uint32_t next) const
    {
        if (next == m_textEnd && (m_textEnd == 0 || (data[next - 1] != '\n' && data[next - 1] != '\r')))
            return next; // the last line has no line end of its own
        std::size_t end = next - 1;
        if (data[end] == '\n' && end > start && data[end - 1] == '\r')
            --end;
        return end;
    }
    void split();

    FileBytes m_file; // moves without moving its bytes, so the starts stay valid
    // Where each line starts, and one more entry: where the text ends. Four bytes a line:
    // files are at most FileBytes::kDefaultLimit long.
    std::vector<std::uint32_t> m_starts{0};
    std::uint32_t m_textEnd = 0;
};

} // namespace lexarium::data
