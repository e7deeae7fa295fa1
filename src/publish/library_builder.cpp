#include "library_builder.h"

#include "html_page.h"
#include "words.h"

#include "data/codepage.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace lexarium::publish {

namespace fs = std::filesystem;

namespace {

// One entry of the source tree: a section (a folder) or a document (an HTML file).
struct SourceNode {
    bool section = false;
    fs::path relative; // from the source folder
    std::vector<SourceNode> children;
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isHtml(const fs::path &path)
{
    const std::string extension = lower(path.extension().string());
    return extension == ".html" || extension == ".htm";
}

bool isIndexPage(const fs::path &path)
{
    const std::string name = lower(path.filename().string());
    return name == "index.html" || name == "index.htm";
}

// Folders and files by name, a folder's index page first; folders without documents are left out.
bool scan(const fs::path &source, const fs::path &relative, SourceNode &folder)
{
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(source / relative, error))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry &a, const fs::directory_entry &b) {
        const bool ia = isIndexPage(a.path()), ib = isIndexPage(b.path());
        if (ia != ib)
            return ia;
        return a.path().filename().string() < b.path().filename().string();
    });
    bool any = false;
    for (const auto &entry : entries) {
        const fs::path child = relative / entry.path().filename();
        std::error_code statError;
        if (entry.is_directory(statError)) {
            SourceNode section{true, child, {}};
            if (scan(source, child, section)) {
                folder.children.push_back(std::move(section));
                any = true;
            }
        } else if (isHtml(child)) {
            folder.children.push_back({false, child, {}});
            any = true;
        }
    }
    return any;
}

std::size_t countDocuments(const SourceNode &node)
{
    std::size_t count = node.section ? 0 : 1;
    for (const SourceNode &child : node.children)
        count += countDocuments(child);
    return count;
}

bool readFile(const fs::path &path, std::string &bytes, std::string &reason)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        reason = fs::exists(path, error) ? "cannot be read" : "cannot be opened (a broken link?)";
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        reason = "cannot be read";
        return false;
    }
    bytes = content.str();
    return true;
}

void writeFile(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw BuildError("cannot write " + path.string());
}

// A field of the catalog: no "|" and no line ends inside it.
std::string catalogField(std::string text)
{
    for (char &c : text) {
        if (c == '|')
            c = '/';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

std::string percentDecode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file inside the source folder that a relative address of `page` names, or "".
fs::path resolveReference(const fs::path &source, const fs::path &page, std::string address)
{
    if (address.empty() || address[0] == '#' || address[0] == '/' || address.find(':') != std::string::npos)
        return {};
    address = address.substr(0, address.find_first_of("?#"));
    const fs::path target = (page.parent_path() / percentDecode(address)).lexically_normal();
    if (target.empty() || *target.begin() == "..")
        return {};
    std::error_code error;
    return fs::is_regular_file(source / target, error) ? target : fs::path();
}

std::string htmlEscape(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string urlOf(const fs::path &relative)
{
    std::string url;
    for (const unsigned char c : relative.generic_string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            url += buffer;
        }
    }
    return url;
}

const char *const kPageStyle =
    "body{font:15px/1.5 'DejaVu Sans',sans-serif;margin:24px 32px;color:#1d2433;}"
    "h1{color:#1d3461;font-size:24px;margin:0 0 4px;}p.lead{color:#555;margin:0 0 16px;}"
    "ul{list-style:none;padding-left:18px;margin:2px 0;}li.section>span{font-weight:bold;color:#1d3461;}"
    "a{color:#2456a4;text-decoration:none;}a:hover{text-decoration:underline;}";

class Builder final
{
public:
    Builder(const BuildOptions &options, const std::function<void(std::size_t, std::size_t)> &progress)
        : m_options(options), m_source(fs::absolute(options.source).lexically_normal()), m_progress(progress)
    {
    }

    BuildReport run(const fs::path &output)
    {
        const auto start = std::chrono::steady_clock::now();
        SourceNode root{true, {}, {}};
        scan(m_source, {}, root);
        m_total = countDocuments(root);
        m_output = output;
        const std::string title = m_options.title.empty() ? m_source.filename().string() : m_options.title;
        addItem(-1, true, title, "", nullptr);
        walk(root, 0);
        copyResources();
        writeCatalog();
        writeWordIndex();
        writeHomePage(title, root);
        writeAdverts(title);
        m_report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return m_report;
    }

private:
    struct Item {
        int parent;
        bool section;
        std::string title; // code page 1251
        std::string path;  // code page 1251, "\" separators
        const SourceNode *node;
    };

    int addItem(int parent, bool section, const std::string &titleUtf8, const std::string &path, const SourceNode *node)
    {
        m_items.push_back({parent, section, catalogField(data::Utf8ToCp1251Lossy(titleUtf8)), path, node});
        const int item = static_cast<int>(m_items.size()) - 1;
        m_itemOf[node] = item;
        return item;
    }

    void walk(const SourceNode &folder, int parent)
    {
        for (const SourceNode &child : folder.children) {
            if (child.section) {
                ++m_report.sections;
                const int item = addItem(parent, true, child.relative.filename().string(), "", &child);
                walk(child, item);
            } else {
                addDocument(child, parent);
                ++m_done;
                if (m_progress)
                    m_progress(m_done, m_total);
            }
        }
    }

    void addDocument(const SourceNode &node, int parent)
    {
        const fs::path file = m_source / node.relative;
        std::string bytes;
        std::string reason;
        if (!readFile(file, bytes, reason)) {
            m_report.skipped.push_back(file.string() + ": " + reason);
            return;
        }
        std::string relative = "docs/" + node.relative.generic_string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        const auto path = data::Utf8ToCp1251(relative);
        if (!path || path->find('|') != std::string::npos) {
            m_report.skipped.push_back(file.string() + ": its name cannot be written in code page 1251");
            return;
        }
        const HtmlPage page = ParseHtmlPage(bytes);
        const std::string title = page.title.empty() ? node.relative.filename().string() : page.title;
        const int item = addItem(parent, false, title, *path, &node);
        ++m_report.documents;
        ForEachWord(page.text, m_leftOut, [&](const std::string &word) {
            std::vector<int> &items = m_words[word];
            if (items.empty() || items.back() != item)
                items.push_back(item);
        });
        writeFile(m_output / "docs" / node.relative, bytes);
        for (const std::string &address : page.references)
            addResource(resolveReference(m_source, node.relative, address));
    }

    void addResource(const fs::path &relative)
    {
        if (relative.empty() || isHtml(relative) || !m_resources.insert(relative).second)
            return;
        if (lower(relative.extension().string()) != ".css")
            return;
        std::string css;
        std::string reason;
        if (readFile(m_source / relative, css, reason)) {
            for (const std::string &address : StyleSheetReferences(css))
                addResource(resolveReference(m_source, relative, address));
        }
    }

    void copyResources()
    {
        for (const fs::path &relative : m_resources) {
            std::error_code error;
            fs::create_directories((m_output / "docs" / relative).parent_path());
            fs::copy_file(m_source / relative, m_output / "docs" / relative, fs::copy_options::overwrite_existing, error);
            if (error)
                m_report.skipped.push_back((m_source / relative).string() + ": " + error.message());
            else
                ++m_report.resources;
        }
    }

    void writeCatalog()
    {
        std::string bytes;
        for (std::size_t n = 0; n < m_items.size(); ++n) {
            const Item &item = m_items[n];
            bytes += std::to_string(n) + '|' + std::to_string(std::max(item.parent, 0)) + '|' +
                     (item.section ? "ai_Folder" : "htm") + '|' + item.title + '|' + item.path + "\r\n";
        }
        writeFile(m_output / "index" / "Rub.txt", bytes);
    }

    void writeWordIndex()
    {
        std::vector<std::string> lines;
        lines.reserve(m_words.size());
        for (const auto &[word, items] : m_words) {
            std::string line = word + '=';
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i > 0)
                    line += '|';
                line += std::to_string(items[i]);
            }
            m_report.postings += items.size();
            lines.push_back(std::move(line));
        }
        // Sorted by the bytes of whole lines, which the reader's lookup bisects on.
        std::sort(lines.begin(), lines.end());
        std::string bytes;
        for (const std::string &line : lines)
            bytes += line + "\r\n";
        writeFile(m_output / "index" / "Dict.txt", bytes);
        m_report.words = lines.size();
        m_report.wordsLeftOut = m_leftOut.size();
    }

    void writeTree(const SourceNode &folder, std::string &html) const
    {
        html += "<ul>";
        for (const SourceNode &child : folder.children) {
            const auto found = m_itemOf.find(&child);
            if (found == m_itemOf.end())
                continue; // skipped
            const Item *item = &m_items[static_cast<std::size_t>(found->second)];
            const std::string title = htmlEscape(data::Cp1251ToUtf8(item->title));
            if (child.section) {
                html += "<li class=\"section\"><span>" + title + "</span>";
                writeTree(child, html);
                html += "</li>";
            } else {
                html += "<li><a href=\"" + urlOf(fs::path("docs") / child.relative) + "\">" + title + "</a></li>";
            }
        }
        html += "</ul>";
    }

    void writeHomePage(const std::string &title, const SourceNode &root) const
    {
        std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                           "</title><style>" + kPageStyle + "</style></head><body><h1>" + htmlEscape(title) +
                           "</h1><p class=\"lead\">" + std::to_string(m_report.documents) + " документов в " +
                           std::to_string(m_report.sections + 1) + " разделах</p>";
        writeTree(root, html);
        html += "</body></html>\n";
        writeFile(m_output / "index.html", html);
    }

    void writeAdverts(const std::string &title) const
    {
        const std::string style = "body{margin:0;font:13px 'DejaVu Sans',sans-serif;background:#1d3461;color:#fff;}"
                                  "div{padding:10px 16px;}b{font-size:17px;display:block;margin-bottom:4px;}";
        const std::string notices[][2] = {
            {htmlEscape(title), "Библиотека в Лексарии: " + std::to_string(m_report.documents) +
                                    " документов, " + std::to_string(m_report.words) + " слов в указателе."},
            {"Поиск", "Ищите в названиях, в разделах и в тексте: точно, по маске и логически (&amp; | \\)."}};
        std::string list;
        for (int i = 0; i < 2; ++i) {
            const std::string name = "r" + std::to_string(i + 1) + ".htm";
            writeFile(m_output / "Reclama" / name,
                      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + notices[i][0] + "</title><style>" +
                          style + "</style></head><body><div><b>" + notices[i][0] + "</b>" + notices[i][1] +
                          "</div></body></html>\n");
            list += "Reclama\\" + name + "\r\n";
        }
        // The reader never draws the last line of the list: the first notice closes it again,
        // so that both notices are drawn alike.
        list += "Reclama\\r1.htm\r\n";
        writeFile(m_output / "Reclama" / "Reclama.txt", list);
    }

    const BuildOptions &m_options;
    fs::path m_source;
    fs::path m_output;
    const std::function<void(std::size_t, std::size_t)> &m_progress;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    std::vector<Item> m_items;
    std::unordered_map<const SourceNode *, int> m_itemOf;
    std::unordered_map<std::string, std::vector<int>> m_words;
    std::unordered_set<std::string> m_leftOut;
    std::set<fs::path> m_resources;
    BuildReport m_report;
};

bool isInside(const fs::path &inner, const fs::path &outer)
{
    const auto [end, _] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
}

} // namespace

BuildReport BuildLibrary(const BuildOptions &options, const std::function<void(std::size_t, std::size_t)> &progress)
{
    std::error_code error;
    if (!fs::is_directory(options.source, error))
        throw BuildError(options.source + " is not a folder");
    const fs::path library = fs::absolute(options.library).lexically_normal();
    const fs::path source = fs::absolute(options.source).lexically_normal();
    if (isInside(library, source))
        throw BuildError("the library folder " + library.string() + " lies inside the source folder");
    const bool exists = fs::exists(library, error);
    if (exists && !fs::is_directory(library, error))
        throw BuildError(library.string() + " exists and is not a folder");
    if (exists && !fs::is_empty(library, error) && !options.force)
        throw BuildError(library.string() + " exists and is not empty (--force replaces it)");

    // Written aside and moved into place at the end: a failed build leaves nothing behind.
    fs::path parent = library.parent_path();
    fs::create_directories(parent, error);
    std::string pattern = (parent / (library.filename().string() + ".building-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw BuildError("cannot write in " + parent.string());
    const fs::path output = pattern;
    fs::permissions(output, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, error);
    try {
        Builder builder(options, progress);
        BuildReport report = builder.run(output);
        if (exists)
            fs::remove_all(library);
        fs::rename(output, library);
        return report;
    } catch (...) {
        fs::remove_all(output, error);
        throw;
    }
}

} // namespace lexarium::publish
