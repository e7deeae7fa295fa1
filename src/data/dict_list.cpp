#include "dict_list.h"

#include "index_cache.h"

#include "error.h"
#include "library_folder.h"
#include "text.h"
#include "threads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace lexarium::data {

namespace {

// A table this large is looked at on two threads.
constexpr std::size_t kTwoThreads = std::size_t{4} << 20;

void checkIndex(std::int32_t n, std::int32_t count)
{
    if (n < 0 || n >= count)
        throw Error("List index out of bounds (" + std::to_string(n) + ")");
}

} // namespace

void DictList::LoadDictFile(const LibraryFolder &folder, bool userCache)
{
    const std::string_view relative = index_file::kWordIndex;
    const std::string path = folder.ResolveFile(relative);
    FileBytes file;
    int error = 0;
    if (!file.map(path, error, FileBytes::kTableLimit, false))
        throw Error(LineTable::OpenErrorText(folder.DisplayPath(relative), error));
    m_file = std::move(file);
    const auto describes = [this](const std::optional<DictFacts> &told) {
        return told && told->bisectable && told->size == m_file.size() && told->modified == m_file.modified();
    };
    std::optional<DictFacts> facts = ReadWordIndexFacts(folder);
    // A library without the files beside its index (one made elsewhere) has them in the
    // user's cache from the first time it was opened.
    std::optional<IndexCache> cache;
    if (userCache && !describes(facts)) {
        cache = IndexCache::For(path);
        const auto text =
            ReadFactsFileAt(cache ? cache->Find(index_file::NameOf(index_file::kWordIndexFacts)) : std::nullopt);
        facts = text ? DictFacts::Parse(*text) : std::nullopt;
    }
    m_fromFile = true;
    m_text = m_file.view();
    m_namesPath.reset();
    m_names = DictNames();
    m_namesLoading.reset();
    if (describes(facts)) {
        // The queries touch only the pages they bisect.
        AssumeFacts(*facts);
        m_namesPath = cache ? cache->Find(index_file::NameOf(index_file::kWordIndexNames))
                            : folder.Resolve(index_file::kWordIndexNames);
        return;
    }
    m_facts.reset();
    // Every byte is looked at once, and each line's name kept as it goes by.
    LineHeads heads;
    m_table = LineTable::ReadLines(m_file, heads);
    m_cut = true;
    m_text = m_table.text();
    analyze(&heads);
    if (cache) {
        if (const std::optional<DictFacts> found = Facts(); found && found->bisectable) {
            cache->Store({{std::string(index_file::NameOf(index_file::kWordIndexFacts)), found->Format()},
                          {std::string(index_file::NameOf(index_file::kWordIndexNames)), FormatNames(*found, &heads)}});
            // From here on the table answers as at every later open, through the entry: the
            // lines cut for the pass are let go, and a fragment reads the names alone.
            if (std::optional<std::string> names = cache->Find(index_file::NameOf(index_file::kWordIndexNames))) {
                AssumeFacts(*found);
                m_namesPath = std::move(names);
            }
        }
    }
}

void DictList::AssumeFacts(const DictFacts &facts)
{
    m_facts = facts;
    if (m_fromFile) {
        m_text = m_file.view();
    } else if (m_text.data() != m_file.view().data()) {
        m_file.assign(m_text); // the table that holds the bytes goes
        m_text = m_file.view();
    }
    m_table = LineTable();
    m_cut = false;
    m_cutting.reset();
    m_sorted = m_bisectable = facts.bisectable;
    m_hasYo = facts.hasYo;
}

void DictList::LoadFileByPass(const std::string &path)
{
    FileBytes file;
    int error = 0;
    if (!file.map(path, error, FileBytes::kTableLimit))
        throw Error(LineTable::OpenErrorText(path, error));
    m_file = std::move(file);
    m_fromFile = true;
    m_facts.reset();
    m_table = LineTable::FromView(m_file.view());
    useTable();
}

void DictList::useTable()
{
    m_cut = true;
    m_text = m_table.text();
    analyze();
}

const LineTable &DictList::table() const
{
    if (!m_cut) {
        m_cutting([this] {
            if (!m_cut) {
                m_table = LineTable::FromView(m_text);
                m_cut = true;
            }
        });
    }
    return m_table;
}

std::optional<DictFacts> DictList::Facts() const
{
    if (m_facts)
        return m_facts;
    if (!m_fromFile)
        return std::nullopt;
    DictFacts facts;
    facts.size = m_file.size();
    facts.modified = m_file.modified();
    facts.lines = LineCount();
    facts.bisectable = m_bisectable && m_text.size() == m_file.size();
    facts.hasYo = m_hasYo;
    facts.crLfOnly = crLfOnly();
    return facts;
}

std::string DictList::FormatNames(const DictFacts &facts, const LineHeads *heads) const
{
    return DictNames::Format(
        facts.Format(), table().count(), [&](std::int32_t n) { return nameOf(n, heads); },
        [&](std::int32_t n) { return StartOf(n); });
}

std::string_view DictList::nameOf(std::int32_t n, const LineHeads *heads) const
{
    const auto i = static_cast<std::size_t>(n);
    if (!heads || i >= heads->size())
        return name(n);
    switch (heads->end(i)) {
    case LineHeads::End::Equals: return heads->head(i);
    case LineHeads::End::Line: return {}; // a line without "=" has no name
    case LineHeads::End::Cut: break;
    }
    return name(n);
}

bool DictList::lineBelow(std::int32_t a, std::int32_t b, const LineHeads *heads) const
{
    // Lines are compared by their heads where the heads decide: almost always, as names
    // differ. Otherwise (the same name twice, a name longer than a head) by the lines.
    const auto i = static_cast<std::size_t>(a);
    const auto j = static_cast<std::size_t>(b);
    if (heads && i < heads->size() && j < heads->size()) {
        using End = LineHeads::End;
        const std::string_view x = heads->head(i);
        const std::string_view y = heads->head(j);
        const End xEnd = heads->end(i);
        const End yEnd = heads->end(j);
        const std::size_t common = std::min(x.size(), y.size());
        if (const int order = x.substr(0, common).compare(y.substr(0, common)); order != 0)
            return order < 0;
        // One head begins the other. A line that ends there is the shorter; after a name
        // comes "=", and the longer head has a byte of its name there instead.
        if (x.size() < y.size() && xEnd != End::Cut)
            return xEnd == End::Line || static_cast<unsigned char>('=') < static_cast<unsigned char>(y[common]);
        if (y.size() < x.size() && yEnd != End::Cut)
            return yEnd == End::Equals && static_cast<unsigned char>(x[common]) < static_cast<unsigned char>('=');
        if (x.size() == y.size() && (xEnd == End::Line || yEnd == End::Line))
            return xEnd == End::Line && yEnd != End::Line;
    }
    return line(a) < line(b);
}

std::int32_t DictList::LineCount() const { return m_facts ? m_facts->lines : table().count(); }

std::string_view DictList::LineAt(std::int32_t n) const
{
    checkIndex(n, LineCount());
    return line(n);
}

std::string_view DictList::NameAt(std::int32_t n) const
{
    checkIndex(n, LineCount());
    return name(n);
}

std::uint32_t DictList::StartOf(std::int32_t n) const
{
    const LineTable &lines = table();
    return n <= lines.count() ? lines.start(n) : static_cast<std::uint32_t>(m_text.size());
}

std::int32_t DictList::LineNumberAt(std::uint32_t offset) const
{
    const LineTable &lines = table();
    std::int32_t lo = 0;
    std::int32_t hi = lines.count();
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (lines.start(mid) < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void DictList::analyze(const LineHeads *heads)
{
    // One look at every name: its order after the one before, its small letters, and Ё or ё.
    // Without the lines' heads, the lines of a large table are looked at in two halves at
    // once: they are cold.
    std::array<std::uint8_t, 256> kind{};
    for (unsigned b = 0; b < 256; ++b)
        kind[b] = static_cast<std::uint8_t>(NameByteKind(static_cast<unsigned char>(b)));
    struct Seen {
        bool sorted = true;
        unsigned kinds = 0;
    };
    const auto look = [&](std::int32_t from, std::int32_t to, Seen &seen) {
        for (std::int32_t i = from; i < to; ++i) {
            if (i > 0 && seen.sorted)
                seen.sorted = !lineBelow(i, i - 1, heads);
            for (const char c : nameOf(i, heads))
                seen.kinds |= kind[static_cast<unsigned char>(c)];
        }
    };
    const std::int32_t count = LineCount();
    const std::int32_t half =
        !heads && m_text.size() >= kTwoThreads && std::thread::hardware_concurrency() > 1 ? count / 2 : 0;
    Seen first;
    Seen second;
    std::optional<std::thread> other;
    if (half > 0)
        other = StartOrRun([&] { look(0, half, first); });
    look(half, count, second);
    if (other)
        other->join();
    m_sorted = first.sorted && second.sorted;
    const unsigned seen = first.kinds | second.kinds;
    const bool upper = (seen & 1) == 0;
    m_hasYo = (seen & 2) != 0;
    m_bisectable = m_sorted && upper;
}

std::string DictList::SearchText(std::string_view typed) const
{
    return m_hasYo ? std::string(typed) : FoldYo(std::string(typed));
}

bool DictList::crLfOnly() const
{
    if (m_cut && m_text.data() == m_table.text().data() && m_text.size() == m_table.text().size())
        return m_table.crLfOnly(); // found out as the lines were cut
    for (const char *p = m_text.data(), *end = p + m_text.size();
         (p = static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
        if (p + 1 == end || p[1] != '\n')
            return false;
    }
    return true;
}

std::string_view DictList::LineFrom(std::uint32_t start) const
{
    if (m_facts && m_facts->crLfOnly) {
        // The LF alone ends a line here, so the C library's search finds it.
        const char *begin = m_text.data() + start;
        const std::size_t rest = m_text.size() - start;
        const void *lf = std::memchr(begin, '\n', rest);
        std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - begin) : rest;
        if (lf && length > 0 && begin[length - 1] == '\r')
            --length;
        return {begin, length};
    }
    const char *begin = m_text.data() + start;
    return {begin, LineTable::FindLineBreak(begin, m_text.size() - start)};
}

std::uint32_t DictList::NextLine(std::uint32_t start, std::string_view line) const
{
    std::size_t next = start + line.size();
    if (next < m_text.size() && m_text[next] == '\r' && next + 1 < m_text.size() && m_text[next + 1] == '\n')
        ++next;
    return static_cast<std::uint32_t>(std::min(next + 1, m_text.size()));
}

bool DictList::ForEachNameContaining(std::string_view fragment,
                                     const std::function<bool(std::int32_t, std::string_view)> &take) const
{
    if (!m_facts || !m_namesPath || fragment.empty() || fragment.find('\n') != std::string_view::npos)
        return false;
    if (!loadNames())
        return false;
    std::size_t hits = 0;
    bool populated = false;
    bool matches = true;
    const bool whole = m_names.ForEachContaining(fragment, [&](const DictNames::Hit &hit) {
        // Many lines found so far: the rest of the index is read in at once, rather than
        // a fault every few pages.
        if (!populated && ++hits >= 256 && hits * 64 > static_cast<std::size_t>(hit.line)) {
            PrepareToReadAll();
            populated = true;
        }
        // A list that does not name the line that starts there is not this table's.
        const std::size_t end = hit.next == DictNames::kLast ? m_text.size() : hit.next;
        const std::size_t nameEnd = std::size_t{hit.start} + hit.name.size();
        matches = hit.start < end && end <= m_text.size() && nameEnd < end && hit.line < m_facts->lines &&
                  (hit.start == 0 || m_text[hit.start - 1] == '\n') && m_text[nameEnd] == '=' &&
                  m_text.substr(hit.start, hit.name.size()) == hit.name;
        if (!matches)
            return false;
        // The line runs up to the next one's start, without its line break: in a table whose
        // only line ends are LFs the search for that LF, across a long value, is saved.
        return take(hit.line, m_facts->crLfOnly ? WithoutLineBreak(m_text.substr(hit.start, end - hit.start))
                                                : LineFrom(hit.start));
    });
    return whole && matches;
}

std::uint32_t DictList::lineStartAt(std::uint32_t lo, std::uint32_t pos) const
{
    // The last LF before pos, and after it the last CR that ends a line by itself.
    const char *data = m_text.data();
    const void *lf = memrchr(data + lo, '\n', pos - lo);
    std::size_t from = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - data) + 1 : lo;
    std::size_t to = pos;
    while (to > from) {
        const void *cr = memrchr(data + from, '\r', to - from);
        if (!cr)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char *>(cr) - data);
        if (at + 1 < m_text.size() && data[at + 1] == '\n') {
            to = at; // the CR of a CR LF: the LF is pos itself
            continue;
        }
        from = at + 1;
        break;
    }
    return static_cast<std::uint32_t>(from);
}

bool DictList::loadNames() const
{
    if (!m_facts || !m_namesPath)
        return false;
    m_namesLoading([this] { m_names.Load(*m_namesPath, m_facts->Format(), m_facts->lines); });
    return m_names.loaded();
}

std::uint32_t DictList::namedStart(std::int32_t n) const
{
    // The starts come from another file: each is kept inside the text.
    const auto size = static_cast<std::uint32_t>(m_text.size());
    return n < m_names.lines() ? std::min(m_names.probeStartOf(n), size) : size;
}

std::optional<std::int32_t> DictList::NamedLineAt(std::uint32_t offset) const
{
    if (!bisectsBytes() || !loadNames())
        return std::nullopt;
    // The first line that starts at or after `offset`. (Not std::views::iota with
    // partition_point: Debian's clang 14, which the fuzz targets are built with, cannot
    // compile libstdc++ 12's ranges.)
    std::int32_t n = 0;
    for (std::int32_t count = m_names.lines(); count > 0;) {
        const std::int32_t half = count / 2;
        if (namedStart(n + half) < offset) {
            n += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (namedStart(n) != offset)
        return std::nullopt;
    return n;
}

std::string_view DictList::NameFrom(std::uint32_t start) const
{
    const std::string_view rest = m_text.substr(std::min<std::size_t>(start, m_text.size()));
    const std::size_t end = rest.find_first_of(std::string_view("=\r\n", 3));
    // A line without "=" has no name.
    return end != std::string_view::npos && rest[end] == '=' ? rest.substr(0, end) : std::string_view();
}

std::optional<std::int32_t> DictList::lowerBoundByNames(std::int32_t from, std::string_view key, bool prefix) const
{
    if (!loadNames())
        return std::nullopt;
    // A line is read only as far as the key decides, up to its line break; each probe lands
    // far from the last, so it is read rather than touched through the mapping.
    std::string scratch(key.size() + 1, '\0');
    const auto headOf = [&](std::int32_t n) {
        const std::string_view rest = m_file.peek(namedStart(n), key.size() + 1, scratch.data());
        return rest.substr(0, std::min(rest.find('\n'), rest.find('\r')));
    };
    const auto below = [&](std::int32_t n) {
        const std::string_view head = headOf(n);
        return prefix ? head.starts_with(key) : head < key;
    };
    const auto lineBegins = [&](std::int32_t n) {
        const std::uint32_t start = namedStart(n);
        // (the end of the text starts no line; after the CR of a CR LF is inside a line break)
        if (start >= m_text.size())
            return false;
        if (start == 0)
            return true;
        char around[2];
        const std::string_view bytes = m_file.peek(start - 1, 2, around);
        return bytes[0] == '\n' || (bytes[0] == '\r' && bytes[1] != '\n');
    };
    std::int32_t lo = from;
    std::int32_t hi = m_names.lines();
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    // The answer holds if the line before it really is a line of the index, below the key,
    // and the next line of the index is the answer's: in sorted lines that is the one place
    // where the key's run begins or ends. A list whose starts are not this index's fails
    // here, and the caller bisects the bytes.
    bool holds = lo == m_names.lines() || !below(lo);
    if (lo > from) {
        const std::uint32_t previous = namedStart(lo - 1);
        holds =
            holds && lineBegins(lo - 1) && below(lo - 1) && NextLine(previous, LineFrom(previous)) == namedStart(lo);
    } else if (from == 0) {
        holds = holds && namedStart(0) == 0;
    }
    if (!holds)
        return std::nullopt;
    return lo;
}

std::uint32_t DictList::lowerBound(std::uint32_t from, std::string_view key, bool prefix) const
{
    // lo and hi are line starts (or the end); every line before lo is below the key, every
    // line from hi on is not. The line around the middle byte decides, and whichever way it
    // goes, the middle byte leaves the range.
    std::uint32_t lo = from;
    auto hi = static_cast<std::uint32_t>(m_text.size());
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::uint32_t start = lineStartAt(lo, mid);
        const std::string_view line = LineFrom(start);
        if (prefix ? line.starts_with(key) : line < key)
            lo = NextLine(start, line);
        else
            hi = start;
    }
    return lo;
}

std::int32_t DictList::firstLineNotBelow(std::string_view key) const
{
    std::int32_t lo = 0;
    std::int32_t hi = LineCount();
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (line(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void DictList::PrefixLines(std::string_view upperText, std::int32_t &first, std::int32_t &count) const
{
    // In a table sorted by bytes the lines that begin with the text form one run, which
    // starts at the first line not below the text.
    std::int32_t lo = firstLineNotBelow(upperText);
    first = lo;
    std::int32_t hi = LineCount();
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (line(mid).starts_with(upperText))
            lo = mid + 1;
        else
            hi = mid;
    }
    count = lo - first;
}

LineSpan DictList::PrefixSpan(std::string_view upperText) const
{
    if (bisectsBytes()) {
        if (const auto first = lowerBoundByNames(0, upperText, false)) {
            const auto end = lowerBoundByNames(*first, upperText, true);
            if (end && namedStart(*first) <= namedStart(*end))
                return {namedStart(*first), namedStart(*end)};
        }
        const std::uint32_t begin = lowerBound(0, upperText, false);
        return {begin, lowerBound(begin, upperText, true)};
    }
    std::int32_t first = 0;
    std::int32_t count = 0;
    PrefixLines(upperText, first, count);
    return {StartOf(first), StartOf(first + count)};
}

std::int32_t DictList::findNameByScan(std::string_view word) const
{
    for (std::int32_t i = 0; i < LineCount(); ++i) {
        const std::string_view text = line(i);
        if (text.size() > word.size() && text[word.size()] == '=' && text.find('=') == word.size() &&
            EqualNoCase(text.substr(0, word.size()), word))
            return i;
    }
    return -1;
}

std::int32_t DictList::findNameByBisection(std::string_view word) const
{
    // Every line that starts with "WORD=" stands in one run of the sorted table, and with
    // upper-case names exactly those lines have a name equal to the word.
    const std::string key = UpperText(word) + '=';
    const std::int32_t lo = firstLineNotBelow(key);
    if (lo < LineCount() && line(lo).starts_with(key))
        return lo;
    return -1;
}

std::int32_t DictList::FindName(std::string_view word) const
{
    if (word.find('=') != std::string_view::npos)
        return -1; // a name never holds "="
    return canBisectNames() ? findNameByBisection(word) : findNameByScan(word);
}

std::optional<std::string_view> DictList::FindLine(std::string_view word) const
{
    if (bisectsBytes() && word.find('=') == std::string_view::npos) {
        const std::string key = UpperText(word) + '=';
        const auto named = lowerBoundByNames(0, key, false);
        const std::uint32_t start = named ? namedStart(*named) : lowerBound(0, key, false);
        if (start >= m_text.size())
            return std::nullopt;
        // In a table whose lines end only at LFs the line runs up to the next one's start:
        // a common word's long value is not read through to find its end.
        std::string_view text;
        if (named && m_facts->crLfOnly && *named + 1 < m_names.lines()) {
            const std::uint32_t next = namedStart(*named + 1);
            char before = 0;
            if (next > start && next <= m_text.size() && m_file.peek(next - 1, 1, &before) == "\n")
                text = WithoutLineBreak(m_text.substr(start, next - start));
        }
        if (text.empty())
            text = LineFrom(start);
        if (text.starts_with(key))
            return text;
        return std::nullopt;
    }
    const std::int32_t i = FindName(word);
    if (i < 0)
        return std::nullopt;
    return line(i);
}

std::string_view DictList::ValueOf(std::string_view word) const
{
    const std::optional<std::string_view> text = FindLine(word);
    if (!text)
        return {};
    return word.size() + 1 <= text->size() ? text->substr(word.size() + 1) : std::string_view();
}

} // namespace lexarium::data
