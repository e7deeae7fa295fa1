// The HTML page reader of the library builder: any bytes as a page.

#include "fuzz_support.h"

#include "publish/html_page.h"

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const publish::HtmlPage page = publish::ParseHtmlPage(std::string_view(reinterpret_cast<const char *>(data), size));
    // The title is one line of folded white space.
    fuzz::require(page.title.find('\n') == std::string::npos);
    fuzz::require(page.title.empty() || page.title.back() != ' ');
    return 0;
}
