#include "dict_names.h"

#include "index_files.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace lexarium::data {

namespace {

// The LFs in [begin, end), eight bytes at a time: a fragment search crosses every name.
std::int32_t countLineFeeds(const char *begin, const char *end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::int32_t count = 0;
    for (; end - begin >= 8; begin += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, begin, 8);
        word ^= kOnes * '\n';
        // The top bit of each byte that was an LF: exact, no carries between bytes. Those bits
        // are summed by a multiplication (a popcount instruction is not in every x86-64).
        const std::uint64_t zero = ~(((word & kLow7) + kLow7) | word | kLow7);
        count += static_cast<std::int32_t>(((zero >> 7) * kOnes) >> 56);
    }
    for (; begin < end; ++begin)
        count += *begin == '\n' ? 1 : 0;
    return count;
}

} // namespace

std::string DictNames::Format(std::string_view factsLine, std::int32_t lines,
                              const std::function<std::string_view(std::int32_t)> &nameAt,
                              const std::function<std::uint32_t(std::int32_t)> &startOf)
{
    std::string out(factsLine);
    for (std::int32_t n = 0; n < lines; ++n) {
        out += nameAt(n);
        out += '\n';
    }
    for (std::int32_t n = 0; n < lines; ++n)
        AppendOffset(out, startOf(n));
    return out;
}

bool DictNames::Load(const std::string &path, std::string_view factsLine, std::int32_t lines)
{
    FileBytes file;
    int error = 0;
    const std::size_t starts = 4 * static_cast<std::size_t>(lines);
    if (lines < 0 || !file.map(path, error, FileBytes::kTableLimit, false) || !file.view().starts_with(factsLine) ||
        file.size() < factsLine.size() + starts)
        return false;
    m_file = std::move(file);
    m_names = m_file.view().substr(factsLine.size(), m_file.size() - factsLine.size() - starts);
    m_starts = m_names.data() + m_names.size();
    m_lines = lines;
    return true;
}

DictNames::Scan DictNames::scan(const char *begin, const char *end, std::int32_t &line, std::string_view fragment,
                                const std::function<bool(const Hit &)> &found) const
{
    const char *counted = begin; // `line` is the number of the line at `counted`
    const char *from = begin;
    while (from < end) {
        const void *at = memmem(from, static_cast<std::size_t>(end - from), fragment.data(), fragment.size());
        if (!at)
            break;
        const char *hit = static_cast<const char *>(at);
        const void *lf = memrchr(from, '\n', static_cast<std::size_t>(hit - from));
        const char *name = lf ? static_cast<const char *>(lf) + 1 : from;
        const void *next = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
        const char *nameEnd = next ? static_cast<const char *>(next) : end;
        from = next ? nameEnd + 1 : end;
        line += countLineFeeds(counted, name);
        counted = name;
        if (line >= m_lines)
            return Scan::Beyond;
        const char *start = m_starts + 4 * static_cast<std::size_t>(line);
        const Hit h{line,
                    OffsetAt(start),
                    line + 1 < m_lines ? OffsetAt(start + 4) : kLast,
                    {name, static_cast<std::size_t>(nameEnd - name)}};
        if (!found(h))
            return Scan::Stopped;
    }
    line += countLineFeeds(counted, end);
    return Scan::Done;
}

bool DictNames::ForEachContaining(std::string_view fragment, const std::function<bool(const Hit &)> &found) const
{
    // Every name is looked at; of the starts, only those of the lines found.
    const auto namesAt = static_cast<std::size_t>(m_names.data() - m_file.view().data());
    std::int32_t line = 0;
    const auto rest = [&](std::size_t offset) {
        m_file.willRead(namesAt + offset, m_names.size() - offset);
        return scan(m_names.data() + offset, m_names.data() + m_names.size(), line, fragment, found) != Scan::Beyond;
    };
    if (!m_file.peeksByReading())
        return rest(0);
    // Read a window of whole lines at a time into one small buffer: reading costs less than
    // the first touch of each page of the mapping.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kWindow);
    for (std::size_t offset = 0; offset < m_names.size();) {
        std::string_view window = m_file.peek(namesAt + offset, kWindow, buffer.get());
        window = window.substr(0, std::min(window.size(), m_names.size() - offset));
        if (offset + window.size() < m_names.size()) {
            const std::size_t lastLf = window.rfind('\n');
            if (lastLf == std::string_view::npos)
                return rest(offset); // a name longer than the window
            window = window.substr(0, lastLf + 1);
        }
        switch (scan(window.data(), window.data() + window.size(), line, fragment, found)) {
        case Scan::Beyond: return false;
        case Scan::Stopped: return true;
        case Scan::Done: break;
        }
        offset += window.size();
    }
    return true;
}

} // namespace lexarium::data
