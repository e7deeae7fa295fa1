#include "word_frequencies.h"

#include "index_files.h"
#include "library_folder.h"

#include <algorithm>
#include <sys/stat.h>

namespace lexarium::data {

namespace {

constexpr std::string_view kHead = "LEXARIUM-FREQ1";
// The longest facts line the file may start with.
constexpr std::size_t kLongestHead = 256;

void appendNumber(std::string &out, std::uint32_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// The size and modification time of the library's word index, as the facts files name it.
std::optional<std::pair<std::uint64_t, std::int64_t>> wordIndexIdentity(const LibraryFolder &folder)
{
    const auto path = folder.Resolve(index_file::kWordIndex);
    struct stat info {
    };
    if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<FileBytes> readFile(const LibraryFolder &folder)
{
    const auto path = folder.Resolve(index_file::kWordFrequencies);
    if (!path)
        return std::nullopt;
    FileBytes bytes;
    int error = 0;
    if (!bytes.map(*path, error, FileBytes::kTableLimit, false))
        return std::nullopt;
    return bytes;
}

} // namespace

void WordFrequencies::Writer::line(std::uint32_t dictOffset)
{
    AppendOffset(m_starts, dictOffset);
    AppendOffset(m_starts, static_cast<std::uint32_t>(m_spilled + m_blob.size()));
    ++m_lines;
}

void WordFrequencies::Writer::frequency(std::uint32_t count)
{
    appendNumber(m_blob, count);
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    if (m_spill && m_blob.size() >= kPiece) {
        m_spill(m_blob);
        m_spilled += m_blob.size();
        m_blob.clear();
    }
}

std::string WordFrequencies::Writer::head(std::uint64_t dictSize, std::int64_t dictModified,
                                          const std::vector<std::uint32_t> &lengths) const
{
    std::uint64_t documents = 0, words = 0;
    for (const std::uint32_t length : lengths) {
        documents += length > 0 ? 1 : 0;
        words += length;
    }
    std::string text = std::string(kHead) + " size=" + std::to_string(dictSize) +
                       " modified=" + std::to_string(dictModified) + " lines=" + std::to_string(m_lines) +
                       " items=" + std::to_string(lengths.size()) +
                       " blob=" + std::to_string(m_spilled + m_blob.size()) +
                       " documents=" + std::to_string(documents) + " words=" + std::to_string(words) + "\n";
    text += m_starts;
    for (const std::uint32_t length : lengths)
        AppendOffset(text, length);
    return text;
}

std::optional<WordFrequencies> WordFrequencies::FromBytes(FileBytes bytes, std::uint64_t dictSize,
                                                          std::int64_t dictModified, std::string *why, bool whole)
{
    const auto fail = [why](const char *reason) -> std::optional<WordFrequencies> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::string_view text = bytes.view();
    const std::size_t end = text.substr(0, kLongestHead).find('\n');
    if (end == std::string_view::npos)
        return fail("its first line is not the line of facts it begins with");
    FactsFields fields(text.substr(0, end + 1), kHead);
    std::uint64_t size = 0, lines = 0, items = 0, blob = 0, documents = 0, words = 0;
    std::int64_t modified = 0;
    if (!fields.take("size", size) || !fields.take("modified", modified) || !fields.take("lines", lines) ||
        !fields.take("items", items) || !fields.take("blob", blob) || !fields.take("documents", documents) ||
        !fields.take("words", words) || !fields.complete() || documents > items)
        return fail("its first line is not the line of facts it begins with");
    if (size != dictSize || modified != dictModified)
        return fail("it names another word index");
    const std::string_view rest = text.substr(end + 1);
    if (lines > rest.size() / 8 || items > rest.size() / 4 || rest.size() != lines * 8 + items * 4 + blob)
        return fail("its length is not what its first line says");
    WordFrequencies file;
    file.m_lines = static_cast<std::uint32_t>(lines);
    file.m_items = static_cast<std::uint32_t>(items);
    file.m_pairs = rest.substr(0, lines * 8);
    file.m_lengths = rest.substr(lines * 8, items * 4);
    file.m_blob = rest.substr(lines * 8 + items * 4);
    file.m_documents = static_cast<std::uint32_t>(documents);
    file.m_average = documents > 0 ? static_cast<double>(words) / static_cast<double>(documents) : 0;
    // A search reads only the few lines it looks up, each checked as it is read; the checker
    // reads the whole file.
    if (whole) {
        std::uint32_t previous = 0, previousStart = 0;
        for (std::uint32_t i = 0; i < file.m_lines; ++i) {
            const std::uint32_t offset = OffsetAt(file.m_pairs.data() + 8 * i);
            const std::uint32_t start = OffsetAt(file.m_pairs.data() + 8 * i + 4);
            if ((i > 0 && (offset <= previous || start < previousStart)) || offset >= dictSize || start > blob)
                return fail("its lines are out of order or out of range");
            previous = offset;
            previousStart = start;
        }
        std::uint64_t counted = 0, total = 0;
        for (std::uint32_t item = 0; item < file.m_items; ++item) {
            const std::uint32_t length = file.Length(static_cast<std::int32_t>(item));
            counted += length > 0 ? 1 : 0;
            total += length;
        }
        if (counted != documents || total != words)
            return fail("its documents' lengths are not what its first line says");
    }
    file.m_file = std::move(bytes);
    return file;
}

std::optional<WordFrequencies> WordFrequencies::Open(const LibraryFolder &folder)
{
    const auto identity = wordIndexIdentity(folder);
    if (!identity)
        return std::nullopt;
    auto bytes = readFile(folder);
    if (!bytes)
        return std::nullopt;
    return FromBytes(std::move(*bytes), identity->first, identity->second);
}

std::vector<std::string> WordFrequencies::Problems(const LibraryFolder &folder)
{
    const auto identity = wordIndexIdentity(folder);
    auto bytes = readFile(folder);
    if (!identity || !bytes)
        return {};
    std::string why;
    if (FromBytes(std::move(*bytes), identity->first, identity->second, &why, true) ||
        why == "it names another word index")
        return {};
    return {index_file::ShownPath(index_file::kWordFrequencies) + " cannot be used: " + why +
            ": remove it, or build the library again"};
}

bool WordFrequencies::Frequencies(std::uint32_t dictOffset, std::size_t count, std::vector<std::uint32_t> &out) const
{
    out.clear();
    // Bisect the pairs for the line.
    std::uint32_t lo = 0, hi = m_lines;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (OffsetAt(m_pairs.data() + 8 * mid) < dictOffset)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == m_lines || OffsetAt(m_pairs.data() + 8 * lo) != dictOffset)
        return false;
    std::size_t at = OffsetAt(m_pairs.data() + 8 * lo + 4);
    const std::size_t end = lo + 1 < m_lines ? OffsetAt(m_pairs.data() + 8 * (lo + 1) + 4) : m_blob.size();
    if (end < at || end > m_blob.size())
        return false;
    while (at < end && out.size() < count) {
        std::uint32_t value = 0;
        int shift = 0;
        while (at < end && shift < 35) {
            const auto byte = static_cast<unsigned char>(m_blob[at++]);
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            shift += 7;
            if ((byte & 0x80) == 0)
                break;
        }
        out.push_back(value);
    }
    return true;
}

std::uint32_t WordFrequencies::Length(std::int32_t item) const
{
    if (item < 0 || static_cast<std::uint32_t>(item) >= m_items)
        return 0;
    return OffsetAt(m_lengths.data() + 4 * static_cast<std::size_t>(item));
}

} // namespace lexarium::data
