#include "rub_table.h"

#include "error.h"
#include "file_bytes.h"
#include "text.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lexarium::data {

namespace {

// Cuts the text before the first "|" off `rest`; no "|" leaves `rest` as it is and gives "".
std::string_view cut(std::string_view &rest)
{
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return {};
    const std::string_view piece = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
    return piece;
}

bool parentFolderExists(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    struct stat st {};
    return ::stat(path.substr(0, slash + 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string openErrorText(int error, const std::string &path)
{
    switch (error) {
    case FileBytes::kNotRegular:
    case FileBytes::kTooLarge:
        return "File access denied (" + FileBytes::describe(error) + ")";
    case ENOENT:
        return parentFolderExists(path) ? "File not found" : "Invalid filename";
    case ENOTDIR:
    case ENAMETOOLONG:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EISDIR:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(error);
    }
}

} // namespace

TRubItem ParseRubLine(std::string_view line)
{
    TRubItem item;
    std::string_view rest = line;
    item.Id = ParseInteger(cut(rest));
    item.Parent = ParseInteger(cut(rest));
    item.IsDocument = cut(rest) == "ai_Folder" ? 0 : 1;
    item.Title = cut(rest);
    item.Path = rest;
    return item;
}

void RubTable::AppendRubItem(const TRubItem &item)
{
    const std::string &texts = m_copies.emplace_back(std::string(item.Title) + std::string(item.Path));
    TRubItem copy = item;
    copy.Title = std::string_view(texts).substr(0, item.Title.size());
    copy.Path = std::string_view(texts).substr(item.Title.size());
    append(copy);
}

void RubTable::append(const TRubItem &item)
{
    // A line without a title field gives an empty title with no bytes of its own; it
    // stands at the path.
    const char *title = item.Title.data() ? item.Title.data() : item.Path.data();
    m_items.push_back({title, static_cast<std::uint32_t>(item.Title.size()),
                       static_cast<std::uint32_t>(item.Path.size()) | (std::uint32_t{item.IsDocument == 1} << 31),
                       static_cast<std::int32_t>(item.Path.data() - title), item.Parent});
    m_ids.push_back(item.Id);
}

void RubTable::LoadRubFile(const std::string &path)
{
    FileBytes bytes;
    int error = 0;
    if (!bytes.map(path, error))
        throw Error(openErrorText(error, path));
    m_file = std::move(bytes);
    parse(m_file.view());
}

void RubTable::LoadRubBytes(std::string_view data)
{
    parse(m_copies.emplace_back(data));
}

void RubTable::parse(std::string_view data)
{
    std::size_t lines = 1;
    for (const char *p = data.data(), *end = p + data.size();
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    m_items.reserve(m_items.size() + lines);
    m_ids.reserve(m_ids.size() + lines);
    std::size_t p = 0;
    while (p < data.size() && data[p] != '\x1A') {
        const void *lf = std::memchr(data.data() + p, '\n', data.size() - p);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - data.data()) : data.size();
        const std::string_view raw = data.substr(p, end - p);
        p = lf ? end + 1 : end;
        // A CR never ends a line here; it simply disappears. Most lines end with CR LF, and
        // only a CR inside a line costs a copy.
        const std::size_t cr = raw.find('\r');
        if (cr == std::string_view::npos || cr + 1 == raw.size()) {
            append(ParseRubLine(raw.substr(0, cr)));
            continue;
        }
        std::string &line = m_copies.emplace_back();
        for (const char c : raw) {
            if (c != '\r')
                line += c;
        }
        append(ParseRubLine(line));
    }
}

} // namespace lexarium::data
