// FB2 books: any bytes are read as a book, as far as they go, or refused; the pages made of
// them are whole HTML pages whose words the builder then reads.

#include "fuzz_support.h"

#include "publish/fb2_book.h"
#include "publish/html_page.h"

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    publish::Fb2Book book;
    std::string why;
    if (!publish::ReadFb2Book(std::string_view(reinterpret_cast<const char *>(data), size), book, why))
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
