#pragma once

#include "file_bytes.h"
#include "index_files.h"
#include "once.h"
#include "text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lexarium::data {

// One catalog item. Title and Path are views: into the line given to ParseRubLine, or,
// for an item of a RubTable, into bytes the table keeps.
struct TRubItem {
    std::int32_t Id = 0;
    std::int32_t Parent = 0;
    std::uint8_t IsDocument = 1;
    std::string_view Title;
    std::string_view Path;
};

TRubItem ParseRubLine(std::string_view line);

// The catalog's item table: item N is line N of the catalog file.
class RubTable final
{
public:
    // Appends one item per line of the file. On an error the items of the lines before
    // the failing one stay, and Error is thrown.
    void LoadRubFile(const std::string &path);
    // The same, unless `facts` describes the file as it is and says it is plain: then the
    // lines are found only when an item is first asked for, and each item is read from its
    // line when asked for. Such a table never throws after loading.
    // `starts`, when given, names the file where `build` wrote where each line starts
    // (index\Rub.lines), read instead of the catalog's lines when it bears the same facts line;
    // `links` the same for each item's parent and kind (index\Rub.links, FormatLinks).
    void LoadRubFile(const std::string &path, const std::optional<RubFacts> &facts,
                     const std::optional<std::string> &starts = std::nullopt,
                     const std::optional<std::string> &links = std::nullopt);
    // The same, for catalog bytes already in memory.
    void LoadRubBytes(std::string_view bytes);

    // Appends a copy of the item, its texts included.
    void AppendRubItem(const TRubItem &item);
    std::int32_t RubCount() const { return m_facts ? m_facts->lines : static_cast<std::int32_t>(m_items.size()); }
    TRubItem GetRubItem(std::int32_t n) const
    {
        if (m_facts)
            return itemFromLine(n);
        const auto i = static_cast<std::size_t>(n);
        const Stored &item = m_items[i];
        return {m_ids[i],
                item.parent,
                static_cast<std::uint8_t>(item.pathLength >> 31),
                {item.title, item.titleLength},
                {item.title + item.pathDelta, item.pathLength & 0x7FFFFFFFu}};
    }
    bool IsDocumentItem(std::int32_t n) const
    {
        if (m_facts)
            return n >= 0 && n < RubCount() && itemFromLine(n).IsDocument == 1;
        return n >= 0 && n < RubCount() && (m_items[static_cast<std::size_t>(n)].pathLength >> 31) == 1;
    }

    // Calls `take` with the number, IsDocument and Title of every item in order: for a
    // file with facts, one walk along its lines rather than a lookup per item.
    template <typename Take> void ForEachTitle(Take &&take) const
    {
        if (!m_facts) {
            for (std::int32_t n = 0; n < RubCount(); ++n) {
                const TRubItem item = GetRubItem(n);
                take(n, item.IsDocument == 1, item.Title);
            }
            return;
        }
        m_file.willReadAll();
        const std::string_view text = m_file.view();
        std::size_t p = 0;
        for (std::int32_t n = 0; n < m_facts->lines; ++n) {
            const std::string_view line = nextLine(text, p);
            const TitleField field = titleField(line);
            take(n, field.isDocument, field.title);
        }
    }

    // Calls `take` as ForEachTitle does, for the lines that hold a position `next(text, from)`
    // gives (the first at or after `from` worth a look, text.size() when there is none),
    // each once and in order; the lines between are not split into fields. A table not read from a
    // file with facts calls `take` for every item.
    template <typename Next, typename Take> void ForEachTitleAt(Next &&next, Take &&take) const
    {
        if (!m_facts) {
            ForEachTitle(std::forward<Take>(take));
            return;
        }
        if (m_file.peeksByReading()) {
            forEachTitleAtByReads(next, take);
            return;
        }
        m_file.willReadAll();
        const std::string_view text = m_file.view();
        LinePlace place{-1, 0, 0};
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t at = next(text, from);
            if (at >= text.size())
                break;
            place = reach(at, place, Window{});
            if (place.n < 0)
                break;
            const TitleField field = titleField(WithoutLineBreak(text.substr(place.start, place.end - place.start)));
            take(place.n, field.isDocument, field.title);
            from = std::max(at + 1, place.end);
        }
    }

    // Calls `take` with the number and the item of every item in order, as ForEachTitle.
    // The item's texts last only for the call.
    template <typename Take> void ForEachItem(Take &&take) const
    {
        if (!m_facts) {
            for (std::int32_t n = 0; n < RubCount(); ++n)
                take(n, GetRubItem(n));
            return;
        }
        forEachLine([&](std::int32_t n, std::string_view line) { take(n, readLine(line)); });
    }

    // Calls `take` with the number, Parent and IsDocument of every item in order: what a
    // tree is made of, without the titles and paths, which are most of a line.
    template <typename Take> void ForEachLink(Take &&take) const
    {
        if (!m_facts) {
            for (std::int32_t n = 0; n < RubCount(); ++n) {
                const Stored &item = m_items[static_cast<std::size_t>(n)];
                take(n, item.parent, (item.pathLength >> 31) == 1);
            }
            return;
        }
        // Four bytes an item rather than a pass over every line: the tree of a million
        // items is built while the program starts.
        if (const FileBytes links = mapLinks(); !links.view().empty()) {
            const char *link = links.view().data() + links.view().size() - 4 * static_cast<std::size_t>(m_facts->lines);
            for (std::int32_t n = 0; n < m_facts->lines; ++n, link += 4) {
                const std::uint32_t value = OffsetAt(link);
                take(n, static_cast<std::int32_t>(value & 0x7FFFFFFFu), (value >> 31) == 1);
            }
            return;
        }
        forEachLine([&](std::int32_t n, std::string_view line) {
            const Link link = readLink(line);
            take(n, link.parent, link.isDocument);
        });
    }

    // True when the items are read from their lines as asked for (a file with facts).
    bool fromFacts() const { return m_facts.has_value(); }
    // The facts of a full read of the file, for Rub.info; nothing for a table not loaded
    // from a file.
    std::optional<RubFacts> Facts() const;
    // The text of index\Rub.lines for this table, described by `facts`: the facts line, then
    // where each line starts and where the last one ends, four bytes each.
    std::string FormatStarts(const RubFacts &facts) const;
    // The text of index\Rub.links for this table: the facts line, then each item's parent
    // with the kind in the top bit (1: a document), four bytes each; nothing when a parent
    // does not fit in 31 bits, which a plain catalog allows only its first item.
    std::optional<std::string> FormatLinks(const RubFacts &facts) const;

private:
    struct TitleField {
        bool isDocument;
        std::string_view title;
    };
    // The line from `p` without its line break, `p` moved to the next one.
    static std::string_view nextLine(std::string_view text, std::size_t &p);
    static TitleField titleField(std::string_view line);
    struct LinePlace {
        std::int32_t n;    // -1: none, or after the last line
        std::size_t start; // where the line starts
        std::size_t end;   // where the next one starts
    };
    // Bytes of the catalog read into memory: `bytes` are those from `base` on.
    struct Window {
        std::string_view bytes;
        std::size_t base = 0;
    };
    // The line of a file with facts that holds the byte at `offset`, after the line `after`:
    // a few lines are walked to, one further on is found through the line starts. Lines
    // inside `window` are walked there rather than in the mapping.
    LinePlace reach(std::size_t offset, const LinePlace &after, const Window &window) const;
    // The line at `place`, without its line break, from the window when it lies inside it.
    std::string_view lineIn(const LinePlace &place, const Window &window) const;
    // ForEachTitleAt over a catalog read a window at a time into one small buffer: the
    // first touch of each page of a mapping costs more than reading it. Only the lines at the
    // positions found are walked to; a title lives until `take` returns.
    static constexpr std::size_t kTitleWindow = std::size_t{1} << 14;
    static constexpr std::size_t kItemWindow = std::size_t{1} << 17;
    // Windows overlap by as much, so that two bytes `next` looks for together are found
    // when they stand on either side of a window's end.
    static constexpr std::size_t kTitleOverlap = 16;
    // Calls `take` with the number and the line of every item of a file with facts, in order.
    template <typename Take> void forEachLine(Take &&take) const
    {
        if (m_file.peeksByReading()) {
            forEachLineByReads(take);
            return;
        }
        m_file.willReadAll();
        const std::string_view text = m_file.view();
        std::size_t p = 0;
        for (std::int32_t n = 0; n < m_facts->lines; ++n)
            take(n, nextLine(text, p));
    }
    // forEachLine over a mapped file, read a window at a time: a pass through a fresh mapping
    // costs several times the read. A line longer than a window is taken from the mapping.
    template <typename Take> void forEachLineByReads(Take &take) const
    {
        const auto buffer = std::make_unique_for_overwrite<char[]>(kItemWindow);
        const std::string_view text = m_file.view();
        std::size_t base = 0;
        std::string_view window;
        std::size_t p = 0; // where line n starts in the text
        for (std::int32_t n = 0; n < m_facts->lines; ++n) {
            const auto whole = [&](std::size_t from, std::size_t end) {
                return end > from && (window[end - 1] == '\n' || base + window.size() == text.size());
            };
            const bool inWindow = p >= base && p < base + window.size();
            std::size_t from = p - base;
            std::size_t end = inWindow ? nextStartIn(window, from) : 0;
            if (!inWindow || !whole(from, end)) {
                base = std::min(p, text.size());
                window = m_file.peek(base, kItemWindow, buffer.get());
                from = 0;
                end = nextStartIn(window, 0);
            }
            if (whole(from, end)) {
                take(n, WithoutLineBreak(window.substr(from, end - from)));
                p = base + end;
            } else {
                take(n, nextLine(text, p));
            }
        }
    }
    static std::size_t nextStartIn(std::string_view text, std::size_t p);

    template <typename Next, typename Take> void forEachTitleAtByReads(Next &next, Take &take) const
    {
        const auto buffer = std::make_unique_for_overwrite<char[]>(kTitleWindow);
        const std::size_t size = m_file.size();
        LinePlace place{-1, 0, 0};
        for (std::size_t base = 0; base < size;) {
            const Window window{m_file.peek(base, kTitleWindow, buffer.get()), base};
            std::size_t from = place.n >= 0 && place.end > base ? place.end - base : 0;
            while (from < window.bytes.size()) {
                const std::size_t at = next(window.bytes, from);
                if (at >= window.bytes.size())
                    break;
                place = reach(base + at, place, window);
                if (place.n < 0)
                    return;
                const TitleField field = titleField(lineIn(place, window));
                take(place.n, field.isDocument, field.title);
                from = std::max(at + 1, place.end - base);
            }
            if (window.bytes.size() < kTitleWindow)
                break;
            base += kTitleWindow - kTitleOverlap;
        }
    }
    std::size_t lineStart(std::int32_t n) const;
    // Finds where the lines start, once.
    void haveStarts() const;
    // The item of a line of a file with facts: numbers that do not read give 0.
    static TRubItem readLine(std::string_view line);
    struct Link {
        std::int32_t parent;
        bool isDocument;
    };
    // The Parent and IsDocument of such a line, as readLine reads them.
    static Link readLink(std::string_view line);
    void parse(std::string_view data);
    void append(const TRubItem &item);
    TRubItem itemFromLine(std::int32_t n) const;
    std::string_view lineFromStarts(std::int32_t n) const;
    // Line n read by a call into a copy the table keeps, for the first few lines asked for
    // one by one; nothing once kLinesReadMost are kept (the mapping serves from there on).
    std::optional<std::string_view> readLineByCall(std::int32_t n) const;
    void findStarts() const;
    // index\Rub.links mapped, when it bears the facts line and one link an item; else empty.
    FileBytes mapLinks() const;
    // A table with facts read in full, before it is changed.
    void readAll();
    bool inTreeOrder() const;

    // An item in 24 bytes: a catalog of a hundred thousand items is read in the time its
    // memory takes to be handed out, so the less of it the better. The path lies
    // `pathDelta` bytes from the title; the top bit of `pathLength` is IsDocument.
    struct Stored {
        const char *title;
        std::uint32_t titleLength;
        std::uint32_t pathLength;
        std::int32_t pathDelta;
        std::int32_t parent;
    };
    std::vector<Stored> m_items;
    std::vector<std::int32_t> m_ids;
    // The catalog file (its items point into it), and copies of the lines that had to be
    // changed (CRs taken out) and of appended items' texts. Neither moves its bytes.
    FileBytes m_file;
    std::deque<std::string> m_copies;
    // A file with facts: where each line starts, found when an item is first asked for.
    std::optional<RubFacts> m_facts;
    std::optional<std::string> m_startsPath;
    std::optional<std::string> m_linksPath;
    Once m_findingStarts; // by the first thread that asks
    mutable std::vector<std::uint32_t> m_starts;
    mutable FileBytes m_startsFile;
    mutable const char *m_startsStored = nullptr; // the starts in m_startsFile
    // The lines read by calls: a result list of a few hundred documents scattered over a
    // large catalog touches a page of it for each, and a page's first touch costs several
    // reads of a line. A longer list reads most pages anyway, through the mapping.
    static constexpr std::size_t kLinesReadMost = 512;
    // And at most so many bytes of copies, however long a hostile catalog's lines.
    static constexpr std::size_t kLineBytesReadMost = std::size_t{1} << 18;
    struct LinesRead {
        std::mutex lock;
        std::atomic<bool> full{false};
        std::unordered_map<std::int32_t, std::string_view> lines;
        std::size_t bytes = 0;
        std::deque<std::string> texts;
    };
    mutable std::unique_ptr<LinesRead> m_linesRead = std::make_unique<LinesRead>();
    // A file read in full: whether every line read as an item, as it stands.
    bool m_plain = false;
    bool m_fromFile = false;
};

} // namespace lexarium::data
