/*
 * Unpacks files from a zip archive held in memory with libarchive, under bounds on bytes and on
 * the number of files. ReadZipFiles walks the entries in order, asks `wanted` about each regular
 * file and passes the bytes to `take`, which can end the walk. UnzipBook and UnzipBookStart use it
 * to get the first FB2 file, whole or only its beginning.
 */
#include "zipped_book.h"

#include "source_tree.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace lexarium::publish {

namespace {

struct ArchiveFree {
    void operator()(archive *a) const { archive_read_free(a); }
};

std::string sizeText(std::size_t bytes)
{
    // Shifting rounds down to whole units: 1572864 bytes read "1 MB".
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

} // namespace

bool ReadZipFiles(std::string_view zip, std::size_t limit, std::size_t most,
                  const std::function<bool(const std::string &name)> &wanted,
                  const std::function<bool(const std::string &name, std::string &bytes)> &take, std::string &why,
                  std::size_t start)
{
    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader || archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
        archive_read_open_memory(reader.get(), zip.data(), zip.size()) != ARCHIVE_OK) {
        why = "it cannot be read as a zip archive";
        return false;
    }
    archive_entry *entry = nullptr;
    std::size_t total = 0, files = 0;
    // One buffer serves all the files. As take may move its contents away, it is cleared before
    // each file.
    std::string bytes;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        // After a warning the entry can still be used, so only worse results end the walk.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            why = "its archive is damaged";
            return false;
        }
        const char *path = archive_entry_pathname(entry);
        const std::string name = path ? path : "";
        // Skipped entries count toward neither bound; the next header call moves past their data.
        if (archive_entry_filetype(entry) != AE_IFREG || !wanted(name))
            continue;
        if (++files > most) {
            why = "its archive holds more than " + std::to_string(most) + " files";
            return false;
        }
        // Read in pieces and counted: an archive may say nothing true of what it unpacks to.
        bytes.clear();
        char piece[64 * 1024];
        while (bytes.size() < start) {
            // Asking for no more than is still missing keeps the buffer within `start`: for 100000
            // bytes the first request is 65536, and after a full piece the next is 34464.
            const la_ssize_t n = archive_read_data(reader.get(), piece, std::min(sizeof piece, start - bytes.size()));
            if (n == 0)
                break;
            if (n < 0) {
                why = "a file in its archive is damaged";
                return false;
            }
            // The sum runs over all files read and is tested before the piece is appended, so the
            // buffer does not grow past the limit.
            total += static_cast<std::size_t>(n);
            if (total > limit) {
                why = "its archive unpacks to more than " + sizeText(limit);
                return false;
            }
            bytes.append(piece, static_cast<std::size_t>(n));
        }
        // Stopping early counts as success; damage further on in the archive goes unnoticed.
        if (!take(name, bytes))
            return true;
    }
}

bool UnzipBook(std::string_view zip, std::size_t limit, std::string &book, std::string &why)
{
    bool found = false;
    const auto isBook = [](const std::string &name) { return LowerAscii(name).ends_with(".fb2"); };
    const auto take = [&](const std::string &, std::string &bytes) {
        book = std::move(bytes);
        found = true;
        return false;
    };
    // The cast gives the largest size_t, which leaves the number of files unbounded.
    if (!ReadZipFiles(zip, limit, static_cast<std::size_t>(-1), isBook, take, why)) {
        // The cases are told apart by how the texts of ReadZipFiles begin, so rewording them there
        // means changing these tests too.
        if (why.starts_with("its archive unpacks"))
            why = "the book in its archive unpacks to more than " + sizeText(limit);
        else if (why.starts_with("a file"))
            why = "the book in its archive is damaged";
        return false;
    }
    // The walk reached the end of the archive without a matching name.
    if (!found)
        why = "its archive holds no FB2 book";
    return found;
}

bool UnzipBookStart(std::string_view zip, std::size_t bytes, std::string &start, std::string &why)
{
    bool found = false;
    const auto isBook = [](const std::string &name) { return LowerAscii(name).ends_with(".fb2"); };
    const auto take = [&](const std::string &, std::string &read) {
        start = std::move(read);
        found = true;
        return false;
    };
    // `bytes` is both the limit and the start: reading stops at that length before the limit can
    // be passed, so a longer book is cut rather than refused.
    if (!ReadZipFiles(zip, bytes, static_cast<std::size_t>(-1), isBook, take, why, bytes))
        return false;
    if (!found)
        why = "its archive holds no FB2 book";
    return found;
}

} // namespace lexarium::publish
