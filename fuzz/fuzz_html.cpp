// The HTML page reader of the library builder: any bytes as a page, read for its words and
// for its contents list.

#include "fuzz_support.h"

#include "publish/html_page.h"

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const publish::HtmlPage page = publish::ParseHtmlPage(std::string_view(reinterpret_cast<const char *>(data), size));
    // The title is one line of folded white space.
    fuzz::require(page.title.find('\n') == std::string::npos);
    fuzz::require(page.title.empty() || page.title.back() != ' ');
    // The contents nest no deeper than a book's, each entry's text one line.
    const auto check = [](auto &self, const std::vector<publish::ContentsEntry> &entries, int depth) -> void {
        fuzz::require(depth <= 17);
        for (const publish::ContentsEntry &entry : entries) {
            fuzz::require(entry.text.find('\n') == std::string::npos);
            self(self, entry.children, depth + 1);
        }
    };
    check(check, publish::ContentsOf(std::string_view(reinterpret_cast<const char *>(data), size)), 0);
    return 0;
}
