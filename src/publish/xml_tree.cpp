/*
 * Turns XML bytes into a libxml2 tree and answers questions about it by walking its linked nodes.
 * Parse gives the tree an owner that frees it; the nodes handed out by the lookups point into that
 * tree, so they last only as long as their Document. The lookups accept a null node and answer
 * with null, false or an empty string, so one can be fed to the next without a test between them.
 */
#include "xml_tree.h"

#include <libxml/parser.h>

#include <climits>

namespace lexarium::publish::xml {

namespace {

struct Free {
    void operator()(xmlChar *text) const { xmlFree(text); }
};

} // namespace

Document Parse(std::string_view bytes)
{
    // libxml2 sets up its globals on the first parse; it is done once, before any.
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
    // xmlReadMemory takes the length as an int, so a larger size would be changed by the cast
    // below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    return Document(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "book.xml", nullptr,
                                  XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                      XML_PARSE_COMPACT));
}

const xmlNode *Root(const Document &document) { return document ? xmlDocGetRootElement(document.get()) : nullptr; }

bool Is(const xmlNode *node, const char *name)
{
    // Text and comments are siblings of elements, so the type is tested before the name.
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

const xmlNode *Child(const xmlNode *node, const char *name)
{
    for (const xmlNode *c = node ? node->children : nullptr; c; c = c->next)
        if (Is(c, name))
            return c;
    return nullptr;
}

const xmlNode *Find(const xmlNode *node, const char *name)
{
    for (const xmlNode *c = node ? node->children : nullptr; c; c = c->next) {
        // An element is tested before what lies below it, and that before its next sibling: this
        // gives document order. The recursion goes as deep as the tree is nested.
        if (Is(c, name))
            return c;
        if (const xmlNode *below = Find(c, name))
            return below;
    }
    return nullptr;
}

std::string Attribute(const xmlNode *node, const char *name)
{
    for (const xmlAttr *a = node ? node->properties : nullptr; a; a = a->next) {
        if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar *>(name)) != 0)
            continue;
        // xmlNodeGetContent returns a copy that the caller must release with xmlFree.
        const std::unique_ptr<xmlChar, Free> value(xmlNodeGetContent(reinterpret_cast<const xmlNode *>(a)));
        return value ? reinterpret_cast<const char *>(value.get()) : "";
    }
    return {};
}

std::string FoldedText(const xmlNode *node)
{
    const std::unique_ptr<xmlChar, Free> content(node ? xmlNodeGetContent(node) : nullptr);
    std::string text;
    bool blank = false;
    for (const char *c = content ? reinterpret_cast<const char *>(content.get()) : ""; *c; ++c) {
        if (*c == ' ' || *c == '\n' || *c == '\r' || *c == '\t') {
            // A blank is only noted here and written before the next visible character, so those
            // at either end vanish: " a \n b " gives "a b".
            blank = !text.empty();
            continue;
        }
        if (blank)
            text += ' ';
        blank = false;
        text += *c;
    }
    return text;
}

} // namespace lexarium::publish::xml
