/*
 * Reads a ZIM archive through libzim and settles which file each entry is kept in. Open checks the
 * directory and runs layOut, which gives the entries their roles by number; forEachArticle and
 * unpack then go by these roles, so both pass over what layOut left out. The roles are not changed
 * after Open returns. An exception from libzim becomes an empty or false answer, with a reason
 * where the caller passes why.
 */
#include "zim_book.h"

#include "epub_book.h"
#include "source_tree.h"

#include <unistd.h>
#include <zim/archive.h>
#include <zim/entry.h>
#include <zim/error.h>
#include <zim/item.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <unordered_set>

namespace lexarium::publish {

namespace {

// Checks that cost a pass over the directory, not over the data: an archive whose pointers,
// order, title index or types lie is refused before anything is read through them.
constexpr zim::IntegrityCheck kChecks[] = {zim::IntegrityCheck::DIRENT_PTRS, zim::IntegrityCheck::DIRENT_ORDER,
                                           zim::IntegrityCheck::TITLE_INDEX, zim::IntegrityCheck::CLUSTER_PTRS,
                                           zim::IntegrityCheck::DIRENT_MIMETYPES};

// Redirects chained past this are a loop or a trap.
constexpr int kLongestRedirects = 32;

bool isHtml(const std::string &mimetype) { return mimetype.starts_with("text/html"); }

// Only the first line of the message is kept, so that the reason stays a single line.
std::string describe(const std::exception &error)
{
    std::string text = error.what();
    if (const std::size_t end = text.find_first_of("\r\n"); end != std::string::npos)
        text.resize(end);
    return text.empty() ? "the archive is damaged" : "the archive is damaged: " + text;
}

} // namespace

ZimFile::ZimFile(std::unique_ptr<zim::Archive> archive) : m_archive(std::move(archive)) {}

ZimFile::~ZimFile() = default;

std::shared_ptr<ZimFile> ZimFile::Open(int fd, std::string &why)
{
    // libzim reads through a copy of the descriptor it is given.
    struct Closed {
        int fd;
        // Runs on each way out of Open, a failed check or an exception included.
        ~Closed() { ::close(fd); }
    } const closed{fd};
    try {
        auto archive = std::make_unique<zim::Archive>(fd);
        for (const zim::IntegrityCheck check : kChecks) {
            if (!archive->checkIntegrity(check)) {
                why = "the archive's directory does not hold together";
                return nullptr;
            }
        }
        // The constructor is private, which std::make_shared could not call.
        std::shared_ptr<ZimFile> file(new ZimFile(std::move(archive)));
        // This walks the whole directory and may throw, so it stays inside the try: a caller does
        // not get a file whose roles are half filled.
        file->layOut();
        return file;
    } catch (const std::exception &error) {
        why = describe(error);
    }
    return nullptr;
}

std::string ZimFile::title() const
{
    try {
        return m_archive->getMetadata("Title");
    } catch (const std::exception &) {
        return {};
    }
}

std::string ZimFile::fileOf(const std::string &path, Role role)
{
    const std::string lower = LowerAscii(path);
    // The ending is compared without regard to case: "A/Cat.HTM" keeps its name, while the article
    // "A/Cat" becomes "A/Cat.html". Entries that are no articles keep their path.
    if (role != Role::article || lower.ends_with(".html") || lower.ends_with(".htm"))
        return path;
    return path + ".html";
}

void ZimFile::layOut()
{
    // Redirects and refused entries are skipped below and so keep the role none, which later
    // passes take as a sign to ignore them.
    m_roles.assign(m_archive->getAllEntryCount(), Role::none);
    // In the order of paths a folder's name comes before the names below it: "AC" is kept,
    // "AC/DC" then has no folder to go into.
    std::unordered_set<std::string> files;
    for (const zim::Entry &entry : m_archive->iterByPath()) {
        if (entry.isRedirect())
            continue;
        const std::optional<std::string> path = EntryPath(entry.getPath());
        const Role role = isHtml(entry.getItem().getMimetype()) ? Role::article : Role::file;
        const std::string file = path ? fileOf(*path, role) : std::string();
        // An entry without a usable path has an empty name here and is refused. For "a/b/c.html"
        // the loop then looks up "a" and "a/b": if either is already a file, it cannot be a folder
        // too.
        bool free = !file.empty();
        for (std::size_t slash = file.find('/'); free && slash != std::string::npos; slash = file.find('/', slash + 1))
            free = !files.contains(file.substr(0, slash));
        // The insertion fails when the name is taken. An article "Cat" is kept as "Cat.html", so a
        // later entry whose own path is "Cat.html" is counted as left out.
        if (!free || !files.insert(file).second) {
            ++m_leftOut;
            continue;
        }
        if (entry.getIndex() < m_roles.size())
            m_roles[entry.getIndex()] = role;
        // Once true it stays true. While it is false, unpack can hand pages on without looking for
        // links.
        m_renamed = m_renamed || (path && file != *path);
    }
}

bool ZimFile::forEachArticle(const std::function<void(std::uint32_t, const std::string &, const std::string &)> &take,
                             std::string &why) const
{
    try {
        for (const zim::Entry &entry : m_archive->iterByTitle()) {
            const std::uint32_t index = entry.getIndex();
            // The role article is given only where EntryPath returned a path, so the dereference
            // below has a value.
            if (index < m_roles.size() && m_roles[index] == Role::article)
                take(index, fileOf(*EntryPath(entry.getPath()), Role::article), entry.getTitle());
        }
        return true;
    } catch (const std::exception &error) {
        why = describe(error);
    }
    return false;
}

std::optional<std::uint32_t> ZimFile::mainEntry() const
{
    try {
        if (!m_archive->hasMainEntry())
            return std::nullopt;
        zim::Entry entry = m_archive->getMainEntry();
        for (int hop = 0; entry.isRedirect(); ++hop) {
            // Up to 32 redirects are followed; if the entry reached after them is still a
            // redirect, there is no answer. This also ends a circle of redirects.
            if (hop == kLongestRedirects)
                return std::nullopt;
            entry = entry.getRedirectEntry();
        }
        return entry.getIndex();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool ZimFile::unpack(std::size_t limit, const std::function<void(const std::string &, std::string_view)> &take,
                     std::string &why) const
{
    try {
        std::string mended;
        for (const zim::Entry &entry : m_archive->iterEfficient()) {
            const std::uint32_t index = entry.getIndex();
            if (index >= m_roles.size() || m_roles[index] == Role::none)
                continue;
            const zim::Item item = entry.getItem();
            // The size is tested before the data is asked for, so an entry over the limit is not
            // loaded. One of exactly `limit` bytes passes.
            if (item.getSize() > limit)
                continue;
            const zim::Blob blob = item.getData();
            const std::string path = *EntryPath(entry.getPath());
            // A view into the blob, which ends with this turn of the loop: take must copy whatever
            // it wants to keep.
            const std::string_view bytes(blob.data(), blob.size());
            // Only pages that may hold a changed link are copied into mended; the other entries go
            // to take straight from the blob. The buffer is reused from page to page to save
            // allocations.
            if (m_roles[index] == Role::article && m_renamed) {
                mended.assign(bytes);
                mendLinks(path, mended);
                // The links were resolved against the path inside the archive, so mendLinks gets
                // that path and only take gets the new name.
                take(fileOf(path, Role::article), mended);
            } else {
                take(fileOf(path, m_roles[index]), bytes);
            }
        }
        return true;
    } catch (const std::exception &error) {
        why = describe(error);
    }
    return false;
}

bool ZimFile::leadsToRenamed(const std::string &path, std::string_view href) const
{
    // An empty address or a bare "#place" stays on the same page.
    if (href.empty() || href.front() == '#')
        return false;
    const std::size_t slash = path.rfind('/');
    // The folder keeps its slash: "A/b/Cat" gives "A/b/", and "Cat" gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::optional<std::string> target = ArchivePath(folder, href.substr(0, href.find('?')));
    if (!target || target->ends_with(".html"))
        return false;
    try {
        const zim::Entry entry = m_archive->getEntryByPath(*target);
        return entry.getIndex() < m_roles.size() && m_roles[entry.getIndex()] == Role::article;
    } catch (const std::exception &) {
        return false; // no such entry: a link that leads nowhere stays as it is
    }
}

// Builds the new page beside the old one: `copied` marks how much of html has already gone into
// mended. html itself is not touched during the loop, because href is a view into it.
void ZimFile::mendLinks(const std::string &path, std::string &html) const
{
    std::string mended;
    std::size_t copied = 0;
    for (std::size_t at = 0; (at = html.find("href=", at)) != std::string::npos; at += 5) {
        const std::size_t open = at + 5;
        // White space must come before the name, so "data-href=" is not taken for a link. Values
        // without quotes are passed over.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(html[at - 1])) || open >= html.size() ||
            (html[open] != '"' && html[open] != '\''))
            continue;
        const std::size_t close = html.find(html[open], open + 1);
        // Without a closing quote the value has no end, so the search stops; links mended before
        // this are still kept.
        if (close == std::string::npos)
            break;
        const std::string_view href = std::string_view(html).substr(open + 1, close - open - 1);
        if (!leadsToRenamed(path, href))
            continue;
        // The ending goes before the query or the place inside the page.
        const std::size_t end = open + 1 + std::min(href.find_first_of("?#"), href.size());
        // Copies what lies between the last change and this one, then adds the ending:
        // "Cat?x=1#top" becomes "Cat.html?x=1#top". With neither mark in the address, `end` is the
        // closing quote.
        mended.append(html, copied, end - copied);
        mended += ".html";
        copied = end;
    }
    // A mended link would have left `copied` above zero, so the page is unchanged and needs no
    // copy.
    if (copied == 0)
        return;
    mended.append(html, copied);
    html = std::move(mended);
}

// A head shorter than four bytes gives false.
bool LooksLikeZim(std::string_view head) { return head.starts_with(std::string_view("ZIM\x04", 4)); }

} // namespace lexarium::publish
