#include "fb2_book.h"

#include "html_page.h"
#include "xml_tree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace lexarium::publish {

namespace {

void escape(std::string &out, std::string_view text) { AppendEscaped(out, text); }

// Base64 as <binary> holds it, white space anywhere; decoding stops at "=" or at a byte that
// is not base64. (No library the builder links decodes base64.)
std::string decodeBase64(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        else
            break;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            bytes += static_cast<char>((bits >> 16) & 0xFF);
            bytes += static_cast<char>((bits >> 8) & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count >= 2)
        bytes += static_cast<char>((bits >> (6 * count - 8)) & 0xFF);
    if (count == 3)
        bytes += static_cast<char>((bits >> 2) & 0xFF);
    return bytes;
}

// A picture's file name: the binary's id with only safe characters, an extension from its
// type when it has none, and unique in the book.
std::string pictureName(const std::string &id, const std::string &type, std::set<std::string> &taken)
{
    std::string name;
    for (const char c : id.substr(0, 64)) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || (c == '.' && !name.empty());
        name += safe ? c : '_';
    }
    if (name.empty())
        name = "picture";
    if (name.find('.') == std::string::npos)
        name += type == "image/png" ? ".png" : type == "image/gif" ? ".gif" : ".jpg";
    for (int n = 2; !taken.insert(name).second; ++n)
        name = std::to_string(n) + "-" + name;
    return name;
}

// Writes FB2 elements as HTML for one page of the book.
class PageWriter final
{
public:
    PageWriter(const std::map<std::string, std::string> &pictures, const std::map<std::string, std::size_t> &pageOfId,
               std::size_t page)
        : m_pictures(pictures), m_pageOfId(pageOfId), m_page(page)
    {
    }

    void node(const xmlNode *n, int depth)
    {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            escape(m_out,
                   reinterpret_cast<const char *>(n->content ? n->content : reinterpret_cast<const xmlChar *>("")));
            return;
        }
        if (n->type != XML_ELEMENT_NODE)
            return;
        const std::string id = xml::Attribute(n, "id");
        if (!id.empty()) {
            m_out += "<a id=\"";
            escape(m_out, id);
            m_out += "\"></a>";
        }
        if (xml::Is(n, "section"))
            wrap(n, "<div class=\"section\">", "</div>", depth + 1);
        else if (xml::Is(n, "title")) {
            const std::string level = std::to_string(std::min(depth + 1, 6));
            m_out += "<h" + level + ">";
            bool first = true;
            for (const xmlNode *c = n->children; c; c = c->next) {
                if (xml::Is(c, "p")) {
                    if (!first)
                        m_out += "<br>";
                    first = false;
                    children(c, depth);
                }
            }
            m_out += "</h" + level + ">\n";
        } else if (xml::Is(n, "p"))
            wrap(n, "<p>", "</p>\n", depth);
        else if (xml::Is(n, "subtitle"))
            wrap(n, "<p class=\"subtitle\"><b>", "</b></p>\n", depth);
        else if (xml::Is(n, "emphasis"))
            wrap(n, "<em>", "</em>", depth);
        else if (xml::Is(n, "strong"))
            wrap(n, "<strong>", "</strong>", depth);
        else if (xml::Is(n, "strikethrough"))
            wrap(n, "<s>", "</s>", depth);
        else if (xml::Is(n, "sub") || xml::Is(n, "sup") || xml::Is(n, "code") || xml::Is(n, "table") ||
                 xml::Is(n, "tr") || xml::Is(n, "td") || xml::Is(n, "th")) {
            const std::string name = reinterpret_cast<const char *>(n->name);
            wrap(n, "<" + name + ">", "</" + name + ">", depth);
        } else if (xml::Is(n, "empty-line"))
            m_out += "<br>\n";
        else if (xml::Is(n, "epigraph") || xml::Is(n, "cite"))
            wrap(n, "<blockquote>", "</blockquote>\n", depth);
        else if (xml::Is(n, "poem") || xml::Is(n, "stanza"))
            wrap(n, "<div class=\"poem\">", "</div>\n", depth);
        else if (xml::Is(n, "v"))
            wrap(n, "<p class=\"verse\">", "</p>\n", depth);
        else if (xml::Is(n, "text-author"))
            wrap(n, "<p class=\"author\">", "</p>\n", depth);
        else if (xml::Is(n, "image"))
            image(n);
        else if (xml::Is(n, "a"))
            link(n, depth);
        else
            children(n, depth);
    }

    void children(const xmlNode *n, int depth)
    {
        for (const xmlNode *c = n->children; c; c = c->next)
            node(c, depth);
    }

    void image(const xmlNode *n)
    {
        const std::string href = xml::Attribute(n, "href");
        const auto picture = href.starts_with('#') ? m_pictures.find(href.substr(1)) : m_pictures.end();
        if (picture == m_pictures.end())
            return;
        m_out += "<p class=\"picture\"><img src=\"images/";
        escape(m_out, picture->second);
        m_out += "\" alt=\"\"></p>\n";
    }

    // A link inside the book leads to the page that holds its target; one out of it only to
    // the web or mail.
    void link(const xmlNode *n, int depth)
    {
        std::string href = xml::Attribute(n, "href");
        if (href.starts_with('#')) {
            const auto target = m_pageOfId.find(href.substr(1));
            if (target != m_pageOfId.end() && target->second != m_page)
                href = PageFileName(target->second) + href;
        } else if (!href.starts_with("http://") && !href.starts_with("https://") && !href.starts_with("mailto:"))
            href.clear();
        if (href.empty()) {
            children(n, depth);
            return;
        }
        // A note's mark stands above the line, as books print it.
        const bool note = xml::Attribute(n, "type") == "note";
        m_out += note ? "<sup><a href=\"" : "<a href=\"";
        escape(m_out, href);
        m_out += "\">";
        children(n, depth);
        m_out += note ? "</a></sup>" : "</a>";
    }

    std::string &text() { return m_out; }

    static std::string PageFileName(std::size_t page)
    {
        std::string number = std::to_string(page + 1);
        return std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number + ".html";
    }

private:
    void wrap(const xmlNode *n, const std::string &open, const std::string &close, int depth)
    {
        m_out += open;
        children(n, depth);
        m_out += close;
    }

    const std::map<std::string, std::string> &m_pictures;
    const std::map<std::string, std::size_t> &m_pageOfId;
    std::size_t m_page;
    std::string m_out;
};

void collectIds(const xmlNode *n, std::size_t page, std::map<std::string, std::size_t> &pageOfId)
{
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (const std::string id = xml::Attribute(n, "id"); !id.empty())
            pageOfId.emplace(id, page);
        collectIds(n->children, page, pageOfId);
    }
}

constexpr const char *kStyle = "body{max-width:46em;margin:1em auto;padding:0 1em;font-family:serif;line-height:1.5}"
                               "h1,h2,h3,h4{font-family:sans-serif}blockquote{font-style:italic}"
                               ".poem{margin:1em 2em}.verse{margin:0}.author{text-align:right}"
                               ".picture{text-align:center}img{max-width:100%}";

// What a page of the book holds: nodes of the book drawn in order (the book's description
// on the page about it).
struct PagePlan {
    std::string title;
    bool about = false;
    std::vector<const xmlNode *> nodes;
};

} // namespace

bool LooksLikeFb2(std::string_view bytes)
{
    return bytes.substr(0, 1024).find("<FictionBook") != std::string_view::npos;
}

bool ReadFb2Book(std::string_view bytes, Fb2Book &book, std::string &why)
{
    const xml::Document doc = xml::Parse(bytes);
    const xmlNode *root = xml::Root(doc);
    if (!xml::Is(root, "FictionBook")) {
        why = "it is not an FB2 book (no FictionBook in it)";
        return false;
    }
    book = Fb2Book();
    const xmlNode *info = xml::Child(xml::Child(root, "description"), "title-info");
    book.title = xml::FoldedText(xml::Child(info, "book-title"));
    for (const xmlNode *c = info ? info->children : nullptr; c; c = c->next) {
        if (xml::Is(c, "author")) {
            std::string name;
            for (const char *part : {"first-name", "middle-name", "last-name"}) {
                const std::string text = xml::FoldedText(xml::Child(c, part));
                if (!text.empty())
                    name += (name.empty() ? "" : " ") + text;
            }
            if (name.empty())
                name = xml::FoldedText(xml::Child(c, "nickname"));
            if (!name.empty())
                book.authors.push_back(name);
        } else if (xml::Is(c, "genre")) {
            if (const std::string genre = xml::FoldedText(c); !genre.empty())
                book.genres.push_back(genre);
        } else if (xml::Is(c, "sequence") && book.series.empty()) {
            book.series = xml::Attribute(c, "name");
            book.seriesName = book.series;
            book.seriesNumber = xml::Attribute(c, "number");
            if (!book.seriesNumber.empty() && !book.series.empty())
                book.series += ", " + book.seriesNumber;
        }
    }

    std::map<std::string, std::string> pictures;
    std::set<std::string> taken;
    std::vector<const xmlNode *> bodies;
    for (const xmlNode *c = root->children; c; c = c->next) {
        if (xml::Is(c, "body"))
            bodies.push_back(c);
        else if (xml::Is(c, "binary")) {
            const std::string id = xml::Attribute(c, "id");
            const std::string type = xml::Attribute(c, "content-type");
            if (id.empty() || pictures.contains(id) || !type.starts_with("image/"))
                continue;
            const std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(c), xmlFree);
            const std::string name = pictureName(id, type, taken);
            pictures.emplace(id, name);
            book.pictures.push_back({name, decodeBase64(content ? reinterpret_cast<const char *>(content.get()) : "")});
        }
    }

    // The plan: the whole book on one page, or the description, each chapter and each body
    // of notes on pages of their own.
    const xmlNode *main = bodies.empty() ? nullptr : bodies.front();
    std::vector<const xmlNode *> chapters;
    for (const xmlNode *c = main ? main->children : nullptr; c; c = c->next)
        if (xml::Is(c, "section"))
            chapters.push_back(c);
    const bool split = chapters.size() >= 2 && xml::FoldedText(main).size() > kFb2WholeBookText;
    std::vector<PagePlan> plan(1);
    plan[0].about = true;
    plan[0].title = book.title;
    for (const xmlNode *c = main ? main->children : nullptr; c; c = c->next) {
        if (!split || !xml::Is(c, "section")) {
            plan[0].nodes.push_back(c);
            continue;
        }
        PagePlan chapter;
        chapter.title = xml::FoldedText(xml::Child(c, "title"));
        if (chapter.title.empty())
            chapter.title = "Глава " + std::to_string(plan.size());
        chapter.nodes.push_back(c);
        plan.push_back(std::move(chapter));
    }
    if (split)
        plan[0].title = "О книге";
    for (std::size_t b = 1; b < bodies.size(); ++b) {
        PagePlan notes;
        notes.title = xml::FoldedText(xml::Child(bodies[b], "title"));
        if (notes.title.empty())
            notes.title = "Примечания";
        for (const xmlNode *c = bodies[b]->children; c; c = c->next)
            notes.nodes.push_back(c);
        if (split)
            plan.push_back(std::move(notes));
        else
            plan[0].nodes.insert(plan[0].nodes.end(), notes.nodes.begin(), notes.nodes.end());
    }

    std::map<std::string, std::size_t> pageOfId;
    for (std::size_t p = 0; p < plan.size(); ++p)
        for (const xmlNode *n : plan[p].nodes)
            collectIds(n, p, pageOfId);

    const std::string title = book.title.empty() ? std::string("Книга") : book.title;
    for (std::size_t p = 0; p < plan.size(); ++p) {
        PageWriter writer(pictures, pageOfId, p);
        std::string &html = writer.text();
        html += "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>";
        escape(html, p == 0 ? title : plan[p].title);
        html += "</title>";
        std::string authors;
        for (const std::string &author : book.authors)
            authors += (authors.empty() ? "" : ", ") + author;
        if (!authors.empty()) {
            html += "<meta name=\"author\" content=\"";
            escape(html, authors);
            html += "\">";
        }
        html += "<style>" + std::string(kStyle) + "</style></head>\n<body>\n";
        if (plan[p].about) {
            html += "<h1>";
            escape(html, title);
            html += "</h1>\n";
            const auto line = [&](const char *label, const std::string &text) {
                if (text.empty())
                    return;
                html += "<p class=\"about\">";
                html += label;
                escape(html, text);
                html += "</p>\n";
            };
            line("Автор: ", authors);
            line("Серия: ", book.series);
            std::string genres;
            for (const std::string &genre : book.genres)
                genres += (genres.empty() ? "" : ", ") + genre;
            line("Жанр: ", genres);
            if (const xmlNode *cover = xml::Child(info, "coverpage"))
                writer.children(cover, 1);
            if (const xmlNode *annotation = xml::Child(info, "annotation")) {
                html += "<div class=\"annotation\">\n";
                writer.children(annotation, 1);
                html += "</div>\n";
            }
            if (split) {
                html += "<ul class=\"contents\">\n";
                for (std::size_t q = 1; q < plan.size(); ++q) {
                    html += "<li><a href=\"" + PageWriter::PageFileName(q) + "\">";
                    escape(html, plan[q].title);
                    html += "</a></li>\n";
                }
                html += "</ul>\n";
            }
        }
        for (const xmlNode *n : plan[p].nodes)
            writer.node(n, 1);
        html += "</body></html>\n";
        book.pages.push_back({plan[p].title.empty() ? title : plan[p].title, std::move(html)});
    }
    return true;
}

std::string Fb2PageFileName(std::size_t page) { return PageWriter::PageFileName(page); }

} // namespace lexarium::publish
