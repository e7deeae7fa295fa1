#include "line_table.h"

#include "error.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexarium::data {

namespace {

// The position of the first CR, LF or NUL at or after `from`, or `size`.
std::size_t findLineEnd(const char *data, std::size_t from, std::size_t size)
{
    std::size_t p = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (p + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                          _mm_cmpeq_epi8(block, nul));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return p + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += 16;
    }
#endif
    while (p < size && data[p] != '\r' && data[p] != '\n' && data[p] != '\0')
        ++p;
    return p;
}

} // namespace

LineTable LineTable::LoadLines(const std::string &path, std::string_view displayPath)
{
    LineTable table;
    int error = 0;
    if (!table.m_file.map(path, error)) {
        std::string message = "Cannot open file " + std::string(displayPath);
        if (error == FileBytes::kNotRegular || error == FileBytes::kTooLarge)
            message += " (" + FileBytes::describe(error) + ")";
        throw Error(message);
    }
    table.split();
    return table;
}

LineTable LineTable::FromBytes(std::string_view bytes)
{
    LineTable table;
    table.m_file.assign(bytes);
    table.split();
    return table;
}

void LineTable::split()
{
    const char *data = m_file.view().data();
    const std::size_t size = m_file.size();
    m_starts.clear();
    m_starts.reserve(size / 64 + 2);
    std::size_t p = 0;
    while (p < size && data[p] != '\0') {
        m_starts.push_back(static_cast<std::uint32_t>(p));
        p = findLineEnd(data, p, size);
        if (p < size && data[p] == '\r')
            ++p;
        if (p < size && data[p] == '\n')
            ++p;
    }
    m_textEnd = static_cast<std::uint32_t>(p);
    m_starts.push_back(m_textEnd);
}

} // namespace lexarium::data
