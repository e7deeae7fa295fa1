#include "word_postings.h"

#include "build_error.h"
#include "source_tree.h"
#include "staged_library.h"
#include "write_behind.h"

#include "data/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <queue>

namespace lexarium::publish {

namespace {

// The order of the index's lines: words are distinct and hold no "=", so whole lines sort
// as their "WORD=" beginnings do.
bool lineOrder(std::string_view x, std::string_view y)
{
    const std::size_t common = std::min(x.size(), y.size());
    const int c = std::string_view(x.data(), common).compare(std::string_view(y.data(), common));
    if (c != 0)
        return c < 0;
    const unsigned char nx = x.size() > common ? static_cast<unsigned char>(x[common]) : '=';
    const unsigned char ny = y.size() > common ? static_cast<unsigned char>(y[common]) : '=';
    return nx < ny;
}

template <typename T> void appendRaw(std::string &out, const T *values, std::size_t n)
{
    out.append(reinterpret_cast<const char *>(values), n * sizeof(T));
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

// Writes the index's lines in pieces, with their frequencies and facts.
class WordPostings::LineWriter final
{
public:
    LineWriter(const std::function<void(std::string_view)> &write, data::WordFrequencies::Writer *frequencies,
               data::WordIndexFactsWriter *facts, data::WordPositions::Writer *positions)
        : m_write(write), m_frequencies(frequencies), m_facts(facts), m_positions(positions)
    {
        m_piece.reserve(kPiece + 4096);
    }

    void begin(std::string_view word)
    {
        // The files beside the index give its lines' places in four bytes.
        if (m_written + m_piece.size() > data::FileBytes::kTableLimit)
            throw BuildError("the word index comes to more than 4 GB, more than its format can address: build the "
                             "pages as two or more libraries");
        const auto start = static_cast<std::uint32_t>(m_written + m_piece.size());
        if (m_frequencies)
            m_frequencies->line(start);
        if (m_facts)
            m_facts->line(word, start);
        if (m_positions)
            m_positions->line(start);
        m_piece.append(word);
        m_piece += '=';
        m_first = true;
    }

    void items(const std::int32_t *items, const std::uint16_t *counts, const std::string_view *places, std::size_t n)
    {
        char digits[16];
        for (std::size_t i = 0; i < n; ++i) {
            if (m_frequencies)
                m_frequencies->frequency(counts[i]);
            if (m_positions)
                m_positions->places(places[i]);
            if (!m_first)
                m_piece += '|';
            m_first = false;
            m_piece.append(digits, std::to_chars(digits, digits + sizeof digits, items[i]).ptr);
            if (m_piece.size() >= kPiece)
                flush();
        }
    }

    void end()
    {
        m_piece += "\r\n";
        ++m_lines;
    }

    std::size_t finish()
    {
        flush();
        return m_lines;
    }

private:
    static constexpr std::size_t kPiece = 1 << 20;

    void flush()
    {
        m_write(m_piece);
        m_written += m_piece.size();
        m_piece.clear();
    }

    const std::function<void(std::string_view)> &m_write;
    data::WordFrequencies::Writer *m_frequencies;
    data::WordIndexFactsWriter *m_facts;
    data::WordPositions::Writer *m_positions;
    std::string m_piece;
    std::uint64_t m_written = 0; // bytes handed over before m_piece
    std::size_t m_lines = 0;
    bool m_first = true;
};

// Run records: the word's length (four bytes, this machine's order: the file never leaves
// the build), the word, the number of items (four bytes), then for each item its distance
// from the one before (the first from -1), its count and its places as the positions file
// holds them, as unsigned LEB128 numbers: a posting takes a few bytes on disk.
using data::AppendNumber;

// One run file read record by record: a word, its items, their counts.
class WordPostings::RunReader final
{
public:
    static constexpr std::size_t kBuffer = std::size_t{256} << 10;

    explicit RunReader(const std::filesystem::path &path)
        : m_path(path), m_file(std::fopen(path.c_str(), "rbe")), m_buffer(new char[kBuffer])
    {
        if (!m_file)
            fail(errno);
    }

    // False at the end of the run.
    bool next()
    {
        if (m_at == m_end && !refill())
            return false;
        m_word.resize(fixed());
        take(m_word.data(), m_word.size());
        const std::uint32_t n = fixed();
        m_items.resize(n);
        m_counts.resize(n);
        m_ends.resize(n);
        m_placeBytes.clear();
        std::int64_t item = -1;
        for (std::uint32_t i = 0; i < n; ++i) {
            item += number();
            m_items[i] = static_cast<std::int32_t>(item);
            m_counts[i] = static_cast<std::uint16_t>(number());
            const std::uint32_t places = number();
            AppendNumber(m_placeBytes, places);
            copyNumbers(places);
            m_ends[i] = m_placeBytes.size();
        }
        m_places.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t start = i > 0 ? m_ends[i - 1] : 0;
            m_places[i] = std::string_view(m_placeBytes).substr(start, m_ends[i] - start);
        }
        return true;
    }

    const std::string &word() const { return m_word; }
    const std::vector<std::int32_t> &items() const { return m_items; }
    const std::vector<std::uint16_t> &counts() const { return m_counts; }
    const std::vector<std::string_view> &places() const { return m_places; }

private:
    static constexpr std::size_t kLongestNumber = 5; // bytes of a 32-bit LEB128 number

    bool refill()
    {
        m_at = 0;
        m_end = std::fread(m_buffer.get(), 1, kBuffer, m_file.get());
        if (std::ferror(m_file.get()))
            fail(errno);
        return m_end > 0;
    }
    void take(char *to, std::size_t size)
    {
        while (size > 0) {
            if (m_at == m_end && !refill())
                fail(0);
            const std::size_t part = std::min(size, m_end - m_at);
            std::memcpy(to, m_buffer.get() + m_at, part);
            m_at += part;
            to += part;
            size -= part;
        }
    }
    std::uint32_t fixed()
    {
        std::uint32_t value = 0;
        take(reinterpret_cast<char *>(&value), 4);
        return value;
    }
    std::uint32_t number()
    {
        // Read where it stands while the buffer surely holds the longest number.
        const bool whole = m_end - m_at >= kLongestNumber;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < kLongestNumber; ++i) {
            if (!whole && m_at == m_end && !refill())
                fail(0);
            const auto b = static_cast<unsigned char>(m_buffer[m_at++]);
            value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0)
                return value;
        }
        fail(0);
    }
    // Appends `count` numbers to the place bytes as they stand: the writer's own encoding,
    // which the positions file keeps.
    void copyNumbers(std::uint32_t count)
    {
        std::size_t going = 0; // bytes of the number being passed so far
        while (count > 0) {
            if (m_at == m_end && !refill())
                fail(0);
            std::size_t at = m_at;
            for (; at < m_end && count > 0; ++at) {
                if (static_cast<unsigned char>(m_buffer[at]) & 0x80) {
                    if (++going == kLongestNumber)
                        fail(0);
                } else {
                    going = 0;
                    --count;
                }
            }
            m_placeBytes.append(m_buffer.get() + m_at, at - m_at);
            m_at = at;
        }
    }

    [[noreturn]] void fail(int error) const
    {
        throw BuildError("cannot read the build's own work file " + Printable(m_path.string()) + ": " +
                         (error != 0 ? std::strerror(error) : "it is cut short"));
    }

    std::filesystem::path m_path;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_at = 0;
    std::size_t m_end = 0;
    std::string m_word;
    std::vector<std::int32_t> m_items;
    std::vector<std::uint16_t> m_counts;
    std::string m_placeBytes;
    std::vector<std::size_t> m_ends; // of each item's places in m_placeBytes
    std::vector<std::string_view> m_places;
};

// A run file written record by record.
class WordPostings::RunWriter final
{
public:
    RunWriter(const std::filesystem::path &path, WriteBehind &behind) : m_file(path), m_behind(behind) {}
    // A run given up on a failure: the pieces queued for its file go before the file closes.
    ~RunWriter() { m_behind.settle(); }
    RunWriter(const RunWriter &) = delete;
    RunWriter &operator=(const RunWriter &) = delete;

    void begin(std::string_view word, std::size_t n)
    {
        const auto length = static_cast<std::uint32_t>(word.size());
        const auto count = static_cast<std::uint32_t>(n);
        appendRaw(m_piece, &length, 1);
        m_piece.append(word);
        appendRaw(m_piece, &count, 1);
        m_last = -1;
    }

    // The items of the record begun, in ascending order, in parts.
    void items(const std::int32_t *items, const std::uint16_t *counts, const std::string_view *places, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            AppendNumber(m_piece, static_cast<std::uint32_t>(std::int64_t{items[i]} - m_last));
            AppendNumber(m_piece, counts[i]);
            m_piece.append(places[i]);
            m_last = items[i];
            if (m_piece.size() >= kPiece)
                flush();
        }
        if (m_piece.size() >= kPiece)
            flush();
    }

    void close()
    {
        flush();
        m_behind.finish();
        m_file.close();
    }

private:
    static constexpr std::size_t kPiece = 1 << 20;

    void flush()
    {
        m_behind.write(m_file, m_piece);
        m_piece.clear();
    }

    FileWriter m_file;
    WriteBehind &m_behind;
    std::string m_piece;
    std::int64_t m_last = -1;
};

WordPostings::WordPostings() = default;
WordPostings::~WordPostings() = default;
WordPostings::WordPostings(WordPostings &&) noexcept = default;
WordPostings &WordPostings::operator=(WordPostings &&) noexcept = default;

std::uint32_t WordPostings::intern(std::string_view word, std::uint64_t full)
{
    const auto hash = static_cast<std::uint32_t>(full >> 32);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = full & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.id == 0) {
            const auto id = static_cast<std::uint32_t>(m_lengths.size());
            slot = {hash, id + 1};
            m_offsets.push_back(static_cast<std::uint32_t>(m_text.size()));
            m_lengths.push_back(static_cast<std::uint32_t>(word.size()));
            m_text.append(word);
            m_lastItem.push_back(-1);
            m_lastPosting.push_back(0);
            if (m_lengths.size() * 2 > m_slots.size())
                grow();
            return id;
        }
        if (slot.hash == hash && wordAt(slot.id - 1) == word)
            return slot.id - 1;
    }
}

void WordPostings::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.id == 0)
            continue;
        std::size_t i = Hash(wordAt(slot.id - 1)) & mask;
        while (m_slots[i].id != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void WordPostings::add(std::string_view word, std::uint64_t hash, int item, std::uint32_t place)
{
    if (item != m_placesItem) {
        finishItemPlaces();
        m_placesItem = item;
    }
    const std::uint32_t id = intern(word, hash);
    constexpr std::size_t kBlock = kPostingBlock;
    if (m_lastItem[id] == item) {
        // A page lists each of its words once, with how often it holds it.
        const std::uint64_t last = m_lastPosting[id];
        std::uint16_t &count = m_counts[last / kBlock][last % kBlock];
        if (count < 0xFFFF)
            ++count;
        if (place != kNoPlace)
            m_itemPlaces.emplace_back(last, place);
        return;
    }
    if (place != kNoPlace)
        m_itemPlaces.emplace_back(m_postingCount, place);
    m_lastItem[id] = item;
    m_lastPosting[id] = m_postingCount;
    if (m_postings.empty() || m_postings.back().size() == kBlock)
        newBlock();
    m_postings.back().push_back({id, item});
    m_counts.back().push_back(1);
    ++m_postingCount;
}

WriteBehind &WordPostings::runWriting()
{
    // Made at the first run: a library that fits in memory starts no thread for it.
    if (!m_behind)
        m_behind = std::make_unique<WriteBehind>();
    return *m_behind;
}

void WordPostings::newBlock()
{
    if (!m_spareBlocks.empty()) {
        m_postings.push_back(std::move(m_spareBlocks.back()));
        m_spareBlocks.pop_back();
        m_counts.push_back(std::move(m_spareCounts.back()));
        m_spareCounts.pop_back();
        return;
    }
    m_postings.emplace_back().reserve(kPostingBlock);
    m_counts.emplace_back().reserve(kPostingBlock);
}

void WordPostings::finishItemPlaces()
{
    // The item's postings are the last ones made; each gets its places, none for a word the
    // reader does not see.
    const std::uint64_t first = m_placesEnd.size();
    std::stable_sort(m_itemPlaces.begin(), m_itemPlaces.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    auto next = m_itemPlaces.begin();
    for (std::uint64_t posting = first; posting < m_postingCount; ++posting) {
        m_placeList.clear();
        for (; next != m_itemPlaces.end() && next->first == posting; ++next)
            m_placeList.push_back(next->second);
        data::WordPositions::EncodePlaces(m_placeList, m_places);
        m_placesEnd.push_back(m_places.size());
    }
    m_itemPlaces.clear();
}

std::size_t WordPostings::memoryUse() const
{
    // The blocks are reserved whole; writing adds an item and a count a posting and the
    // word order, with room for the starts.
    const std::size_t blocks = m_postings.size() * kPostingBlock * (sizeof(Posting) + sizeof(std::uint16_t));
    const std::size_t perWord = 4 + 4 + 4 + 8 + 4 + 16;
    const std::size_t places = m_places.capacity() + m_placesEnd.capacity() * sizeof(std::uint64_t) +
                               m_itemPlaces.capacity() * sizeof(m_itemPlaces[0]);
    return m_slots.size() * sizeof(Slot) + m_text.capacity() + wordCount() * perWord + blocks + places +
           m_postingCount * (sizeof(std::int32_t) + sizeof(std::uint16_t) + sizeof(std::uint32_t));
}

void WordPostings::forEachWordInOrder(
    const std::function<void(std::string_view, const std::int32_t *, const std::uint16_t *, const std::string_view *,
                             std::size_t)> &take)
{
    finishItemPlaces();
    // Group the postings by word, keeping their order: a counting sort.
    std::vector<std::size_t> &start = m_grouped.start;
    start.assign(wordCount() + 1, 0);
    for (const auto &block : m_postings) {
        for (const Posting &p : block)
            ++start[p.word + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<std::int32_t> &items = m_grouped.items;
    std::vector<std::uint16_t> &counts = m_grouped.counts;
    std::vector<std::uint32_t> &postings = m_grouped.postings; // held below 4 G by the budget
    items.resize(m_postingCount);
    counts.resize(m_postingCount);
    postings.resize(m_postingCount);
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        std::uint32_t posting = 0;
        for (std::size_t b = 0; b < m_postings.size(); ++b) {
            for (std::size_t i = 0; i < m_postings[b].size(); ++i, ++posting) {
                const Posting &p = m_postings[b][i];
                postings[next[p.word]] = posting;
                counts[next[p.word]] = m_counts[b][i];
                items[next[p.word]++] = p.item;
            }
        }
    }
    // A word's places are pointed at as it is handed over: a few bytes a posting the less.
    std::vector<std::string_view> places;
    const auto placesOf = [&](std::size_t from, std::size_t to) {
        places.clear();
        for (std::size_t i = from; i < to; ++i) {
            const std::uint32_t posting = postings[i];
            const std::uint64_t begin = posting > 0 ? m_placesEnd[posting - 1] : 0;
            places.push_back(std::string_view(m_places).substr(begin, m_placesEnd[posting] - begin));
        }
        return places.data();
    };
    std::vector<std::uint32_t> order(wordCount());
    for (std::uint32_t id = 0; id < order.size(); ++id)
        order[id] = id;
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return lineOrder(wordAt(a), wordAt(b)); });
    for (const std::uint32_t id : order)
        take(wordAt(id), items.data() + start[id], counts.data() + start[id], placesOf(start[id], start[id + 1]),
             start[id + 1] - start[id]);
}

void WordPostings::clear()
{
    m_slots = std::vector<Slot>(1024);
    m_text = std::string();
    m_offsets = {};
    m_lengths = {};
    m_lastItem = {};
    m_lastPosting = {};
    for (std::size_t b = 0; b < m_postings.size(); ++b) {
        m_postings[b].clear();
        m_spareBlocks.push_back(std::move(m_postings[b]));
        m_counts[b].clear();
        m_spareCounts.push_back(std::move(m_counts[b]));
    }
    m_postings.clear();
    m_counts.clear();
    m_places.clear();
    m_placesEnd.clear();
    m_grouped.items.clear();
    m_grouped.counts.clear();
    m_grouped.postings.clear();
    m_spilledPostings += m_postingCount;
    m_postingCount = 0;
}

void WordPostings::releaseSpareMemory()
{
    m_spareBlocks = {};
    m_spareCounts = {};
    m_grouped = {};
    m_places.shrink_to_fit();
    m_placesEnd.shrink_to_fit();
    // What is freed inside the heap stays there unless handed back: the catalog's writing and
    // the merge count on having it.
    ::malloc_trim(0);
}

void WordPostings::spill(const std::filesystem::path &folder)
{
    if (m_postingCount == 0)
        return;
    const std::filesystem::path path = folder / ("run" + std::to_string(++m_runNames));
    RunWriter out(path, runWriting());
    forEachWordInOrder([&](std::string_view word, const std::int32_t *items, const std::uint16_t *counts,
                           const std::string_view *places, std::size_t n) {
        out.begin(word, n);
        out.items(items, counts, places, n);
    });
    out.close();
    m_runs.push_back({path, 0});
    clear();
    // However small the budget, the merge keeps few files open at once: runs of one level
    // are merged into one of the next as they come to the merge's width, so that each
    // posting is written again only once a level.
    for (;;) {
        std::size_t same = 0;
        while (same < m_runs.size() && m_runs[m_runs.size() - 1 - same].level == m_runs.back().level)
            ++same;
        if (same < m_mergeWidth)
            break;
        mergeLastRuns(same);
    }
}

void WordPostings::setMemoryBudget(std::size_t bytes)
{
    m_mergeWidth = std::clamp(bytes / 16 / RunReader::kBuffer, kMergeWidth, kWidestMerge);
}

void WordPostings::adopt(WordPostings &&part)
{
    if (part.m_postingCount > 0)
        throw BuildError("a partial build was taken in before it was written out");
    m_runs.insert(m_runs.end(), part.m_runs.begin(), part.m_runs.end());
    m_spilledPostings += part.m_spilledPostings;
    part.m_runs.clear();
    part.m_spilledPostings = 0;
}

void WordPostings::mergeRuns(
    const std::function<void(const std::string &word, const std::vector<const RunReader *> &runs)> &take)
{
    std::vector<std::unique_ptr<RunReader>> runs;
    for (const Run &run : m_runs)
        runs.push_back(std::make_unique<RunReader>(run.path));
    // The runs whose next word comes first, the earliest run first among equals.
    const auto later = [&runs](std::size_t a, std::size_t b) {
        const std::string &x = runs[a]->word();
        const std::string &y = runs[b]->word();
        return x == y ? a > b : lineOrder(y, x);
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r]->next())
            next.push(r);
    }
    std::vector<std::size_t> same;
    std::vector<const RunReader *> readers;
    while (!next.empty()) {
        same.clear();
        same.push_back(next.top());
        next.pop();
        while (!next.empty() && runs[next.top()]->word() == runs[same.front()]->word()) {
            same.push_back(next.top());
            next.pop();
        }
        readers.clear();
        for (const std::size_t r : same)
            readers.push_back(runs[r].get());
        take(runs[same.front()]->word(), readers);
        for (const std::size_t r : same) {
            if (runs[r]->next())
                next.push(r);
        }
    }
    runs.clear();
    for (const Run &run : m_runs) {
        std::error_code ignored;
        std::filesystem::remove(run.path, ignored);
    }
    m_runs.clear();
}

void WordPostings::mergeLastRuns(std::size_t count)
{
    // The runs merged are the latest, so the runs stay in the order of their items.
    std::vector<Run> earlier(m_runs.begin(), m_runs.end() - static_cast<std::ptrdiff_t>(count));
    m_runs.erase(m_runs.begin(), m_runs.end() - static_cast<std::ptrdiff_t>(count));
    const Run merged{m_runs.front().path.parent_path() / ("run" + std::to_string(++m_runNames)),
                     m_runs.front().level + 1};
    RunWriter out(merged.path, runWriting());
    mergeRuns([&](const std::string &word, const std::vector<const RunReader *> &runs) {
        std::size_t n = 0;
        for (const RunReader *run : runs)
            n += run->items().size();
        out.begin(word, n);
        for (const RunReader *run : runs)
            out.items(run->items().data(), run->counts().data(), run->places().data(), run->items().size());
    });
    out.close();
    earlier.push_back(merged);
    m_runs = std::move(earlier);
}

std::size_t WordPostings::writeIndexFile(const std::function<void(std::string_view)> &write,
                                         data::WordFrequencies::Writer *frequencies, data::WordIndexFactsWriter *facts,
                                         data::WordPositions::Writer *positions)
{
    LineWriter out(write, frequencies, facts, positions);
    if (!m_runs.empty()) {
        spill(m_runs.front().path.parent_path());
        releaseSpareMemory();
        mergeRuns([&](const std::string &word, const std::vector<const RunReader *> &runs) {
            out.begin(word);
            for (const RunReader *run : runs)
                out.items(run->items().data(), run->counts().data(), run->places().data(), run->items().size());
            out.end();
        });
        return out.finish();
    }
    forEachWordInOrder([&](std::string_view word, const std::int32_t *items, const std::uint16_t *counts,
                           const std::string_view *places, std::size_t n) {
        out.begin(word);
        out.items(items, counts, places, n);
        out.end();
    });
    return out.finish();
}

} // namespace lexarium::publish
