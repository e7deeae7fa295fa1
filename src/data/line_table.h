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

    std::int32_t count() const { return static_cast<std::int32_t>(m_lines.size()); }
    std::string_view line(std::int32_t n) const
    {
        const Span &s = m_lines[static_cast<std::size_t>(n)];
        return {m_file.view().data() + s.offset, s.length};
    }
    // The length of the name of line n: the bytes before its first "=", or -1 without "=".
    std::int64_t nameLength(std::int32_t n) const { return m_lines[static_cast<std::size_t>(n)].name; }

private:
    struct Span {
        std::size_t offset;
        std::size_t length;
        std::int64_t name;
    };
    void split();

    FileBytes m_file; // moves without moving its bytes, so the spans stay valid
    std::vector<Span> m_lines;
};

} // namespace lexarium::data
