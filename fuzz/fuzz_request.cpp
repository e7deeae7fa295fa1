// lexarium-serve's answer to any request: the path on the input's first line, then its
// parameters as "name=value" lines (decoded, as the HTTP library gives them). Whatever they
// say, the answer is one of the known statuses, and a library's file comes from inside it.

#include "fuzz_support.h"

#include "serve/server.h"

#include <set>
#include <string>
#include <vector>

using namespace lexarium;

namespace {

const char *const kOutside = "\x01outside the library\x02";

serve::HttpRequest requestOf(std::string_view input)
{
    serve::HttpRequest request;
    request.method = "GET";
    std::size_t end = std::min(input.find('\n'), input.size());
    request.path = std::string(input.substr(0, end));
    while (end < input.size() && request.parameters.size() < 32) {
        input.remove_prefix(end + 1);
        end = std::min(input.find('\n'), input.size());
        const std::string_view line = input.substr(0, end);
        const std::size_t equals = std::min(line.find('='), line.size());
        request.parameters.emplace(std::string(line.substr(0, equals)),
                                   std::string(line.substr(std::min(equals + 1, line.size()))));
    }
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The library in "library/", and a file beside it that no answer may hold.
    static const fuzz::ScratchLibrary scratch;
    static serve::Server server([] {
        scratch.write("library/index/Rub.txt", "0|0|ai_Folder|Root|\r\n1|0|htm|A|a.htm\r\n2|0|ai_Folder|S|\r\n"
                                               "3|2|htm|B|b.htm\r\n4|2|htm|C|c.htm#p\r\n");
        scratch.write("library/index/Dict.txt", "A=1|3\r\nAB=1\r\nB=3|4\r\n");
        scratch.write("library/a.htm", "<p>A AB</p>");
        scratch.write("library/b.htm", "<p>B A</p></body>");
        scratch.write("library/c.htm", "<p id=p>B</p>");
        scratch.write("outside.htm", kOutside);
        return std::vector<std::string>{scratch.path() + "/library"};
    }());
    const serve::HttpRequest request = requestOf(std::string_view(reinterpret_cast<const char *>(data), size));
    serve::HttpResponse response;
    server.Answer(request, response);
    response.finish();
    static const std::set<int> known = {200, 301, 400, 404, 414, 503};
    fuzz::require(known.contains(response.status));
    fuzz::require(!response.body.starts_with(kOutside));
    return 0;
}
