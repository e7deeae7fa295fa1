// The library builder on a source tree the input describes: folders, pages and style sheets
// that reference each other by every kind of relative address, and links to ".", "..", other
// entries and a folder outside. The build ends, copies and indexes nothing from outside, and
// leaves no work folder behind.

#include "fuzz_support.h"

#include "publish/library_builder.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace lexarium;
namespace fs = std::filesystem;

namespace {

constexpr const char *kNames[] = {"a", "b", "c", "here", "up"};
constexpr const char *kTargets[] = {".", "..", "../..", "a", "b/c", "OUT", "OUT/secret.css", "a.html", "c.css"};
constexpr const char *kSecret = "SECRETWORD";

// The next byte of the input, 0 when it is used up.
class Reader final
{
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    unsigned next() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <std::size_t N> const char *pick(const char *const (&list)[N]) { return list[next() % N]; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A relative address as a page or a sheet may write one.
std::string address(Reader &in)
{
    static const char *const prefixes[] = {"", "./", "../", "here/", "up/../", "a/", "%2e%2e/", "/"};
    static const char *const files[] = {"a.html", "b.css", "c.css", "p.png", "a/b.css", "secret.css", "OUT/p.png"};
    return std::string(in.pick(prefixes)) + in.pick(files);
}

std::string page(Reader &in)
{
    std::string html = "<title>T</title><p>word</p>";
    for (unsigned i = in.next() % 4; i > 0; --i)
        html += "<link rel=stylesheet href=\"" + address(in) + "\"><img src=\"" + address(in) + "\">";
    return html;
}

std::string sheet(Reader &in)
{
    std::string css;
    for (unsigned i = in.next() % 4; i > 0; --i)
        css += "@import \"" + address(in) + "\"; x{background:url(" + address(in) + ")}";
    return css;
}

// A file of the tree; where links make its folder unreachable, nothing is written.
void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzz::ScratchLibrary work;
    const fs::path source = fs::path(work.path()) / "src";
    const fs::path outside = fs::path(work.path()) / "outside";
    work.write("outside/secret.css", std::string("b{background:url(p.png)} ") + kSecret);
    work.write("outside/p.png", kSecret);
    work.write("outside/x.html", std::string("<p>") + kSecret + "</p>");
    work.write("src/index.html", "<title>Home</title><p>home</p>");

    Reader in(data, size);
    fs::path at = source;
    std::error_code error;
    for (int step = 0; step < 48 && !in.done(); ++step) {
        const fs::path name = at / in.pick(kNames);
        switch (in.next() % 6) {
        case 0: fs::create_directories(name, error); break;
        case 1: writeFile(name.string() + ".html", page(in)); break;
        case 2: writeFile(name.string() + ".css", sheet(in)); break;
        case 3: {
            std::string target = in.pick(kTargets);
            if (target.starts_with("OUT"))
                target.replace(0, 3, outside.string());
            fs::create_symlink(target, name, error);
            break;
        }
        case 4:
            if (fs::is_directory(name, error) && !fs::is_symlink(name, error) &&
                std::distance(source.begin(), source.end()) + 4 > std::distance(name.begin(), name.end()))
                at = name;
            break;
        default:
            if (at != source)
                at = at.parent_path();
        }
    }

    publish::BuildOptions options;
    options.source = source.string();
    options.library = (fs::path(work.path()) / "lib").string();
    try {
        publish::BuildLibrary(options);
    } catch (const publish::BuildError &) {
        return 0;
    }
    for (const auto &entry : fs::recursive_directory_iterator(options.library)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        fuzz::require(bytes.find(kSecret) == std::string::npos);
    }
    for (const auto &entry : fs::directory_iterator(work.path()))
        fuzz::require(entry.path().filename().string().find(".building-") == std::string::npos);
    return 0;
}
