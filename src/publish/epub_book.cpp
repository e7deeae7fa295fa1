#include "epub_book.h"

#include "xml_tree.h"
#include "zipped_book.h"

#include <libxml/uri.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>

namespace lexarium::publish {

namespace {

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The files an EPUB's structure is read from, each read in one pass over the archive.
std::optional<std::string> readFile(std::string_view zip, std::size_t limit, const std::string &path, std::string &why)
{
    std::optional<std::string> found;
    const auto wanted = [&](const std::string &name) { return EntryPath(name) == path; };
    const auto take = [&](const std::string &, std::string &bytes) {
        found = std::move(bytes);
        return false;
    };
    if (!ReadZipFiles(zip, limit, static_cast<std::size_t>(-1), wanted, take, why))
        return std::nullopt;
    if (!found)
        why = "its archive has no " + path;
    return found;
}

// EPUB 3: the navigation document's table of contents, lists of links in lists.
void navEntries(const xmlNode *list, const std::string &base, std::vector<EpubBook::Entry> &out, int depth)
{
    if (depth > 32)
        return;
    for (const xmlNode *item = list ? list->children : nullptr; item; item = item->next) {
        if (!xml::Is(item, "li"))
            continue;
        EpubBook::Entry entry;
        for (const xmlNode *c = item->children; c; c = c->next) {
            if (xml::Is(c, "a") || xml::Is(c, "span")) {
                entry.title = xml::FoldedText(c);
                const std::string href = xml::Attribute(c, "href");
                entry.page = ArchivePath(base, href).value_or("");
                entry.place = PlaceOf(href);
            } else if (xml::Is(c, "ol") || xml::Is(c, "ul")) {
                navEntries(c, base, entry.children, depth + 1);
            }
        }
        if (!entry.title.empty() || !entry.children.empty())
            out.push_back(std::move(entry));
    }
}

// EPUB 2: the NCX's navigation points.
void ncxEntries(const xmlNode *parent, const std::string &base, std::vector<EpubBook::Entry> &out, int depth)
{
    if (depth > 32)
        return;
    for (const xmlNode *point = parent ? parent->children : nullptr; point; point = point->next) {
        if (!xml::Is(point, "navPoint"))
            continue;
        EpubBook::Entry entry;
        entry.title = xml::FoldedText(xml::Child(xml::Child(point, "navLabel"), "text"));
        const std::string src = xml::Attribute(xml::Child(point, "content"), "src");
        entry.page = ArchivePath(base, src).value_or("");
        entry.place = PlaceOf(src);
        ncxEntries(point, base, entry.children, depth + 1);
        out.push_back(std::move(entry));
    }
}

} // namespace

std::optional<std::string> ArchivePath(std::string_view base, std::string_view href)
{
    href = href.substr(0, href.find('#'));
    if (href.empty() || href.front() == '/' || HasScheme(href))
        return std::nullopt;
    const std::unique_ptr<char, decltype(xmlFree)> unescaped(
        xmlURIUnescapeString(std::string(href).c_str(), 0, nullptr), xmlFree); // "%20" and the like
    if (!unescaped)
        return std::nullopt;
    return EntryPath(std::string(base) + unescaped.get());
}

bool HasScheme(std::string_view href)
{
    const std::size_t colon = href.find(':');
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(href[0])))
        return false;
    const auto schemeLetter = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; };
    return std::all_of(href.begin(), href.begin() + static_cast<std::ptrdiff_t>(colon), schemeLetter);
}

std::string PlaceOf(std::string_view href)
{
    const std::size_t hash = href.find('#');
    if (hash == std::string_view::npos)
        return {};
    const std::unique_ptr<char, decltype(xmlFree)> place(
        xmlURIUnescapeString(std::string(href.substr(hash + 1)).c_str(), 0, nullptr), xmlFree);
    return place ? place.get() : "";
}

std::optional<std::string> EntryPath(std::string_view whole)
{
    if (whole.empty() || whole.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && whole[i] != '/')
            continue;
        const std::string part(whole.substr(start, i - start));
        start = i + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        if (part.find('\0') != std::string::npos || part.find('\\') != std::string::npos)
            return std::nullopt;
        parts.push_back(part);
    }
    if (parts.empty())
        return std::nullopt;
    std::string path;
    for (const std::string &part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

bool ReadEpubBook(std::string_view zip, std::size_t limit, EpubBook &book, std::string &why)
{
    book = EpubBook();
    const auto container = readFile(zip, limit, "META-INF/container.xml", why);
    if (!container)
        return false;
    const xml::Document containerDoc = xml::Parse(*container);
    const auto packagePath =
        ArchivePath("", xml::Attribute(xml::Find(xml::Root(containerDoc), "rootfile"), "full-path"));
    if (!packagePath) {
        why = "its META-INF/container.xml names no package";
        return false;
    }
    const auto package = readFile(zip, limit, *packagePath, why);
    if (!package)
        return false;
    const xml::Document packageDoc = xml::Parse(*package);
    const xmlNode *root = xml::Root(packageDoc);
    if (!xml::Is(root, "package")) {
        why = "its package " + *packagePath + " does not read";
        return false;
    }
    const std::string base = folderOf(*packagePath);
    const xmlNode *metadata = xml::Child(root, "metadata");
    book.title = xml::FoldedText(xml::Child(metadata, "title"));
    for (const xmlNode *c = metadata ? metadata->children : nullptr; c; c = c->next) {
        if (xml::Is(c, "creator")) {
            if (const std::string author = xml::FoldedText(c); !author.empty())
                book.authors.push_back(author);
        } else if (xml::Is(c, "subject")) {
            if (const std::string subject = xml::FoldedText(c); !subject.empty())
                book.subjects.push_back(subject);
        } else if (xml::Is(c, "meta")) {
            // EPUB 2 as calibre writes it, and EPUB 3's collection of the kind "series".
            const std::string name = xml::Attribute(c, "name");
            const std::string property = xml::Attribute(c, "property");
            if (name == "calibre:series")
                book.seriesName = xml::Attribute(c, "content");
            else if (name == "calibre:series_index")
                book.seriesNumber = xml::Attribute(c, "content");
            else if (property == "belongs-to-collection" && book.seriesName.empty())
                book.seriesName = xml::FoldedText(c);
            else if (property == "group-position" && book.seriesNumber.empty())
                book.seriesNumber = xml::FoldedText(c);
        }
    }

    struct Item {
        std::string path, type, properties;
    };
    std::map<std::string, Item> manifest;
    std::string navPath;
    for (const xmlNode *c = xml::Child(xml::Child(root, "manifest"), "item"); c; c = c->next) {
        if (!xml::Is(c, "item"))
            continue;
        const auto path = ArchivePath(base, xml::Attribute(c, "href"));
        if (!path)
            continue;
        Item item{*path, xml::Attribute(c, "media-type"), xml::Attribute(c, "properties")};
        if (navPath.empty() && (" " + item.properties + " ").find(" nav ") != std::string::npos)
            navPath = item.path;
        manifest.emplace(xml::Attribute(c, "id"), std::move(item));
    }
    const xmlNode *spine = xml::Child(root, "spine");
    for (const xmlNode *c = spine ? spine->children : nullptr; c; c = c->next) {
        const auto item = xml::Is(c, "itemref") ? manifest.find(xml::Attribute(c, "idref")) : manifest.end();
        if (item != manifest.end() && item->second.type.find("html") != std::string::npos)
            book.spine.push_back(item->second.path);
    }
    if (book.spine.empty()) {
        why = "its package lists no pages to read";
        return false;
    }
    // Pages listed in META-INF/encryption.xml are locked (DRM); fonts alone may be mangled
    // there as well, which does not keep the book from being read.
    std::string ignored;
    if (const auto encryption = readFile(zip, limit, "META-INF/encryption.xml", ignored)) {
        const xml::Document locks = xml::Parse(*encryption);
        for (const xmlNode *data = xml::Child(xml::Root(locks), "EncryptedData"); data; data = data->next) {
            const auto locked =
                EntryPath(xml::Attribute(xml::Child(xml::Child(data, "CipherData"), "CipherReference"), "URI"));
            if (locked && std::find(book.spine.begin(), book.spine.end(), *locked) != book.spine.end()) {
                why = "it is encrypted (DRM): its pages cannot be read";
                return false;
            }
        }
    }

    // The contents: the navigation document's, else the NCX's; a book without either is read
    // in its reading order alone.
    if (!navPath.empty()) {
        if (const auto nav = readFile(zip, limit, navPath, ignored)) {
            const xml::Document navDoc = xml::Parse(*nav);
            const xmlNode *html = xml::Root(navDoc);
            // The nav of the table of contents (epub:type="toc"), else the first.
            const xmlNode *first = xml::Find(html, "nav");
            const xmlNode *toc = first;
            for (const xmlNode *n = first; n; n = n->next)
                if (xml::Is(n, "nav") && xml::Attribute(n, "type") == "toc") {
                    toc = n;
                    break;
                }
            const xmlNode *list = xml::Child(toc, "ol");
            navEntries(list ? list : xml::Child(toc, "ul"), folderOf(navPath), book.contents, 0);
        }
    }
    if (book.contents.empty()) {
        const auto ncx = spine ? manifest.find(xml::Attribute(spine, "toc")) : manifest.end();
        if (ncx != manifest.end())
            if (const auto bytes = readFile(zip, limit, ncx->second.path, ignored)) {
                const xml::Document ncxDoc = xml::Parse(*bytes);
                const xmlNode *ncxRoot = xml::Root(ncxDoc);
                ncxEntries(xml::Child(ncxRoot, "navMap"), folderOf(ncx->second.path), book.contents, 0);
            }
    }
    return true;
}

} // namespace lexarium::publish
