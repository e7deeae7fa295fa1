#include "zipped_book.h"

#include "source_tree.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace lexarium::publish {

namespace {

struct ArchiveFree {
    void operator()(archive *a) const { archive_read_free(a); }
};

} // namespace

bool UnzipBook(std::string_view zip, std::size_t limit, std::string &book, std::string &why)
{
    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader || archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
        archive_read_open_memory(reader.get(), zip.data(), zip.size()) != ARCHIVE_OK) {
        why = "it cannot be read as a zip archive";
        return false;
    }
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            why = "its archive is damaged";
            return false;
        }
        const char *name = archive_entry_pathname(entry);
        const std::string lower = LowerAscii(name ? name : "");
        if (archive_entry_filetype(entry) != AE_IFREG || !lower.ends_with(".fb2"))
            continue;
        // Read in pieces and counted: an archive may say nothing true of what it unpacks to.
        book.clear();
        char piece[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), piece, sizeof piece);
            if (n == 0)
                return true;
            if (n < 0) {
                why = "the book in its archive is damaged";
                return false;
            }
            if (book.size() + static_cast<std::size_t>(n) > limit) {
                why = "the book in its archive unpacks to more than " + std::to_string(limit >> 20) + " MB";
                return false;
            }
            book.append(piece, static_cast<std::size_t>(n));
        }
    }
    why = "its archive holds no FB2 book";
    return false;
}

} // namespace lexarium::publish
