/*
 * Writes and reads tables that give lines of the word index a run of bytes each. A line is known
 * by its byte offset in the index, and a pair of four-byte numbers ties that offset to where its
 * run starts in one shared blob. The writer needs line() before the numbers and bytes that belong
 * to it; the reader checks the opening facts line against the index's size and time, then finds a
 * line by bisecting the pairs.
 */
#include "line_blobs.h"

#include "index_files.h"
#include "library_folder.h"

#include <sys/stat.h>

namespace lexarium::data {

// Seven bits go in each byte, lowest first, with the high bit set while more follow: 300 becomes
// 0xAC 0x02, and a value below 128 takes one byte.
void AppendNumber(std::string &out, std::uint32_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

bool ReadNumber(std::string_view bytes, std::size_t &at, std::uint32_t &value)
{
    value = 0;
    // The shifts 0 to 28 allow five bytes, enough for 32 bits. Bytes that end inside a number, or
    // a fifth byte that still announces another, give false, with `at` already past what was read.
    for (int shift = 0; shift < 35 && at < bytes.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

std::optional<std::pair<std::uint64_t, std::int64_t>> WordIndexIdentity(const LibraryFolder &folder)
{
    const auto path = folder.Resolve(index_file::kWordIndex);
    struct stat info {
    };
    if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds are joined into one count, the unit in which facts lines give the
    // modification time.
    return std::pair{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<FileBytes> MapIndexFile(const LibraryFolder &folder, std::string_view file)
{
    const auto path = folder.Resolve(file);
    if (!path)
        return std::nullopt;
    FileBytes bytes;
    int error = 0;
    if (!bytes.map(*path, error, FileBytes::kTableLimit, false))
        return std::nullopt;
    return bytes;
}

std::optional<LineBlobHead> ReadLineBlobHead(std::string_view text, std::string_view head, std::uint64_t dictSize,
                                             std::int64_t dictModified, const std::function<bool(FactsFields &)> &more,
                                             std::string *why)
{
    const auto fail = [why](std::string_view reason) -> std::optional<LineBlobHead> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // The longest facts line such a file may start with.
    constexpr std::size_t kLongestHead = 256;
    // Only the first 256 bytes are searched, so a large file of another kind is turned down
    // without a scan for a line end.
    const std::size_t end = text.substr(0, kLongestHead).find('\n');
    if (end == std::string_view::npos)
        return fail("its first line is not the line of facts it begins with");
    // The line end is kept in the text because complete() accepts only a rest that is a line end.
    // `more` reads the fields that follow "lines", in the order they were written.
    FactsFields fields(text.substr(0, end + 1), head);
    std::uint64_t size = 0, lines = 0;
    std::int64_t modified = 0;
    if (!fields.take("size", size) || !fields.take("modified", modified) || !fields.take("lines", lines) ||
        !more(fields) || !fields.complete())
        return fail("its first line is not the line of facts it begins with");
    // Compared only once the line has parsed, so that a damaged file and one made for another
    // index give different reasons.
    if (size != dictSize || modified != dictModified)
        return fail(kNamesAnotherIndex);
    return LineBlobHead{lines, text.substr(end + 1)};
}

std::string ShownIndexPath(std::string_view file) { return index_file::ShownPath(file); }

// Call with rising offsets, since lineAt bisects them. The start is the blob's size so far, so a
// line given no bytes shares its start with the next.
void LineBlobWriter::line(std::uint32_t dictOffset)
{
    AppendOffset(m_pairs, dictOffset);
    AppendOffset(m_pairs, static_cast<std::uint32_t>(blobSize()));
    ++m_lines;
}

void LineBlobWriter::number(std::uint32_t value)
{
    AppendNumber(m_blob, value);
    grown();
}

void LineBlobWriter::bytes(std::string_view bytes)
{
    m_blob.append(bytes);
    grown();
}

void LineBlobWriter::grown()
{
    // Once the blob passes what a four-byte start can express, m_fits stays false for good.
    m_fits = m_fits && blobSize() <= 0xFFFFFFFFu;
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    // With a spill set, pieces of at least 4 MiB leave memory as they fill. The spill must use the
    // bytes before it returns, as they are cleared next, and a shorter tail stays in m_blob.
    if (m_spill && m_blob.size() >= kPiece) {
        m_spill(m_blob);
        m_spilled += m_blob.size();
        m_blob.clear();
    }
}

std::optional<std::string_view> LineBlobs::lineAt(const FileBytes &file, std::uint32_t dictOffset) const
{
    // m_pairs must be a view into this same file, as its position there comes from subtracting the
    // two addresses.
    const auto pairsAt = static_cast<std::size_t>(m_pairs.data() - file.view().data());
    char scratch[16];
    const auto pair = [&](std::uint32_t n, std::size_t length) {
        return file.peek(pairsAt + 8 * std::size_t{n}, length, scratch);
    };
    std::uint32_t lo = 0, hi = m_lines;
    // Ends at the first pair whose offset is not below dictOffset, which may belong to a later
    // line, hence the equality test afterwards.
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (OffsetAt(pair(mid, 4).data()) < dictOffset)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == m_lines)
        return std::nullopt;
    // The pair found, and the next one for where this line's part ends.
    const bool last = lo + 1 == m_lines;
    // Two pairs are read at once, the next line's start being at byte 12. With starts 0 and 5 in a
    // blob of 9 bytes, the first line gets bytes 0 to 4 and the last 5 to 8.
    const std::string_view found = pair(lo, last ? 8 : 16);
    if (found.size() < (last ? 8u : 16u) || OffsetAt(found.data()) != dictOffset)
        return std::nullopt;
    const std::size_t start = OffsetAt(found.data() + 4);
    const std::size_t end = last ? m_blob.size() : OffsetAt(found.data() + 12);
    // The starts come from the file, so they are checked before substr, which throws for a start
    // past the end.
    if (end < start || end > m_blob.size())
        return std::nullopt;
    return m_blob.substr(start, end - start);
}

bool LineBlobs::inOrder(std::uint64_t dictSize) const
{
    std::uint32_t previous = 0, previousStart = 0;
    for (std::uint32_t i = 0; i < m_lines; ++i) {
        const std::uint32_t offset = OffsetAt(m_pairs.data() + 8 * std::size_t{i});
        const std::uint32_t start = OffsetAt(m_pairs.data() + 8 * std::size_t{i} + 4);
        // Offsets must rise strictly for the bisection, but starts may repeat or equal the blob's
        // size, as they do for lines without bytes.
        if ((i > 0 && (offset <= previous || start < previousStart)) || offset >= dictSize || start > m_blob.size())
            return false;
        previous = offset;
        previousStart = start;
    }
    return true;
}

} // namespace lexarium::data
