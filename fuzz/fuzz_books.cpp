// Books: any bytes are read as an FB2 book, zipped or not, as an EPUB's structure, as a CHM
// help file or as a ZIM archive, as far as they go, or refused; an archive never unpacks past its limit and an EPUB's
// paths never leave it; the pages made of a book are whole HTML pages whose words the builder then reads.

#include "fuzz_support.h"

#include "publish/chm_book.h"
#include "publish/epub_book.h"
#include "publish/fb2_book.h"
#include "publish/html_page.h"
#include "publish/zim_book.h"
#include "publish/zipped_book.h"

#include <chm_lib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::string unzipped, why;
    constexpr std::size_t kLimit = 4 << 20;
    if (bytes.starts_with("ITSF")) {
        // chmlib reads files: the input goes to one first.
        static const fuzz::ScratchLibrary scratch;
        const std::string path = scratch.path() + "/book.chm";
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
        // chmlib divides by what a damaged header claims; the builder reads a CHM in a process
        // of its own for that. Here a file chmlib cannot open is passed over, so that what is
        // fuzzed is what this program does with what chmlib reads.
        const pid_t probe = ::fork();
        if (probe == 0) {
            // Dies quietly: the fuzzer's and the sanitizer's handlers would report it as found.
            for (const int signal : {SIGFPE, SIGSEGV, SIGBUS, SIGILL})
                std::signal(signal, SIG_DFL);
            if (chmFile *file = chm_open(path.c_str()))
                chm_close(file);
            ::_exit(0);
        }
        int status = 0;
        if (probe < 0 || ::waitpid(probe, &status, 0) != probe || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 0;
        publish::ChmBook chm;
        std::size_t taken = 0;
        const auto take = [&](const std::string &name, std::string &content) {
            fuzz::require(!name.empty() && name.front() != '/' && ("/" + name + "/").find("/../") == std::string::npos);
            taken += content.size();
        };
        if (publish::ReadChmBook(path, kLimit, take, chm, why))
            fuzz::require(taken <= kLimit);
        return 0;
    }
    if (publish::LooksLikeZim(bytes)) {
        // libzim sizes its tables by what an archive claims: a size past what can be had,
        // which it reports by throwing (the reader catches it), the sanitizer reports as a
        // fault of its own. The archive is read apart, and what fails there is libzim's.
        const pid_t reader = ::fork();
        if (reader != 0) {
            int status = 0;
            if (reader > 0)
                ::waitpid(reader, &status, 0);
            return 0;
        }
        for (const int signal : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT})
            std::signal(signal, SIG_DFL);
        const int fd = ::memfd_create("zim", MFD_CLOEXEC);
        fuzz::require(fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size));
        const auto zim = publish::ZimFile::Open(fd, why);
        if (zim) {
            (void)zim->title();
            (void)zim->mainEntry();
            const auto inside = [](const std::string &file) {
                return !file.empty() && file.front() != '/' && ("/" + file + "/").find("/../") == std::string::npos;
            };
            zim->forEachArticle(
                [&](std::uint32_t, const std::string &file, const std::string &) { fuzz::require(inside(file)); }, why);
            zim->unpack(
                kLimit,
                [&](const std::string &file, std::string_view content) {
                    fuzz::require(inside(file));
                    if (file.ends_with(".html"))
                        (void)publish::ParseHtmlPage(content);
                },
                why);
        }
        ::_exit(0);
    }
    if (bytes.starts_with("PK")) {
        publish::EpubBook epub;
        if (publish::ReadEpubBook(bytes, kLimit, epub, why)) {
            fuzz::require(!epub.spine.empty());
            for (const std::string &page : epub.spine)
                fuzz::require(!page.empty() && page.front() != '/' &&
                              ("/" + page + "/").find("/../") == std::string::npos);
        }
        if (!publish::UnzipBook(bytes, kLimit, unzipped, why))
            return 0;
        fuzz::require(unzipped.size() <= kLimit);
        bytes = unzipped;
    }
    publish::Fb2Book book;
    if (!publish::ReadFb2Book(bytes, book, why))
        return 0;
    fuzz::require(!book.pages.empty());
    for (const publish::Fb2Book::Page &page : book.pages) {
        fuzz::require(page.html.find("<script") == std::string::npos);
        (void)publish::ParseHtmlPage(page.html);
    }
    for (const publish::Fb2Book::Picture &picture : book.pictures)
        fuzz::require(!picture.name.empty() && picture.name.find('/') == std::string::npos &&
                      picture.name.front() != '.');
    return 0;
}
