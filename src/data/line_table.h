#pragma once

#include "file_bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::data {

// The first bytes of each line of a table, kept as the lines were cut: what a pass over the
// lines' names needs, without reading every line a second time.
class LineHeads final
{
public:
    static constexpr std::size_t kLongest = 255;
    // Where a head stops: before the line's first "=", at the line's end (or a NUL), or cut
    // at kLongest bytes.
    enum class End : std::uint8_t { Equals, Line, Cut };

    void add(std::string_view head, End end);
    // Keeps the first `count` heads.
    void keep(std::size_t count);
    // Adds the first `most` heads of `other`.
    void append(const LineHeads &other, std::size_t most);
    std::size_t size() const { return m_ends.size(); }
    std::string_view head(std::size_t n) const
    {
        return std::string_view(m_bytes).substr(m_at[n], m_at[n + 1] - m_at[n]);
    }
    End end(std::size_t n) const { return m_ends[n]; }

private:
    std::string m_bytes;
    std::vector<std::uint32_t> m_at{0}; // a line's head is m_bytes[m_at[n], m_at[n + 1])
    std::vector<End> m_ends;
};

// A whole text file cut into lines: one buffer, and the lines as spans of it.
// CR LF, a lone CR and a lone LF each end a line; a NUL byte ends the text.
class LineTable final
{
public:
    // Throws Error("Cannot open file <displayPath>") when the file cannot be read.
    static LineTable LoadLines(const std::string &path, std::string_view displayPath);
    static LineTable FromBytes(std::string_view bytes);
    // Cuts bytes that the caller keeps alive and in place for the table's life.
    static LineTable FromView(std::string_view bytes);
    // Cuts the bytes of `file` (which the caller keeps for the table's life), reading them
    // in pieces by read() rather than through a mapping (a pass through a fresh mapping
    // costs several times the read), and gives each line's head.
    static LineTable ReadLines(const FileBytes &file, LineHeads &heads);
    // Where the first CR or LF of `size` bytes stands, or `size`.
    static std::size_t FindLineBreak(const char *data, std::size_t size);
    // The message for a file that LoadLines could not read: "Cannot open file X", with the
    // reason when it is one of our own (not a regular file, too large).
    static std::string OpenErrorText(std::string_view displayPath, int error);

    std::int32_t count() const { return static_cast<std::int32_t>(m_starts.size()) - 1; }
    std::string_view line(std::int32_t n) const
    {
        const auto i = static_cast<std::size_t>(n);
        const char *data = m_text.data();
        const std::uint32_t start = m_starts[i];
        return {data + start, lineEnd(data, start, m_starts[i + 1]) - start};
    }
    // Where line n starts in the text; start(count()) is where the text ends.
    std::uint32_t start(std::int32_t n) const { return m_starts[static_cast<std::size_t>(n)]; }
    // The bytes before the NUL that ends the text, or all of them.
    std::string_view text() const { return m_text.substr(0, m_textEnd); }
    // True when every CR of text() stands right before an LF.
    bool crLfOnly() const { return m_crLfOnly; }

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

    FileBytes m_file;        // moves without moving its bytes, so the starts stay valid
    std::string_view m_text; // m_file's bytes, or bytes the caller keeps
    // Where each line starts, and one more entry: where the text ends. Four bytes a line:
    // files are at most FileBytes::kDefaultLimit long.
    std::vector<std::uint32_t> m_starts{0};
    std::uint32_t m_textEnd = 0;
    bool m_crLfOnly = true;
};

} // namespace lexarium::data
