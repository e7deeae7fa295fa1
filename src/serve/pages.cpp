/*
 * Builds the server's HTML pages and its OpenSearch XML by joining strings, from library names, a
 * question and the JSON that the catalog and the search give. Titles, names and the query's text
 * pass through Escaped, and the parts of a file's address through Encoded, before they are joined.
 * Marking spans two requests: a search page puts the found words into its rows' links, and the
 * page opened from such a link gets a script that carries them. Nothing is kept between calls.
 */
#include "pages.h"

#include "data/codepage.h"
#include "data/text.h"

#include <algorithm>

#include <unicode/utf8.h>

namespace lexarium::serve {

namespace {

// One style for every page: readable on a 360-pixel phone and on a desktop.
const char *const kStyle =
    "body{font:16px/1.5 'DejaVu Sans',sans-serif;margin:0 auto;max-width:60em;padding:12px;color:#1d2433}"
    "h1{font-size:1.4em;color:#1d3461;margin:.2em 0 .6em}a{color:#2456a4}"
    "form{display:flex;flex-wrap:wrap;gap:8px;align-items:center;margin-bottom:1em}"
    "input[type=search]{flex:1 1 16em;font-size:1em;padding:6px}select,button{font-size:1em;padding:5px}"
    "ol{padding-left:1.4em}li{margin:.7em 0}.section{color:#666;font-size:.85em}"
    ".snippet{margin:.2em 0 0}ul.catalog,ul.catalog ul{list-style:none;padding-left:1.2em}"
    "a.folder::before{content:'▸ ';color:#666}a.folder[aria-expanded=true]::before{content:'▾ '}"
    "ul.catalog li{margin:.35em 0}mark{background:#ffe58a}.status{font-weight:bold}.error{color:#a11}";

// The title is escaped here, while `body` and `head` go in as they stand: callers pass the title
// as plain text and the other two as finished HTML. A title escaped beforehand would show its
// entities to the reader.
std::string page(const std::string &title, const std::string &body, const std::string &head = {})
{
    return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           Escaped(title) + "</title><link rel=\"stylesheet\" href=\"/static/style.css\">" + head + "</head><body>" +
           body + "</body></html>\n";
}

// `value` and `label` are inserted unescaped, so they must be literals fit for HTML. The option
// whose value equals `chosen` is preselected, which keeps the form on the question just asked.
std::string option(const char *value, const char *label, const std::string &chosen)
{
    return std::string("<option value=\"") + value + "\"" + (chosen == value ? " selected" : "") + ">" + label +
           "</option>";
}

// The snippet's text with its marks (code points of the text) as <mark>.
std::string markedSnippet(const nlohmann::json &snippet)
{
    const std::string text = snippet.value("text", "");
    // A mark comes as a start and a length and is kept as a start and an end past its last code
    // point: [4, 3] becomes (4, 7). Anything but a pair is skipped, and so is a length of 0, which
    // the loop below would otherwise show as one marked character, since it closes a mark only
    // after the next character.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> marks;
    for (const nlohmann::json &mark : snippet.value("marks", nlohmann::json::array()))
        if (mark.is_array() && mark.size() == 2 && mark[1].get<std::uint64_t>() > 0)
            marks.emplace_back(mark[0].get<std::uint64_t>(),
                               mark[0].get<std::uint64_t>() + mark[1].get<std::uint64_t>());
    std::string html;
    std::int32_t at = 0;
    std::uint64_t point = 0;
    // The index of the mark that is open or awaited. The walk takes marks in the order given, so
    // they must ascend and not overlap: one whose start is already behind `point` never opens and
    // holds back those after it.
    std::size_t next = 0;
    bool open = false;
    const auto length = static_cast<std::int32_t>(text.size());
    while (at < length) {
        // Closing comes before opening so that marks that touch both show: with (4, 7) and (7, 9),
        // point 7 ends the first and then starts the second.
        if (open && point >= marks[next].second) {
            html += "</mark>";
            open = false;
            ++next;
        }
        if (!open && next < marks.size() && point == marks[next].first) {
            html += "<mark>";
            open = true;
        }
        const std::int32_t start = at;
        UChar32 c = 0;
        // Moves `at` past one code point, one to four bytes, so that the slice from `start` is a
        // whole character. Ill-formed bytes move it too, so the loop always ends, and they are
        // copied like the rest.
        U8_NEXT(text.data(), at, length, c);
        html += Escaped(
            std::string_view(text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        // Counts code points, the unit of the marks, while `at` counts bytes: after "да" the point
        // is 2 and `at` is 4.
        ++point;
    }
    // A mark that reaches the end of the text, or past it, meets no further character to close it
    // in the loop.
    if (open)
        html += "</mark>";
    return html;
}

} // namespace

const char *StyleSheet() { return kStyle; }

std::string Escaped(std::string_view text)
{
    std::string out;
    data::AppendEscaped(out, text);
    return out;
}

std::string Encoded(std::string_view text) { return data::PercentEncoded(text); }

// For library 1, "img/x y.htm#p 1" gives "/libraries/1/files/img/x%20y.htm#p%201". Both kinds of
// slash come out as "/".
std::string FileAddress(std::size_t library, const std::string &pathUtf8)
{
    std::string address = "/libraries/" + std::to_string(library) + "/files/";
    // The first "#" parts the file from the place in it. Without one, `place` is npos, and the
    // substr below takes the whole path.
    const std::size_t place = pathUtf8.find('#');
    std::string_view path = std::string_view(pathUtf8).substr(0, place);
    // The parts are encoded one by one because Encoded would turn a separating slash into %2F. The
    // last part, with no slash after it, is left for the line after the loop.
    for (std::size_t slash; (slash = path.find_first_of("\\/")) != std::string_view::npos;) {
        address += Encoded(path.substr(0, slash)) + '/';
        path.remove_prefix(slash + 1);
    }
    address += Encoded(path);
    // The "#" itself is written unencoded; encoded as %23 it would become part of the file's name.
    if (place != std::string::npos)
        address += '#' + Encoded(std::string_view(pathUtf8).substr(place + 1));
    return address;
}

// The found words are in code page 1251, and MarkedWords reads them back as UTF-8, so they are
// converted before they are encoded.
std::string MarksQuery(const model::FoundWords &found)
{
    std::string marks;
    for (const std::string &word : found.words)
        marks += (marks.empty() ? "?mark=" : "&mark=") + Encoded(data::Cp1251ToUtf8(word));
    // The flag is joined with "&", so it is added only after a word has written the "?". With no
    // words the result stays empty even for a fragment search.
    if (!marks.empty() && found.fragments)
        marks += "&fragments=1";
    return marks;
}

std::string WithMarks(std::string_view page, bool xhtml, const std::vector<std::string> &wordsUtf8, bool fragments)
{
    // The words as JSON of ASCII alone, so that they read the same whatever the page's
    // character set.
    const std::string words = nlohmann::json(wordsUtf8).dump(-1, ' ', true);
    const std::string script = "<script src=\"/static/mark.js\" defer=\"defer\" data-fragments=\"" +
                               std::string(fragments ? "1" : "0") + "\" data-words=\"" + Escaped(words) +
                               "\"></script>";
    // Only the last 4096 bytes are copied and put in lower case, enough to find a closing body tag
    // in either case without a second copy of a large page. The min keeps the subtraction from
    // wrapping on a shorter page.
    std::string lower(page.substr(page.size() - std::min<std::size_t>(page.size(), 4096)));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t body = lower.rfind("</body");
    std::string marked(page);
    // Lower-casing byte by byte keeps the length, so a position in the tail maps back to the page:
    // of 10000 bytes the tail starts at 5904, and a tag found at 4000 in it stands at 9904.
    if (body != std::string::npos)
        return marked.insert(page.size() - lower.size() + body, script);
    // An element after the root would make an XHTML page ill-formed XML, which browsers refuse to
    // show, so such a page goes out unmarked. HTML parsers accept a script at the very end.
    return xhtml ? marked : marked + script;
}

// The braces around searchTerms stay as they are: the browser puts the typed text there. The
// address leads to the search page with the same q parameter that its form sends.
std::string OpenSearchDescription(std::size_t library, const std::string &name, const std::string &origin)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenSearchDescription "
           "xmlns=\"http://a9.com/-/spec/opensearch/1.1/\"><ShortName>" +
           Escaped(name.substr(0, 16)) + "</ShortName><Description>Лексарий: " + Escaped(name) +
           "</Description><InputEncoding>UTF-8</InputEncoding><Url type=\"text/html\" template=\"" + Escaped(origin) +
           "/libraries/" + std::to_string(library) + "/?q={searchTerms}\"/></OpenSearchDescription>\n";
}

std::string LibraryListPage(const std::vector<std::string> &names)
{
    std::string body = "<h1>Библиотеки</h1><ul>";
    // A library's position in `names` is its number in addresses, so the order must be that of the
    // server's own list.
    for (std::size_t i = 0; i < names.size(); ++i)
        body += "<li><a href=\"/libraries/" + std::to_string(i) + "/\">" + Escaped(names[i]) + "</a></li>";
    return page("Лексарий", body + "</ul>");
}

// Fields are read without defaults, so `catalog` must hold node, title, way, children, count and
// offset, as CatalogJson fills them.
std::string CatalogPage(std::size_t library, const std::string &name, const nlohmann::json &catalog)
{
    const std::string base = "/libraries/" + std::to_string(library) + "/";
    std::string body = "<p><a href=\"/\">Библиотеки</a> · <a href=\"" + base + "\">Поиск</a></p><h1>" + Escaped(name) +
                       "</h1><nav class=\"section\" aria-label=\"Путь\">";
    for (const nlohmann::json &up : catalog["way"])
        body += "<a href=\"" + base + "catalog?node=" + std::to_string(up["node"].get<int>()) + "\">" +
                Escaped(up["title"].get<std::string>()) + "</a> › ";
    // The list carries the addresses of the JSON and of the HTML listing for the page's script, so
    // that the script need not work out the library's number.
    body += "<b>" + Escaped(catalog["title"].get<std::string>()) +
            "</b></nav><ul class=\"catalog\" data-api=\"/api/v1" + base + "catalog\" data-pages=\"" + base +
            "catalog\">";
    for (const nlohmann::json &child : catalog["children"]) {
        const std::string title = Escaped(child["title"].get<std::string>());
        const std::string node = std::to_string(child["node"].get<int>());
        // A section links to its own listing, which works without a script, and shows how many
        // entries it has; a document links straight to its file.
        if (child["section"].get<bool>())
            body += "<li><a class=\"folder\" data-node=\"" + node + "\" aria-expanded=\"false\" href=\"" + base +
                    "catalog?node=" + node + "\">" + title + "</a><span class=\"section\"> (" +
                    std::to_string(child["children"].get<int>()) + ")</span></li>";
        else
            body +=
                "<li><a href=\"" + FileAddress(library, child["path"].get<std::string>()) + "\">" + title + "</a></li>";
    }
    body += "</ul>";
    const auto offset = catalog["offset"].get<std::size_t>();
    const auto shown = catalog["children"].size();
    // With 1200 entries shown 500 at a time, offset 500 gives 1000 < 1200 and a link to offset
    // 1000; there the last 200 are shown, 1000 + 200 is not below 1200, and the link is left out.
    if (offset + shown < catalog["count"].get<std::size_t>())
        body += "<p><a href=\"" + base + "catalog?node=" + std::to_string(catalog["node"].get<int>()) +
                "&amp;offset=" + std::to_string(offset + shown) + "\">Дальше</a></p>";
    body += "<script src=\"/static/catalog.js\"></script>";
    return page(catalog["title"].get<std::string>() + " — " + name, body);
}

// `question` fills the form in either case; a null `report` means that nothing was asked, and the
// page ends after the form. `found` is used only with a report.
std::string SearchPage(std::size_t library, const std::string &name, const cli::Question &question,
                       const std::string &queryUtf8, const nlohmann::json *report, const model::FoundWords &found)
{
    const std::string base = "/libraries/" + std::to_string(library) + "/";
    std::string body = "<p><a href=\"/\">Библиотеки</a> · <a href=\"" + base +
                       "catalog\">Каталог</a> · <a href=\"/help\">Справка</a></p><h1>" + Escaped(name) + "</h1>";
    body += "<form method=\"get\" action=\"" + base + "\" role=\"search\" data-lookup=\"/api/v1" + base +
            "lookup?q=\"><input type=\"search\" name=\"q\" aria-label=\"Запрос\" list=\"words\" "
            "autocomplete=\"off\" value=\"" +
            Escaped(queryUtf8) + "\" autofocus><datalist id=\"words\"></datalist>";
    body += "<select name=\"scope\" aria-label=\"Где искать\">" + option("text", "в тексте", question.scope) +
            option("title", "в названиях", question.scope) + option("section", "в разделах", question.scope) +
            "</select>";
    body += "<select name=\"type\" aria-label=\"Как искать\">" + option("exact", "точно", question.type) +
            option("mask", "по фрагменту", question.type) + option("logical", "логически", question.type) + "</select>";
    body += "<select name=\"order\" aria-label=\"Порядок\">" + option("title", "по каталогу", question.order) +
            option("relevance", "по значимости", question.order) + "</select>";
    body += std::string("<label><input type=\"checkbox\" name=\"forms\" value=\"1\"") +
            (question.forms ? " checked" : "") + "> все формы слова</label>";
    body += "<button type=\"submit\">Найти</button></form>";
    if (report) {
        // The error key must be present, but it counts only when it holds a string; another value,
        // such as null, prints nothing.
        if (const auto &error = (*report)["error"]; error.is_string())
            body += "<p class=\"error\">" + Escaped(error.get<std::string>()) + "</p>";
        for (const nlohmann::json &message : (*report)["messages"])
            body += "<p class=\"error\">" + Escaped(message.get<std::string>()) + "</p>";
        // Every row's page marks the same words.
        const std::string marks = MarksQuery(found);
        // The numbering goes on from page to page: offset 100 starts the list at 101.
        body += "<p class=\"status\">" + Escaped((*report).value("status", "")) + "</p><ol start=\"" +
                std::to_string(question.offset + 1) + "\">";
        for (const nlohmann::json &row : (*report)["rows"]) {
            std::string address = FileAddress(library, row.value("path", ""));
            // A query must stand before the "#", or the browser would take it as part of the
            // place: "a.htm#s2" becomes "a.htm?mark=W#s2". Without a "#", find gives npos and the
            // min puts the marks at the end.
            address.insert(std::min(address.find('#'), address.size()), marks);
            // FileAddress needs no escaping, but the "&" between several marks does.
            body += "<li><a href=\"" + Escaped(address) + "\">" + Escaped(row.value("title", "")) + "</a>";
            std::string section;
            for (const nlohmann::json &part : row.value("section", nlohmann::json::array()))
                section += (section.empty() ? "" : " › ") + Escaped(part.get<std::string>());
            if (!section.empty())
                body += "<div class=\"section\">" + section + "</div>";
            if (row.contains("snippet") && row["snippet"].is_object())
                body += "<p class=\"snippet\">" + markedSnippet(row["snippet"]) + "</p>";
            body += "</li>";
        }
        body += "</ol>";
        // A full page of rows may have more after it.
        const std::size_t listed = (*report)["rows"].size();
        // A full page is the only sign that more rows may follow, so when the last page is exactly
        // full the link leads to an empty list. The test for listed > 0 keeps rows=0 from linking
        // to the same offset forever. From offset 100 with 100 rows the link goes to 200. Scope,
        // type and order go in unescaped because ReadQuestion lets only its fixed words through.
        if (question.rows && listed == *question.rows && listed > 0)
            body += "<p><a href=\"" + base + "?q=" + Escaped(Encoded(queryUtf8)) + "&amp;scope=" + question.scope +
                    "&amp;type=" + question.type + "&amp;order=" + question.order +
                    (question.forms ? "&amp;forms=1" : "") + "&amp;offset=" + std::to_string(question.offset + listed) +
                    "\">Дальше</a></p>";
    }
    body += "<script src=\"/static/search.js\"></script>";
    // Browsers look for this link in the head to offer the library's search as one of their own.
    const std::string search = "<link rel=\"search\" type=\"application/opensearchdescription+xml\" title=\"" +
                               Escaped(name) + "\" href=\"" + base + "opensearch.xml\">";
    return page(queryUtf8.empty() ? name : queryUtf8 + " — " + name, body, search);
}

} // namespace lexarium::serve
