/*
 * Reads a catalog whose lines hold an id, a parent, a kind, a title and a path split by bars. A
 * load either parses the lines into m_items at once or, when stored facts match the file, sets
 * m_facts and reads lines from the file as they are asked for. In that second state m_items stays
 * empty and lines are found through a table of line starts, taken from a stored file or made by
 * one pass over the catalog. Anything that adds items calls readAll() first, which parses the file
 * and ends that state. The Format methods write the tables of starts and links that a later load
 * can use, each opening with the facts line that ties it to its catalog.
 */
#include "rub_table.h"

#include "error.h"
#include "file_bytes.h"
#include "index_files.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lexarium::data {

namespace {

// Cuts the text before the first "|" off `rest`; no "|" leaves `rest` as it is and gives "".
std::string_view cut(std::string_view &rest)
{
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return {};
    const std::string_view piece = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
    return piece;
}

bool parentFolderExists(const std::string &path)
{
    // The slash stays in the folder's name, so "/a.txt" asks about "/" and not about an empty
    // path. A name without a slash lies in the current folder, which is taken to exist.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    struct stat st = {};
    return ::stat(path.substr(0, slash + 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string openErrorText(int error, const std::string &path)
{
    switch (error) {
    case FileBytes::kNotRegular:
    case FileBytes::kTooLarge: return "File access denied (" + FileBytes::describe(error) + ")";
    // ENOENT comes for a missing file and for a missing folder alike; looking at the folder tells
    // the two messages apart.
    case ENOENT: return parentFolderExists(path) ? "File not found" : "Invalid filename";
    case ENOTDIR:
    case ENAMETOOLONG: return "Invalid filename";
    case EMFILE:
    case ENFILE: return "Too many open files";
    case EACCES:
    case EPERM:
    case EISDIR: return "File access denied";
    default: return "I/O error " + std::to_string(error);
    }
}

// Where each of the first count - 1 lines of `text` starts, and where the last one ends.
// Where the line after the one at `p` starts: past the next LF, or the end of the text.
std::size_t nextStart(std::string_view text, std::size_t p)
{
    // Without this limit a start past the end would make the length given to memchr wrap around to
    // a huge number.
    p = std::min(p, text.size());
    const void *lf = std::memchr(text.data() + p, '\n', text.size() - p);
    return lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - text.data()) + 1 : text.size();
}

std::vector<std::uint32_t> cutStarts(std::string_view text, std::size_t count)
{
    std::vector<std::uint32_t> starts(count);
    std::size_t p = 0;
    // With "a\nbc" and a count of 3 the starts are 0, 2 and 4, the last being where the text ends.
    // When the text has fewer lines than asked for, the remaining entries all repeat its size.
    for (auto &start : starts) {
        start = static_cast<std::uint32_t>(p);
        p = nextStart(text, p);
    }
    return starts;
}

} // namespace

TRubItem ParseRubLine(std::string_view line)
{
    // "5|0|ai_Folder|Law|x.htm" gives id 5, parent 0, a folder, title "Law" and path "x.htm". Only
    // four fields are cut, so a bar inside the path stays in it. Title and Path are views into
    // `line`, whose bytes must outlive the item.
    TRubItem item;
    std::string_view rest = line;
    item.Id = ParseInteger(cut(rest));
    item.Parent = ParseInteger(cut(rest));
    item.IsDocument = cut(rest) == "ai_Folder" ? 0 : 1;
    item.Title = cut(rest);
    item.Path = rest;
    return item;
}

void RubTable::AppendRubItem(const TRubItem &item)
{
    // The file's own lines must be in m_items before this one, or the new item would take the
    // first place.
    readAll();
    // Title and path share one string because append() keeps the path as a distance from the
    // title. The items point into these strings, so m_copies must keep them in place as it grows.
    const std::string &texts = m_copies.emplace_back(std::string(item.Title) + std::string(item.Path));
    TRubItem copy = item;
    copy.Title = std::string_view(texts).substr(0, item.Title.size());
    copy.Path = std::string_view(texts).substr(item.Title.size());
    append(copy);
}

void RubTable::append(const TRubItem &item)
{
    // A line without a title field gives an empty title with no bytes of its own; it
    // stands at the path.
    const char *title = item.Title.data() ? item.Title.data() : item.Path.data();
    // The top bit of the path's length marks a document, which leaves 31 bits for the length
    // itself. The path is found by its distance from the title: 4 for "Law|x.htm", three letters
    // and the bar.
    m_items.push_back({title, static_cast<std::uint32_t>(item.Title.size()),
                       static_cast<std::uint32_t>(item.Path.size()) | (std::uint32_t{item.IsDocument == 1} << 31),
                       static_cast<std::int32_t>(item.Path.data() - title), item.Parent});
    m_ids.push_back(item.Id);
}

void RubTable::LoadRubFile(const std::string &path) { LoadRubFile(path, std::nullopt); }

void RubTable::LoadRubFile(const std::string &path, const std::optional<RubFacts> &facts,
                           const std::optional<std::string> &starts, const std::optional<std::string> &links)
{
    readAll();
    FileBytes bytes;
    int error = 0;
    // Mapped on demand: a catalog read through its facts touches only the lines asked for.
    if (!bytes.map(path, error, FileBytes::kTableLimit, false))
        throw Error(openErrorText(error, path));
    // The facts are used only for an empty table and a file of the same size and modification
    // time; otherwise the file is parsed below. Nothing is parsed on this way, so a bad line is
    // not reported here.
    if (m_items.empty() && facts && facts->plain && facts->size == bytes.size() &&
        facts->modified == bytes.modified()) {
        m_file = std::move(bytes);
        m_fromFile = true;
        m_facts = facts;
        m_startsPath = starts;
        m_linksPath = links;
        m_linesRead = std::make_unique<LinesRead>();
        return;
    }
    m_file = std::move(bytes);
    m_file.willReadAll();
    m_fromFile = true;
    const bool whole = m_items.empty();
    // parse() may throw; the flag is false meanwhile, so a load that fails halfway never counts as
    // plain. It becomes true only when this file's items are the table's only ones.
    m_plain = false;
    parse(m_file.view());
    m_plain = whole;
}

void RubTable::LoadRubBytes(std::string_view data)
{
    readAll();
    m_plain = false;
    // The items are views, so the caller's bytes are copied to live as long as the table.
    parse(m_copies.emplace_back(data));
}

void RubTable::readAll()
{
    if (!m_facts)
        return;
    // m_facts being set is what marks the table as unread, so it goes first, and the starts that
    // served it go with it. m_startsStored points into m_startsFile and must not outlive it.
    m_facts.reset();
    m_starts = {};
    m_startsFile = FileBytes();
    m_startsStored = nullptr;
    m_findingStarts.reset();
    m_file.willReadAll();
    try {
        parse(m_file.view());
    } catch (const Error &) {
        // A file that is not what its facts say: the items before the line that fails stay.
    }
}

void RubTable::findStarts() const
{
    // One entry more than there are lines: line n ends where entry n + 1 stands, and the last line
    // needs that too.
    const std::size_t count = static_cast<std::size_t>(m_facts->lines) + 1;
    if (m_startsPath) {
        FileBytes file;
        int error = 0;
        const std::string factsLine = m_facts->Format();
        // The stored starts must open with the same facts and have exactly the size these call
        // for: for 3 lines, 16 bytes after the facts line. On any mismatch the starts are found
        // from the catalog itself.
        if (file.map(*m_startsPath, error, FileBytes::kTableLimit, false) && file.view().starts_with(factsLine) &&
            file.size() == factsLine.size() + 4 * count) {
            m_startsFile = std::move(file);
            m_startsStored = m_startsFile.view().data() + factsLine.size();
            m_startsFile.willReadAll(); // a fault every few items asked for costs more
            return;
        }
    }
    m_file.willReadAll();
    m_starts = cutStarts(m_file.view(), count);
}

void RubTable::haveStarts() const
{
    m_findingStarts([this] {
        // A table that was moved may bring its starts along while the guard starts afresh, so what
        // is there is checked before any work.
        if (m_starts.empty() && !m_startsStored)
            findStarts();
    });
}

std::size_t RubTable::lineStart(std::int32_t n) const
{
    haveStarts();
    const auto i = static_cast<std::size_t>(n);
    return m_startsStored ? OffsetAt(m_startsStored + 4 * i) : m_starts[i];
}

RubTable::LinePlace RubTable::reach(std::size_t offset, const LinePlace &after, const Window &window) const
{
    // Hits close together are met walking; the starts (a mapped file, or a pass to find them)
    // are read only for a hit further on.
    constexpr int kWalk = 8;
    const std::string_view text = m_file.view();
    const std::int32_t lines = m_facts->lines;
    // The search begins at the line behind `after`, so offsets must be asked for in ascending
    // order; an offset before that line would still be given that line. An `after.n` below 0 means
    // no earlier hit.
    std::int32_t n = after.n + 1;
    std::size_t start = after.n < 0 ? 0 : after.end;
    // Where the line from `start` ends: found in the window when it ends there.
    const auto endOf = [&](std::size_t from) {
        if (from >= window.base && from < window.base + window.bytes.size()) {
            const std::size_t end = nextStart(window.bytes, from - window.base);
            // An end equal to the window's size may only mean that the window stopped inside the
            // line, so it counts only when the window reaches the end of the text.
            if (end < window.bytes.size() || window.base + window.bytes.size() == text.size())
                return window.base + end;
        }
        return nextStart(text, from);
    };
    // A walk from a line before the window would go through the mapping.
    const bool walk = window.bytes.empty() || start >= window.base;
    for (int walked = 0; walk && walked < kWalk && n < lines; ++walked, ++n) {
        start = std::min(start, text.size());
        const std::size_t end = endOf(start);
        if (offset < end)
            return {n, start, end};
        start = end;
    }
    // The entry past the last line is where that line ends; an offset from there on belongs to no
    // line, told by -1.
    if (n >= lines || offset >= lineStart(lines))
        return {-1, 0, 0};
    // The last line from n on that starts at or before the offset. Starts out of order (a
    // file that lies about itself) give some line, never one outside the table or the text.
    std::int32_t low = n;
    std::int32_t high = lines - 1;
    while (low < high) {
        // The middle is rounded up: with low 4 and high 5, rounding down would give 4 again and
        // the loop would never end.
        const std::int32_t middle = low + (high - low + 1) / 2;
        if (lineStart(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    const std::size_t end = std::min(lineStart(low + 1), text.size());
    return {low, std::min(lineStart(low), end), end};
}

std::string_view RubTable::lineIn(const LinePlace &place, const Window &window) const
{
    const std::size_t length = place.end - place.start;
    // A line wholly inside the window is a view into the window's bytes and lasts only as long as
    // they do; another one comes from the mapping.
    if (place.start >= window.base && place.end <= window.base + window.bytes.size())
        return WithoutLineBreak(window.bytes.substr(place.start - window.base, length));
    return WithoutLineBreak(m_file.view().substr(place.start, length));
}

std::optional<std::string_view> RubTable::readLineByCall(std::int32_t n) const
{
    // Once `full` is set it stays so, and later calls leave without the lock. Relaxed order is
    // enough because the flag guards no data: the kept lines are read under the lock.
    if (!m_linesRead || !m_file.peeksByReading() || m_linesRead->full.load(std::memory_order_relaxed))
        return std::nullopt;
    const std::lock_guard lock(m_linesRead->lock);
    if (const auto kept = m_linesRead->lines.find(n); kept != m_linesRead->lines.end())
        return kept->second;
    // More lines than half the catalog's pages touch most of them anyway.
    if (m_linesRead->lines.size() >= std::min(kLinesReadMost, m_file.size() / 8192) ||
        m_linesRead->bytes >= kLineBytesReadMost) {
        m_linesRead->full.store(true, std::memory_order_relaxed);
        return std::nullopt;
    }
    haveStarts();
    std::size_t start = 0, end = 0;
    if (m_startsStored) {
        char scratch[8];
        // The entries for n and n + 1 lie side by side, so one read of 8 bytes gives both ends of
        // the line.
        const auto at = static_cast<std::size_t>(m_startsStored - m_startsFile.view().data()) + 4 * std::size_t(n);
        const std::string_view both = m_startsFile.peek(at, 8, scratch);
        if (both.size() < 8)
            return std::nullopt;
        start = OffsetAt(both.data());
        end = OffsetAt(both.data() + 4);
    } else {
        start = lineStart(n);
        end = lineStart(n + 1);
    }
    end = std::min(end, m_file.size());
    start = std::min(start, end);
    // The buffer belongs to m_linesRead, since the line kept in the map and given to the caller
    // may be a view into it. The strings must therefore stay in place as more are added.
    std::string &text = m_linesRead->texts.emplace_back(end - start, '\0');
    m_linesRead->bytes += text.size();
    const std::string_view line = WithoutLineBreak(m_file.peek(start, end - start, text.data()));
    m_linesRead->lines.emplace(n, line);
    return line;
}

std::string_view RubTable::lineFromStarts(std::int32_t n) const
{
    if (const auto line = readLineByCall(n))
        return *line;
    const std::string_view text = m_file.view();
    std::size_t start = lineStart(n);
    std::size_t end = lineStart(n + 1);
    // The end is limited first and the start then by it, so the length cannot go below zero: a
    // stored start of 900 with an end of 700 gives an empty line.
    end = std::min(end, text.size());
    start = std::min(start, end);
    return WithoutLineBreak(text.substr(start, end - start));
}

std::size_t RubTable::nextStartIn(std::string_view text, std::size_t p) { return nextStart(text, p); }

std::string_view RubTable::nextLine(std::string_view text, std::size_t &p)
{
    // At the end of the text this gives an empty line and leaves `p` at the text's size, so a
    // caller's loop has to test `p` itself.
    const std::size_t start = std::min(p, text.size());
    p = nextStart(text, start);
    return WithoutLineBreak(text.substr(start, p - start));
}

RubTable::TitleField RubTable::titleField(std::string_view line)
{
    std::string_view rest = line;
    cut(rest);
    cut(rest);
    const bool document = cut(rest) != "ai_Folder";
    return {document, cut(rest)};
}

TRubItem RubTable::itemFromLine(std::int32_t n) const { return readLine(lineFromStarts(n)); }

TRubItem RubTable::readLine(std::string_view line)
{
    // The facts say every line reads; a file that lies about itself gets zeros, not an error.
    TRubItem item;
    std::string_view rest = line;
    if (!TryParseInteger(cut(rest), item.Id))
        item.Id = 0;
    if (!TryParseInteger(cut(rest), item.Parent))
        item.Parent = 0;
    item.IsDocument = cut(rest) == "ai_Folder" ? 0 : 1;
    item.Title = cut(rest);
    item.Path = rest;
    return item;
}

RubTable::Link RubTable::readLink(std::string_view line)
{
    std::string_view rest = line;
    cut(rest);
    Link link{0, true};
    if (!TryParseInteger(cut(rest), link.parent))
        link.parent = 0;
    link.isDocument = cut(rest) != "ai_Folder";
    return link;
}

std::string RubTable::FormatStarts(const RubFacts &facts) const
{
    std::string out = facts.Format();
    // The layout findStarts() expects: the facts line, then four bytes for each line and for the
    // end of the last.
    for (const std::uint32_t start : cutStarts(m_file.view(), static_cast<std::size_t>(facts.lines) + 1))
        AppendOffset(out, start);
    return out;
}

std::optional<std::string> RubTable::FormatLinks(const RubFacts &facts) const
{
    // The links come from parsed items, so there are none while the table still reads through its
    // facts, or when the facts count other lines than it holds.
    if (m_facts || static_cast<std::size_t>(facts.lines) != m_items.size())
        return std::nullopt;
    std::string out = facts.Format();
    out.reserve(out.size() + 4 * m_items.size());
    for (const Stored &item : m_items) {
        // A negative parent would set the top bit, which the next step uses for the document mark.
        if (item.parent < 0)
            return std::nullopt;
        // A document with parent 5 is stored as 0x80000005, a folder with the same parent as
        // 0x00000005.
        AppendOffset(out, static_cast<std::uint32_t>(item.parent) | (item.pathLength & 0x80000000u));
    }
    return out;
}

FileBytes RubTable::mapLinks() const
{
    FileBytes file;
    int error = 0;
    if (!m_linksPath || !file.map(*m_linksPath, error, FileBytes::kTableLimit, false))
        return {};
    const std::string factsLine = m_facts->Format();
    // One entry for each line here, without the extra one that the starts have.
    if (!file.view().starts_with(factsLine) ||
        file.size() != factsLine.size() + 4 * static_cast<std::size_t>(m_facts->lines))
        return {};
    file.willReadAll();
    return file;
}

std::optional<RubFacts> RubTable::Facts() const
{
    if (m_facts)
        return m_facts;
    if (!m_fromFile)
        return std::nullopt;
    RubFacts facts;
    facts.size = m_file.size();
    facts.modified = m_file.modified();
    facts.lines = RubCount();
    // Plain means that each item can be read again from the file's own line. A copy in m_copies
    // stands for an added item or a line with a CR inside, and parsing stops at a line that opens
    // with \x1A, so either rules it out. The walk over the tree comes last, as the dearest test.
    facts.plain = m_plain && m_copies.empty() && m_file.view().find('\x1A') == std::string_view::npos && inTreeOrder();
    return facts;
}

bool RubTable::inTreeOrder() const
{
    // The path from the root to the item before: a parent must stand on it.
    std::vector<std::int32_t> path;
    std::vector<std::int32_t> depth(m_items.size(), 0);
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        const std::int32_t parent = m_items[k].parent;
        std::int32_t level = 0;
        if (k > 0) {
            // A parent is the place of an earlier item in the table, not its id; being earlier,
            // its depth is already known.
            if (parent < 0 || static_cast<std::size_t>(parent) >= k)
                return false;
            level = depth[static_cast<std::size_t>(parent)] + 1;
            const auto at = static_cast<std::size_t>(level - 1);
            // With parents 0, 0, 1, 0 the path ends as items 0 and 3. A fifth item with parent 1
            // then fails, because item 3 has taken the place of item 1: its branch is closed.
            if (at >= path.size() || path[at] != parent)
                return false;
        }
        depth[k] = level;
        path.resize(static_cast<std::size_t>(level));
        path.push_back(static_cast<std::int32_t>(k));
    }
    return true;
}

void RubTable::parse(std::string_view data)
{
    // The line breaks plus one are the most items these bytes can give, so both vectors grow once.
    std::size_t lines = 1;
    for (const char *p = data.data(), *end = p + data.size();
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    m_items.reserve(m_items.size() + lines);
    m_ids.reserve(m_ids.size() + lines);
    std::size_t p = 0;
    // \x1A ends the catalog only as the first byte of a line; further in it is part of the line. A
    // line break at the very end starts no empty line after it.
    for (std::size_t number = 1; p < data.size() && data[p] != '\x1A'; ++number) {
        const void *lf = std::memchr(data.data() + p, '\n', data.size() - p);
        const std::size_t end =
            lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - data.data()) : data.size();
        const std::string_view raw = data.substr(p, end - p);
        p = lf ? end + 1 : end;
        CheckLineLength(raw, number);
        // A CR never ends a line here; it simply disappears. Most lines end with CR LF, and
        // only a CR inside a line costs a copy.
        const std::size_t cr = raw.find('\r');
        // Without a CR, substr(0, npos) takes the whole line; with one at the end, it drops just
        // that byte.
        if (cr == std::string_view::npos || cr + 1 == raw.size()) {
            append(ParseRubLine(raw.substr(0, cr)));
            continue;
        }
        // The item's views point into this copy. It also keeps Facts() from calling the file
        // plain, as a line read straight from the file would still have its CR.
        std::string &line = m_copies.emplace_back();
        for (const char c : raw) {
            if (c != '\r')
                line += c;
        }
        append(ParseRubLine(line));
    }
}

} // namespace lexarium::data
