#include "html_page.h"

#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <memory>
#include <regex>
#include <unicode/utf8.h>

namespace lexarium::publish {

namespace {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

bool isUtf8(std::string_view bytes)
{
    int32_t i = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

DocPtr parse(std::string_view bytes, const char *encoding)
{
    return DocPtr(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding, kParseOptions));
}

bool named(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

void collectText(const xmlNode *node, std::string &out)
{
    for (const xmlNode *child = node; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content) {
                out += reinterpret_cast<const char *>(child->content);
                out += ' ';
            }
        } else if (child->type == XML_ELEMENT_NODE && !named(child, "script") && !named(child, "style")) {
            collectText(child->children, out);
        }
    }
}

std::string textOf(const xmlNode *node)
{
    std::string text;
    collectText(node->children, text);
    // Runs of white space become one blank.
    std::string folded;
    bool blank = true;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && blank)
            continue;
        folded += space ? ' ' : c;
        blank = space;
    }
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    return folded;
}

const char *const kReferenceAttributes[][2] = {{"img", "src"},    {"frame", "src"},  {"iframe", "src"},
                                               {"script", "src"}, {"embed", "src"},  {"link", "href"},
                                               {"object", "data"}, {"body", "background"}, {"input", "src"}};

void walk(const xmlNode *node, HtmlPage &page, const xmlNode *&title, const xmlNode *&heading)
{
    for (const xmlNode *child = node; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (!title && named(child, "title"))
            title = child;
        if (!heading && child->name && std::strlen(reinterpret_cast<const char *>(child->name)) == 2 &&
            (child->name[0] == 'h' || child->name[0] == 'H') && child->name[1] >= '1' && child->name[1] <= '6')
            heading = child;
        for (const auto &pair : kReferenceAttributes) {
            if (!named(child, pair[0]))
                continue;
            if (xmlChar *value = xmlGetProp(child, reinterpret_cast<const xmlChar *>(pair[1]))) {
                page.references.emplace_back(reinterpret_cast<const char *>(value));
                xmlFree(value);
            }
        }
        walk(child->children, page, title, heading);
    }
}

} // namespace

HtmlPage ParseHtmlPage(std::string_view bytes)
{
    DocPtr doc = parse(bytes, nullptr);
    if (doc && !doc->encoding)
        doc = parse(bytes, isUtf8(bytes) ? "UTF-8" : "windows-1251");
    HtmlPage page;
    if (!doc)
        return page;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        return page;
    const xmlNode *title = nullptr;
    const xmlNode *heading = nullptr;
    walk(root, page, title, heading);
    if (title)
        page.title = textOf(title);
    if (page.title.empty() && heading)
        page.title = textOf(heading);
    // The words are all that matters of the body's text: its white space is left as it is.
    page.text = page.title + ' ';
    for (const xmlNode *child = root->children; child; child = child->next) {
        if (named(child, "body") || named(child, "frameset"))
            collectText(child->children, page.text);
    }
    return page;
}

std::vector<std::string> StyleSheetReferences(const std::string &css)
{
    static const std::regex reference(R"re((?:url\(\s*['"]?([^'")\s]+)['"]?\s*\))|(?:@import\s+['"]([^'"]+)['"]))re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(css.begin(), css.end(), reference); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    return found;
}

} // namespace lexarium::publish
