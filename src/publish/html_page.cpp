#include "html_page.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <unicode/utf8.h>

namespace lexarium::publish {

namespace {

constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

} // namespace

namespace {

std::string foldWhiteSpace(const std::string &text)
{
    // Written through a pointer into room made at once: a page's text is folded a byte at a time.
    std::string folded(text.size(), '\0');
    char *out = folded.data();
    bool blank = true;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && blank)
            continue;
        *out++ = space ? ' ' : c;
        blank = space;
    }
    auto size = static_cast<std::size_t>(out - folded.data());
    while (size > 0 && folded[size - 1] == ' ')
        --size;
    folded.resize(size);
    return folded;
}

bool is(const xmlChar *name, const char *what)
{
    return xmlStrcasecmp(name, reinterpret_cast<const xmlChar *>(what)) == 0;
}

bool isHeading(const xmlChar *name)
{
    return name && xmlStrlen(name) == 2 && (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '6';
}

const char *const kReferenceAttributes[][2] = {{"img", "src"},     {"frame", "src"},       {"iframe", "src"},
                                               {"script", "src"},  {"embed", "src"},       {"link", "href"},
                                               {"object", "data"}, {"body", "background"}, {"input", "src"}};

// The lists of links of a page, nested as the page nests them, built as the parser reports
// the elements. A list is found from its top by a path of entry numbers, never by a pointer
// into entries that later ones may move.
class ContentsLists final
{
public:
    void start(const xmlChar *name, const xmlChar **attributes)
    {
        if (is(name, "ul") || is(name, "ol") || is(name, "dl")) {
            Frame frame;
            frame.definitions = is(name, "dl");
            if (m_frames.empty()) {
                m_lists.emplace_back();
                frame.list = m_lists.size() - 1;
            } else {
                const Frame &outer = m_frames.back();
                frame.list = outer.list;
                frame.path = outer.path;
                // A list inside an entry (or in the dd after a dt) holds that entry's children;
                // one deeper than a book's contents go stays at the level it is in.
                const std::vector<ContentsEntry> &entries = entriesAt(outer);
                if ((outer.inEntry || outer.inDefinition) && !entries.empty() && outer.path.size() < kDeepest)
                    frame.path.push_back(entries.size() - 1);
            }
            m_frames.push_back(std::move(frame));
            return;
        }
        if (m_frames.empty())
            return;
        Frame &frame = m_frames.back();
        if ((is(name, "li") && !frame.definitions) || (is(name, "dt") && frame.definitions)) {
            entriesAt(frame).emplace_back();
            frame.inEntry = true;
            frame.inDefinition = false;
        } else if (is(name, "dd") && frame.definitions) {
            frame.inDefinition = true;
        } else if (is(name, "a") && frame.inEntry && attributes) {
            std::vector<ContentsEntry> &entries = entriesAt(frame);
            if (entries.empty() || !entries.back().address.empty())
                return;
            for (const xmlChar **a = attributes; a[0]; a += 2) {
                if (a[1] && is(a[0], "href")) {
                    entries.back().address = reinterpret_cast<const char *>(a[1]);
                    m_inLink = true;
                }
            }
        }
    }

    void end(const xmlChar *name)
    {
        if (is(name, "a"))
            m_inLink = false;
        if (m_frames.empty())
            return;
        Frame &frame = m_frames.back();
        if (is(name, "ul") || is(name, "ol") || is(name, "dl"))
            m_frames.pop_back();
        else if (is(name, "li") || is(name, "dt"))
            frame.inEntry = false;
        else if (is(name, "dd"))
            frame.inDefinition = false;
    }

    void text(std::string_view piece)
    {
        if (!m_inLink || m_frames.empty())
            return;
        std::vector<ContentsEntry> &entries = entriesAt(m_frames.back());
        if (!entries.empty() && entries.back().text.size() < kLongestText)
            entries.back().text.append(piece);
    }

    // The largest list that nests another.
    std::vector<ContentsEntry> take()
    {
        std::size_t best = 0, bestSize = 0;
        for (std::size_t i = 0; i < m_lists.size(); ++i) {
            const std::size_t size = count(m_lists[i]);
            if (nests(m_lists[i]) && size > bestSize) {
                best = i;
                bestSize = size;
            }
        }
        return bestSize > 0 ? std::move(m_lists[best]) : std::vector<ContentsEntry>();
    }

private:
    static constexpr std::size_t kDeepest = 16;
    static constexpr std::size_t kLongestText = 4096;

    struct Frame {
        std::size_t list = 0;
        std::vector<std::size_t> path; // entry numbers from the top list down to this list's owner
        bool definitions = false;      // a dl: dt entries, dd children
        bool inEntry = false;
        bool inDefinition = false;
    };

    std::vector<ContentsEntry> &entriesAt(const Frame &frame)
    {
        std::vector<ContentsEntry> *entries = &m_lists[frame.list];
        for (const std::size_t i : frame.path)
            entries = &(*entries)[i].children;
        return *entries;
    }
    static std::size_t count(const std::vector<ContentsEntry> &entries)
    {
        std::size_t n = entries.size();
        for (const ContentsEntry &entry : entries)
            n += count(entry.children);
        return n;
    }
    static bool nests(const std::vector<ContentsEntry> &entries)
    {
        return std::any_of(entries.begin(), entries.end(), [](const ContentsEntry &e) { return !e.children.empty(); });
    }

    std::vector<std::vector<ContentsEntry>> m_lists;
    std::vector<Frame> m_frames;
    bool m_inLink = false;
};

// The page as the parser reports it, element by element: no document tree is built.
struct Reader {
    HtmlPage page;
    std::string title;
    std::string heading;
    std::string body;
    int skipped = 0; // inside <head>, <script> or <style>
    bool inTitle = false;
    bool titleDone = false;
    int headingDepth = 0;
    bool headingDone = false;
    bool readableOnly = false;         // the text a reader sees: no attributes, no references
    bool anchors = false;              // the places inside the page are gathered
    char blockBreak = ' ';             // what an element other than a text element leaves in that text
    ContentsLists *contents = nullptr; // the lists of links, when asked for

    static Reader &of(void *context)
    {
        return *static_cast<Reader *>(static_cast<htmlParserCtxtPtr>(context)->_private);
    }

    // Text elements that a reader sees within a line: in the readable text they join what
    // stands around them ("<a>Debian</a>." is "Debian.").
    static bool isInline(const xmlChar *name)
    {
        static constexpr const char *kInline[] = {"a",   "abbr", "acronym", "b",    "big",    "cite",   "code",
                                                  "dfn", "em",   "font",    "i",    "kbd",    "mark",   "q",
                                                  "s",   "samp", "small",   "span", "strike", "strong", "sub",
                                                  "sup", "tt",   "u",       "var",  "label",  "nobr"};
        return std::any_of(std::begin(kInline), std::end(kInline), [name](const char *tag) { return is(name, tag); });
    }

    static void start(void *context, const xmlChar *name, const xmlChar **attributes)
    {
        Reader &r = of(context);
        if (r.contents)
            r.contents->start(name, attributes);
        r.breakRun(name);
        if (is(name, "title") && !r.titleDone)
            r.inTitle = true;
        else if (is(name, "head") || is(name, "script") || is(name, "style"))
            ++r.skipped;
        if (isHeading(name) && !r.headingDone)
            ++r.headingDepth;
        if (r.readableOnly)
            return;
        if (attributes)
            r.attributeWords(name, attributes);
        for (const auto &pair : kReferenceAttributes) {
            if (!is(name, pair[0]) || !attributes)
                continue;
            for (const xmlChar **a = attributes; a[0]; a += 2) {
                if (a[1] && is(a[0], pair[1]))
                    r.page.references.emplace_back(reinterpret_cast<const char *>(a[1]));
            }
        }
    }

    // An element ends the run of text before it: a block in any case, and for the word index
    // (which has always cut words at every tag) an element within a line too.
    void breakRun(const xmlChar *name)
    {
        if (!isInline(name))
            body += blockBreak;
        else if (!readableOnly)
            body += ' ';
    }

    // Words readers look for that stand in attributes: title="..." and the keywords of the
    // page; and the page's links, for the order of the catalog.
    void attributeWords(const xmlChar *name, const xmlChar **attributes)
    {
        const xmlChar *content = nullptr;
        bool keywords = false;
        for (const xmlChar **a = attributes; a[0]; a += 2) {
            if (!a[1])
                continue;
            const char *value = reinterpret_cast<const char *>(a[1]);
            if (is(a[0], "title") && skipped == 0) {
                body += kUnseen;
                body += value;
                body += kUnseen;
            } else if (is(name, "a") && is(a[0], "href")) {
                page.links.emplace_back(value);
            } else if (anchors && (is(a[0], "id") || (is(name, "a") && is(a[0], "name")))) {
                page.anchors.emplace_back(value, body.size());
            } else if (is(name, "meta") && is(a[0], "name")) {
                keywords = xmlStrcasecmp(a[1], reinterpret_cast<const xmlChar *>("keywords")) == 0;
            } else if (is(name, "meta") && is(a[0], "content")) {
                content = a[1];
            }
        }
        if (keywords && content) {
            body += kUnseen;
            body += reinterpret_cast<const char *>(content);
            body += kUnseen;
        }
    }

    static void end(void *context, const xmlChar *name)
    {
        Reader &r = of(context);
        if (r.contents)
            r.contents->end(name);
        r.breakRun(name);
        if (is(name, "title") && r.inTitle) {
            r.inTitle = false;
            r.titleDone = true;
        } else if ((is(name, "head") || is(name, "script") || is(name, "style")) && r.skipped > 0) {
            --r.skipped;
        }
        if (isHeading(name) && r.headingDepth > 0 && --r.headingDepth == 0)
            r.headingDone = true;
    }

    static void text(void *context, const xmlChar *chars, int length)
    {
        Reader &r = of(context);
        const std::string_view piece(reinterpret_cast<const char *>(chars), static_cast<std::size_t>(length));
        if (r.contents)
            r.contents->text(piece);
        if (r.inTitle) {
            r.title.append(piece);
            return;
        }
        if (r.headingDepth > 0)
            r.heading.append(piece);
        // The parser may hand one run of text over in several pieces: they join as they are.
        if (r.skipped == 0)
            r.body.append(piece);
    }
};

// Parses once; returns false when the page declared no character set of its own.
bool read(std::string_view bytes, const char *encoding, Reader &reader)
{
    // libxml2 sets up its globals on the first parse; two threads that parse first at once
    // lock each other out in that set-up, so it is done once, before any parse.
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!ctxt)
        return true;
    auto *sax = static_cast<htmlSAXHandler *>(xmlMalloc(sizeof(htmlSAXHandler)));
    std::memset(sax, 0, sizeof(htmlSAXHandler));
    sax->startElement = &Reader::start;
    sax->endElement = &Reader::end;
    sax->characters = &Reader::text;
    sax->cdataBlock = &Reader::text;
    xmlFree(ctxt->sax);
    ctxt->sax = sax;
    ctxt->userData = ctxt;
    ctxt->_private = &reader;
    htmlCtxtUseOptions(ctxt, kParseOptions);
    if (encoding)
        xmlSwitchToEncoding(ctxt, xmlFindCharEncodingHandler(encoding));
    htmlParseDocument(ctxt);
    const bool declared = encoding || (ctxt->input && ctxt->input->encoding);
    htmlFreeParserCtxt(ctxt);
    return declared;
}

} // namespace

std::string ReadableText(std::string_view bytes, bool markBlocks)
{
    Reader reader;
    reader.readableOnly = true;
    reader.blockBreak = markBlocks ? kBlockBreak : ' ';
    if (!read(bytes, nullptr, reader)) {
        reader = Reader();
        reader.readableOnly = true;
        reader.blockBreak = markBlocks ? kBlockBreak : ' ';
        read(bytes, IsUtf8(bytes) ? "UTF-8" : "windows-1251", reader);
    }
    return foldWhiteSpace(reader.body);
}

std::vector<ContentsEntry> ContentsOf(std::string_view bytes)
{
    ContentsLists lists;
    Reader reader;
    reader.readableOnly = true;
    reader.contents = &lists;
    if (!read(bytes, nullptr, reader)) {
        lists = ContentsLists();
        reader = Reader();
        reader.readableOnly = true;
        reader.contents = &lists;
        read(bytes, IsUtf8(bytes) ? "UTF-8" : "windows-1251", reader);
    }
    std::vector<ContentsEntry> contents = lists.take();
    const auto fold = [](auto &self, std::vector<ContentsEntry> &entries) -> void {
        for (ContentsEntry &entry : entries) {
            entry.text = foldWhiteSpace(entry.text);
            self(self, entry.children);
        }
    };
    fold(fold, contents);
    return contents;
}

HtmlPage ParseHtmlPage(std::string_view bytes, bool withAnchors)
{
    Reader reader;
    reader.blockBreak = kBlockBreak;
    reader.anchors = withAnchors;
    if (!read(bytes, nullptr, reader)) {
        reader = Reader();
        reader.blockBreak = kBlockBreak;
        reader.anchors = withAnchors;
        read(bytes, IsUtf8(bytes) ? "UTF-8" : "windows-1251", reader);
    }
    HtmlPage page = std::move(reader.page);
    page.title = foldWhiteSpace(reader.title);
    if (page.title.empty())
        page.title = foldWhiteSpace(reader.heading);
    // The words are all that matters of the body's text: its white space is left as it is.
    page.text = kUnseen + page.title + kUnseen + reader.body;
    for (auto &[id, at] : page.anchors)
        at += page.title.size() + 2; // the title stands before the body in `text`
    return page;
}

namespace {

bool isCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    }
    return true;
}

std::size_t skipSpace(std::string_view css, std::size_t p)
{
    while (p < css.size() && isCssSpace(css[p]))
        ++p;
    return p;
}

// url( [quote] address [quote] ) at `p`, just after "url(". Returns where scanning goes on.
std::size_t readUrl(std::string_view css, std::size_t p, std::vector<std::string> &found)
{
    p = skipSpace(css, p);
    if (p < css.size() && (css[p] == '"' || css[p] == '\''))
        ++p;
    const std::size_t start = p;
    while (p < css.size() && css[p] != '"' && css[p] != '\'' && css[p] != ')' && !isCssSpace(css[p]))
        ++p;
    const std::size_t end = p;
    if (end == start)
        return p;
    if (p < css.size() && (css[p] == '"' || css[p] == '\''))
        ++p;
    p = skipSpace(css, p);
    if (p < css.size() && css[p] == ')') {
        found.emplace_back(css.substr(start, end - start));
        return p + 1;
    }
    return end; // not a reference; nothing before `end` can start one that ends differently
}

// @import "address" at `p`, just after "@import".
std::size_t readImport(std::string_view css, std::size_t p, std::vector<std::string> &found)
{
    const std::size_t afterWord = p;
    p = skipSpace(css, p);
    if (p == afterWord || p >= css.size() || (css[p] != '"' && css[p] != '\''))
        return afterWord;
    const std::size_t start = ++p;
    while (p < css.size() && css[p] != '"' && css[p] != '\'')
        ++p;
    if (p >= css.size() || p == start)
        return start;
    found.emplace_back(css.substr(start, p - start));
    return p + 1;
}

} // namespace

std::vector<std::string> StyleSheetReferences(const std::string &css)
{
    // One pass, each byte looked at a bounded number of times: style sheets carry fonts and
    // pictures inline, hundreds of kilobytes in one url(...).
    std::vector<std::string> found;
    const std::string_view text(css);
    std::size_t p = 0;
    while (p < text.size()) {
        if (startsWithNoCase(text, p, "url("))
            p = readUrl(text, p + 4, found);
        else if (startsWithNoCase(text, p, "@import"))
            p = readImport(text, p + 7, found);
        else
            ++p;
    }
    return found;
}

} // namespace lexarium::publish
