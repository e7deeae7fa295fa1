/*
 * Writes and reads the file of word counts and document lengths used for ranking. On the writing
 * side, head() puts the facts line, the pairs and the lengths in front of the blob gathered by the
 * writer. On the reading side, Open and Problems both hand FromBytes to the shared line-blob
 * helpers, so a search and the checker go by the same rules. FromBytes cuts the bytes into views
 * without decoding the numbers, and Frequencies and Length decode just what is asked for.
 */
#include "word_frequencies.h"

#include "index_files.h"
#include "library_folder.h"

#include <algorithm>
#include <sys/stat.h>

namespace lexarium::data {

namespace {

constexpr std::string_view kHead = "LEXARIUM-FREQ1";

} // namespace

// Call it after the last line and frequency, since the line count, blob size and pairs are taken
// from the writer as it stands. The place of a length in `lengths` is its item number.
std::string WordFrequencies::Writer::head(std::uint64_t dictSize, std::int64_t dictModified,
                                          const std::vector<std::uint32_t> &lengths) const
{
    std::uint64_t documents = 0, words = 0;
    for (const std::uint32_t length : lengths) {
        // An item without words counts as an item but not as a document: lengths 3, 0, 5 give
        // items=3, documents=2, words=8.
        documents += length > 0 ? 1 : 0;
        words += length;
    }
    // FromBytes takes items, blob, documents and words in this same order, so the two must change
    // together.
    std::string text = std::string(kHead) + " size=" + std::to_string(dictSize) +
                       " modified=" + std::to_string(dictModified) + " lines=" + std::to_string(m_blobs.lines()) +
                       " items=" + std::to_string(lengths.size()) + " blob=" + std::to_string(m_blobs.blobSize()) +
                       " documents=" + std::to_string(documents) + " words=" + std::to_string(words) + "\n";
    text += m_blobs.pairs();
    for (const std::uint32_t length : lengths)
        AppendOffset(text, length);
    return text;
}

std::optional<WordFrequencies> WordFrequencies::FromBytes(FileBytes bytes, std::uint64_t dictSize,
                                                          std::int64_t dictModified, std::string *why, bool whole)
{
    const auto fail = [why](std::string_view reason) -> std::optional<WordFrequencies> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    std::uint64_t items = 0, blob = 0, documents = 0, words = 0;
    const auto head = ReadLineBlobHead(
        bytes.view(), kHead, dictSize, dictModified,
        [&](FactsFields &fields) {
            // Documents are the items with a length above 0, so more documents than items marks a
            // damaged line.
            return fields.take("items", items) && fields.take("blob", blob) && fields.take("documents", documents) &&
                   fields.take("words", words) && documents <= items;
        },
        why);
    if (!head)
        return std::nullopt;
    const std::uint64_t lines = head->lines;
    const std::string_view rest = head->rest;
    if (lines > rest.size() / 8 || items > rest.size() / 4 || rest.size() != lines * 8 + items * 4 + blob)
        return fail("its length is not what its first line says");
    WordFrequencies file;
    file.m_items = static_cast<std::uint32_t>(items);
    // With 2 lines and 3 items the pairs take bytes 0 to 15, the lengths 16 to 27, and the blob
    // starts at 28.
    file.m_blobs =
        LineBlobs(rest.substr(0, lines * 8), static_cast<std::uint32_t>(lines), rest.substr(lines * 8 + items * 4));
    file.m_lengths = rest.substr(lines * 8, items * 4);
    file.m_documents = static_cast<std::uint32_t>(documents);
    // The mean is over documents that have words, not over all items: 8 words in 2 documents give
    // 4. With no documents it is 0 instead of a division by zero.
    file.m_average = documents > 0 ? static_cast<double>(words) / static_cast<double>(documents) : 0;
    // A search reads only the few lines it looks up, each checked as it is read; the checker
    // reads the whole file.
    if (whole) {
        if (!file.m_blobs.inOrder(dictSize))
            return fail("its lines are out of order or out of range");
        std::uint64_t counted = 0, total = 0;
        // Repeats the sums made in head(), so a changed length that alters either total shows up
        // against the facts line.
        for (std::uint32_t item = 0; item < file.m_items; ++item) {
            const std::uint32_t length = file.Length(static_cast<std::int32_t>(item));
            counted += length > 0 ? 1 : 0;
            total += length;
        }
        if (counted != documents || total != words)
            return fail("its documents' lengths are not what its first line says");
    }
    // m_blobs and m_lengths were cut from these bytes, so the object must own them for as long as
    // it lives, and the move must leave them at the same address.
    file.m_file = std::move(bytes);
    return file;
}

std::optional<WordFrequencies> WordFrequencies::Open(const LibraryFolder &folder)
{
    return OpenLineBlobFile(folder, index_file::kWordFrequencies, FromBytes);
}

std::vector<std::string> WordFrequencies::Problems(const LibraryFolder &folder)
{
    return LineBlobFileProblems(folder, index_file::kWordFrequencies, FromBytes);
}

bool WordFrequencies::Frequencies(std::uint32_t dictOffset, std::size_t count, std::vector<std::uint32_t> &out) const
{
    out.clear();
    const auto line = m_blobs.lineAt(m_file, dictOffset);
    if (!line)
        return false;
    std::size_t at = 0;
    std::uint32_t value = 0;
    // Stops at `count` or at the first number that does not read, and still returns true. `out`
    // may therefore be shorter than `count`, and a caller must go by its size.
    while (out.size() < count && ReadNumber(*line, at, value))
        out.push_back(value);
    return true;
}

std::uint32_t WordFrequencies::Length(std::int32_t item) const
{
    if (item < 0 || static_cast<std::uint32_t>(item) >= m_items)
        return 0;
    // The check above is enough to stay inside m_lengths, which has four bytes for each item: item
    // 2 is read from bytes 8 to 11.
    return OffsetAt(m_lengths.data() + 4 * static_cast<std::size_t>(item));
}

} // namespace lexarium::data
