#include "chm_book.h"

#include "html_page.h"
#include "source_tree.h"
#include "xml_tree.h"

#include "data/codepage.h"

#include <chm_lib.h>
#include <libxml/HTMLparser.h>

#include <climits>
#include <cstring>
#include <memory>

namespace lexarium::publish {

namespace {

struct ChmClose {
    void operator()(chmFile *file) const { chm_close(file); }
};

constexpr std::size_t kMostFiles = 20000;

// Text of the CHM's own code page (Russian help is code page 1251), or UTF-8 already.
std::string utf8(const std::string &text) { return IsUtf8(text) ? text : data::Cp1251ToUtf8(text); }

// The title in the #SYSTEM file: records of a two-byte code, a two-byte length and the data;
// code 3 holds the title.
std::string systemTitle(const std::string &system)
{
    std::size_t at = 4;
    while (at + 4 <= system.size()) {
        const unsigned code = static_cast<unsigned char>(system[at]) | static_cast<unsigned char>(system[at + 1]) << 8;
        const std::size_t length =
            static_cast<unsigned char>(system[at + 2]) | static_cast<unsigned char>(system[at + 3]) << 8;
        at += 4;
        if (at + length > system.size())
            break;
        if (code == 3)
            return utf8(std::string(system.c_str() + at, ::strnlen(system.c_str() + at, length)));
        at += length;
    }
    return {};
}

// A sitemap's Local: a page of the file ("ch1.htm#a", "/ch1.htm", "mk:@MSITStore:x.chm::/ch1.htm").
std::string localPage(std::string local)
{
    if (const std::size_t inside = local.find("::"); inside != std::string::npos)
        local = local.substr(inside + 2);
    while (!local.empty() && local.front() == '/')
        local.erase(0, 1);
    return ArchivePath("", local).value_or("");
}

// An <OBJECT type="text/sitemap"> of an .hhc or .hhk: its Name and its page.
BookEntry sitemapEntry(const xmlNode *object)
{
    BookEntry entry;
    for (const xmlNode *c = object ? object->children : nullptr; c; c = c->next) {
        if (!xml::Is(c, "param"))
            continue;
        const std::string name = LowerAscii(xml::Attribute(c, "name"));
        if (name == "name" && entry.title.empty())
            entry.title = utf8(xml::Attribute(c, "value"));
        else if (name == "local" && entry.page.empty()) {
            const std::string local = xml::Attribute(c, "value");
            entry.page = localPage(local);
            entry.place = PlaceOf(local);
        }
    }
    return entry;
}

// A sitemap's lists: each <LI> an entry, a <UL> inside it or right after it its entries.
void sitemapEntries(const xmlNode *list, std::vector<BookEntry> &out, int depth)
{
    if (depth > 32)
        return;
    for (const xmlNode *c = list ? list->children : nullptr; c; c = c->next) {
        if (xml::Is(c, "li")) {
            BookEntry entry = sitemapEntry(xml::Child(c, "object"));
            if (const xmlNode *below = xml::Child(c, "ul"))
                sitemapEntries(below, entry.children, depth + 1);
            if (!entry.title.empty() || !entry.children.empty())
                out.push_back(std::move(entry));
        } else if (xml::Is(c, "ul")) {
            if (out.empty())
                sitemapEntries(c, out, depth + 1);
            else
                sitemapEntries(c, out.back().children, depth + 1);
        }
    }
}

std::vector<BookEntry> readSitemap(const std::string &bytes)
{
    std::vector<BookEntry> entries;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return entries;
    const xml::Document document(htmlReadMemory(
        bytes.data(), static_cast<int>(bytes.size()), "sitemap.hhc", IsUtf8(bytes) ? "UTF-8" : "windows-1251",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    const xmlNode *body = xml::Find(xml::Root(document), "body");
    sitemapEntries(body ? body : xml::Root(document), entries, 0);
    return entries;
}

void collectKeywords(const std::vector<BookEntry> &entries, std::map<std::string, std::vector<std::string>> &out)
{
    for (const BookEntry &entry : entries) {
        if (!entry.page.empty() && !entry.title.empty())
            out[entry.page].push_back(entry.title);
        collectKeywords(entry.children, out);
    }
}

struct Reading {
    std::size_t limit;
    const std::function<void(const std::string &, std::string &)> &take;
    std::string why;
    std::size_t total = 0;
    std::size_t files = 0;
    std::string system, contents, keywords;
};

int takeUnit(chmFile *file, chmUnitInfo *unit, void *context)
{
    Reading &reading = *static_cast<Reading *>(context);
    const std::string path = unit->path;
    const bool own = path.starts_with("/#") || path.starts_with("/$") || path.starts_with("::");
    if ((unit->flags & CHM_ENUMERATE_FILES) == 0 || path.empty() || path.back() == '/' || (own && path != "/#SYSTEM"))
        return CHM_ENUMERATOR_CONTINUE;
    if (++reading.files > kMostFiles) {
        reading.why = "it holds more than " + std::to_string(kMostFiles) + " files";
        return CHM_ENUMERATOR_FAILURE;
    }
    // The directory may claim any length: it is held to what is left of the limit first.
    if (unit->length > reading.limit - reading.total) {
        reading.why = "it unpacks to more than " + std::to_string(reading.limit >> 20) + " MB";
        return CHM_ENUMERATOR_FAILURE;
    }
    std::string bytes(static_cast<std::size_t>(unit->length), '\0');
    const LONGINT64 got = chm_retrieve_object(file, unit, reinterpret_cast<unsigned char *>(bytes.data()), 0,
                                              static_cast<LONGINT64>(unit->length));
    if (got < 0 || static_cast<LONGUINT64>(got) != unit->length) {
        reading.why = "its file " + path + " cannot be read";
        return CHM_ENUMERATOR_FAILURE;
    }
    reading.total += bytes.size();
    if (path == "/#SYSTEM") {
        reading.system = std::move(bytes);
        return CHM_ENUMERATOR_CONTINUE;
    }
    const std::string lower = LowerAscii(path);
    if (lower.ends_with(".hhc") && reading.contents.empty())
        reading.contents = bytes;
    else if (lower.ends_with(".hhk") && reading.keywords.empty())
        reading.keywords = bytes;
    if (const auto name = EntryPath(path.substr(1)))
        reading.take(*name, bytes);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

bool ReadChmBook(const std::filesystem::path &path, std::size_t limit,
                 const std::function<void(const std::string &name, std::string &bytes)> &take, ChmBook &book,
                 std::string &why)
{
    book = ChmBook();
    const std::unique_ptr<chmFile, ChmClose> file(chm_open(path.c_str()));
    if (!file) {
        why = "it cannot be read as a CHM file";
        return false;
    }
    Reading reading{limit, take, {}, 0, 0, {}, {}, {}};
    const bool read = chm_enumerate(file.get(), CHM_ENUMERATE_ALL, takeUnit, &reading) != 0;
    if (!read || !reading.why.empty()) {
        why = reading.why.empty() ? "its directory cannot be read" : reading.why;
        return false;
    }
    book.title = systemTitle(reading.system);
    book.contents = readSitemap(reading.contents);
    collectKeywords(readSitemap(reading.keywords), book.keywords);
    return true;
}

} // namespace lexarium::publish
