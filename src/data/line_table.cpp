#include "line_table.h"

#include "error.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexarium::data {

namespace {

// A bit for each CR, LF and NUL among the 64 bytes at `data`.
std::uint64_t lineEndBits(const char *data)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                          _mm_cmpeq_epi8(block, nul));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        if (data[i] == '\r' || data[i] == '\n' || data[i] == '\0')
            bits |= std::uint64_t{1} << i;
    }
    return bits;
#endif
}

} // namespace

std::size_t LineTable::FindLineBreak(const char *data, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const auto bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        if (bits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(bits));
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\r' || data[i] == '\n')
            return i;
    }
    return size;
}

LineTable LineTable::LoadLines(const std::string &path, std::string_view displayPath)
{
    LineTable table;
    int error = 0;
    if (!table.m_file.map(path, error))
        throw Error(OpenErrorText(displayPath, error));
    table.m_text = table.m_file.view();
    table.split();
    return table;
}

std::string LineTable::OpenErrorText(std::string_view displayPath, int error)
{
    std::string message = "Cannot open file " + std::string(displayPath);
    if (error == FileBytes::kNotRegular || error == FileBytes::kTooLarge)
        message += " (" + FileBytes::describe(error) + ")";
    return message;
}

LineTable LineTable::FromBytes(std::string_view bytes)
{
    LineTable table;
    table.m_file.assign(bytes);
    table.m_text = table.m_file.view();
    table.split();
    return table;
}

LineTable LineTable::FromView(std::string_view bytes)
{
    LineTable table;
    table.m_text = bytes;
    table.split();
    return table;
}

// One pass over the text, 64 bytes at a time: CR LF, a lone CR and a lone LF each end a
// line, a NUL ends the text.
void LineTable::split()
{
    const char *data = m_text.data();
    const std::size_t size = m_text.size();
    m_starts.clear();
    m_starts.reserve(size / 64 + 2);
    std::size_t textEnd = 0;
    if (size > 0 && data[0] != '\0') {
        m_starts.push_back(0);
        textEnd = size;
        std::size_t lineStart = 0;
        // True where the text ends.
        const auto lineEndAt = [&](std::size_t q) {
            if (q < lineStart)
                return false; // the LF of a CR LF
            if (data[q] == '\0') {
                textEnd = q;
                return true;
            }
            std::size_t next = q + 1;
            if (data[q] == '\r' && next < size && data[next] == '\n')
                ++next;
            if (next >= size || data[next] == '\0') {
                textEnd = next;
                return true;
            }
            m_starts.push_back(static_cast<std::uint32_t>(next));
            lineStart = next;
            return false;
        };
        bool ended = false;
        std::size_t base = 0;
        for (; !ended && base + 64 <= size; base += 64) {
            for (std::uint64_t bits = lineEndBits(data + base); bits != 0 && !ended; bits &= bits - 1)
                ended = lineEndAt(base + static_cast<std::size_t>(__builtin_ctzll(bits)));
        }
        for (std::size_t q = base; !ended && q < size; ++q) {
            if (data[q] == '\r' || data[q] == '\n' || data[q] == '\0')
                ended = lineEndAt(q);
        }
    }
    m_textEnd = static_cast<std::uint32_t>(textEnd);
    m_starts.push_back(m_textEnd);
}

} // namespace lexarium::data
