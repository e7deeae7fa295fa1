// The style-sheet scanner of the library builder: any bytes as a style sheet.

#include "fuzz_support.h"

#include "publish/html_page.h"

using namespace lexarium;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string css(reinterpret_cast<const char *>(data), size);
    for (const std::string &address : publish::StyleSheetReferences(css)) {
        fuzz::require(!address.empty());
        fuzz::require(css.find(address) != std::string::npos);
    }
    return 0;
}
