// FB2 books, zipped or not: any bytes are read as a book, as far as they go, or refused; an
// archive never unpacks past its limit; the pages made of a book are whole HTML pages whose
// words the builder then reads.

#include "fuzz_support.h"

#include "publish/fb2_book.h"
#include "publish/html_page.h"
#include "publish/zipped_book.h"

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::string unzipped, why;
    constexpr std::size_t kLimit = 4 << 20;
    if (bytes.starts_with("PK")) {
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
