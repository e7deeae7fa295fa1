#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

// Reading the XML files books are made of (FB2, EPUB's package and contents) as trees with
// libxml2. Elements are known by their local names: these files mix namespaces freely.
namespace lexarium::publish::xml {

struct DocumentFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

// Parses `bytes` in the encoding their declaration names, as far as a damaged file goes;
// nothing is fetched from outside. Null for bytes that hold no XML at all.
Document Parse(std::string_view bytes);
const xmlNode *Root(const Document &document);

bool Is(const xmlNode *node, const char *name);
// The first child element of that name.
const xmlNode *Child(const xmlNode *node, const char *name);
// The first element of that name at any depth below `node`, in document order.
const xmlNode *Find(const xmlNode *node, const char *name);
// An attribute by its local name, in any namespace (l:href, xlink:href, href); empty when
// there is none.
std::string Attribute(const xmlNode *node, const char *name);
// The text below a node, its white space folded to single blanks; empty for no node.
std::string FoldedText(const xmlNode *node);

} // namespace lexarium::publish::xml
