#include "line_table.h"

#include "error.h"
#include "threads.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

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
    __m128i blocks[4];
    for (int i = 0; i < 4; ++i)
        blocks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i));
    // Most blocks of a word index hold no byte below 14 (digits and bars): one test for
    // them all.
    const __m128i least = _mm_min_epu8(_mm_min_epu8(blocks[0], blocks[1]), _mm_min_epu8(blocks[2], blocks[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(13)), least)) == 0)
        return 0;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = blocks[i];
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

namespace {

// The line breaks among bytes [from, to) of a text: where each line after one of them
// starts (the LF of a CR LF ends no line of its own), the first NUL, the first lone CR.
struct Breaks {
    std::vector<std::uint32_t> starts;
    std::size_t nul = SIZE_MAX;
    std::size_t loneCr = SIZE_MAX;
};

// Some bytes of a text of `size` bytes: bytes[0] stands at `origin`. A window read for the
// positions [from, to) holds the byte before `from` and the byte at `to` too (where the
// text has them), so that a CR LF across two windows is seen from both sides.
struct Window {
    const char *bytes;
    std::size_t origin;
    std::size_t size;
    char at(std::size_t q) const { return bytes[q - origin]; }
};

void findBreaks(const Window &text, std::size_t from, std::size_t to, Breaks &breaks)
{
    const auto at = [&](std::size_t q) {
        const char c = text.at(q);
        if (c == '\0') {
            breaks.nul = q;
            return true;
        }
        if (c == '\n') {
            if (q == 0 || text.at(q - 1) != '\r')
                breaks.starts.push_back(static_cast<std::uint32_t>(q + 1));
            return false;
        }
        const bool crLf = q + 1 < text.size && text.at(q + 1) == '\n';
        if (!crLf && breaks.loneCr == SIZE_MAX)
            breaks.loneCr = q;
        breaks.starts.push_back(static_cast<std::uint32_t>(q + (crLf ? 2 : 1)));
        return false;
    };
    bool ended = false;
    std::size_t base = from;
    for (; !ended && base + 64 <= to; base += 64) {
        for (std::uint64_t bits = lineEndBits(text.bytes + (base - text.origin)); bits != 0 && !ended; bits &= bits - 1)
            ended = at(base + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }
    for (std::size_t q = base; !ended && q < to; ++q) {
        const char c = text.at(q);
        if (c == '\r' || c == '\n' || c == '\0')
            ended = at(q);
    }
}

// Below this a text is read on one thread.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;
// A file is read this much at a time: the reads land in the processor's cache.
constexpr std::size_t kReadSize = std::size_t{128} << 10;

std::size_t piecesFor(std::size_t size)
{
    return std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), size / kPieceSize), 1, 4);
}

// Calls read(i) for i = 0 .. pieces - 1, each but the first on a thread of its own.
template <typename Read> void inPieces(std::size_t pieces, const Read &read)
{
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < pieces; ++i) {
        if (std::optional<std::thread> thread = StartOrRun([&read, i] { read(i); }))
            threads.push_back(std::move(*thread));
    }
    read(0);
    for (std::thread &thread : threads)
        thread.join();
}

// The bytes of a line from `start` up to its first "=", line break or NUL, at most
// LineHeads::kLongest of them; whether the "=" or the line's end came first.
LineHeads::End headOf(std::string_view bytes, std::string_view &head)
{
    const std::size_t length = std::min(bytes.size(), LineHeads::kLongest + 1);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '=' || c == '\r' || c == '\n' || c == '\0') {
            head = bytes.substr(0, i);
            return c == '=' ? LineHeads::End::Equals : LineHeads::End::Line;
        }
    }
    head = bytes.substr(0, std::min(bytes.size(), LineHeads::kLongest));
    return bytes.size() <= LineHeads::kLongest ? LineHeads::End::Line : LineHeads::End::Cut;
}

// The text ends at its first NUL; a break right before that end (or the file's) starts no
// line.
template <typename BreaksOf>
void joinBreaks(std::size_t size, std::size_t pieces, const BreaksOf &breaksOf, std::vector<std::uint32_t> &starts,
                std::size_t &textEnd, bool &crLfOnly)
{
    textEnd = size;
    std::size_t loneCr = SIZE_MAX;
    for (std::size_t i = 0; i < pieces; ++i) {
        const Breaks &piece = breaksOf(i);
        loneCr = std::min(loneCr, piece.loneCr);
        if (piece.nul != SIZE_MAX) {
            textEnd = piece.nul;
            break;
        }
    }
    starts.clear();
    std::size_t total = 2;
    for (std::size_t i = 0; i < pieces; ++i)
        total += breaksOf(i).starts.size();
    starts.reserve(total);
    if (textEnd > 0)
        starts.push_back(0);
    for (std::size_t i = 0; i < pieces; ++i) {
        const Breaks &piece = breaksOf(i);
        const auto end = std::lower_bound(piece.starts.begin(), piece.starts.end(), textEnd);
        starts.insert(starts.end(), piece.starts.begin(), end);
        if (end != piece.starts.end())
            break;
    }
    starts.push_back(static_cast<std::uint32_t>(textEnd));
    crLfOnly = loneCr >= textEnd;
}

} // namespace

void LineTable::split()
{
    const std::size_t size = m_text.size();
    const std::size_t pieces = piecesFor(size);
    std::vector<Breaks> found(pieces);
    const Window text{m_text.data(), 0, size};
    inPieces(pieces, [&](std::size_t i) {
        const std::size_t from = size * i / pieces;
        const std::size_t to = size * (i + 1) / pieces;
        found[i].starts.reserve((to - from) / 64 + 1);
        findBreaks(text, from, to, found[i]);
    });
    std::size_t textEnd = 0;
    joinBreaks(
        size, pieces, [&](std::size_t i) -> const Breaks & { return found[i]; }, m_starts, textEnd, m_crLfOnly);
    m_textEnd = static_cast<std::uint32_t>(textEnd);
}

LineTable LineTable::ReadLines(const FileBytes &file, LineHeads &heads)
{
    LineTable table;
    table.m_text = file.view();
    const std::size_t size = file.size();
    const std::size_t pieces = piecesFor(size);
    struct Piece {
        Breaks breaks;
        LineHeads heads;
    };
    std::vector<Piece> found(pieces);
    inPieces(pieces, [&](std::size_t i) {
        const std::size_t from = size * i / pieces;
        const std::size_t to = size * (i + 1) / pieces;
        Piece &piece = found[i];
        std::vector<char> buffer(kReadSize + 2);
        std::array<char, LineHeads::kLongest + 1> scratch{};
        // The first line's head, then each line's as its start is found.
        std::size_t headsDone = 0;
        if (from == 0 && size > 0) {
            std::string_view head;
            const LineHeads::End end = headOf(file.peek(0, scratch.size(), scratch.data()), head);
            piece.heads.add(head, end);
        }
        for (std::size_t at = from; at < to && piece.breaks.nul == SIZE_MAX; at += kReadSize) {
            const std::size_t until = std::min(to, at + kReadSize);
            const std::size_t origin = at > 0 ? at - 1 : 0;
            const std::string_view bytes = file.peek(origin, std::min(size, until + 1) - origin, buffer.data());
            const Window window{bytes.data(), origin, size}; // (a file cut short reads as zeros)
            findBreaks(window, at, until, piece.breaks);
            for (; headsDone < piece.breaks.starts.size(); ++headsDone) {
                const std::size_t start = piece.breaks.starts[headsDone];
                std::string_view rest;
                if (start < origin + bytes.size())
                    rest = bytes.substr(start - origin);
                std::string_view head;
                LineHeads::End end = headOf(rest, head);
                if (end == LineHeads::End::Line && start + rest.size() < size && head.size() == rest.size())
                    end = headOf(file.peek(start, scratch.size(), scratch.data()), head); // runs past the window
                piece.heads.add(head, end);
            }
        }
    });
    std::size_t textEnd = 0;
    joinBreaks(
        size, pieces, [&](std::size_t i) -> const Breaks & { return found[i].breaks; }, table.m_starts, textEnd,
        table.m_crLfOnly);
    table.m_textEnd = static_cast<std::uint32_t>(textEnd);
    // The first piece's heads are taken as they are; the others' follow them.
    const auto lines = static_cast<std::size_t>(table.count());
    heads = std::move(found[0].heads);
    heads.keep(lines);
    for (std::size_t i = 1; i < found.size() && heads.size() < lines; ++i)
        heads.append(found[i].heads, lines - heads.size());
    return table;
}

} // namespace lexarium::data

namespace lexarium::data {

void LineHeads::add(std::string_view head, End end)
{
    m_bytes.append(head);
    m_at.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    m_ends.push_back(end);
}

void LineHeads::keep(std::size_t count)
{
    if (count >= size())
        return;
    m_bytes.resize(m_at[count]);
    m_at.resize(count + 1);
    m_ends.resize(count);
}

void LineHeads::append(const LineHeads &other, std::size_t most)
{
    for (std::size_t i = 0; i < other.size() && i < most; ++i)
        add(other.head(i), other.end(i));
}

} // namespace lexarium::data
