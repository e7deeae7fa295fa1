#include "library_folder.h"

#include "codepage.h"
#include "text.h"

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace lexarium::data {

namespace {

bool exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};

// The entry of `folder` whose name equals `name` ignoring letter case, or "".
std::string findIgnoringCase(const std::string &folder, std::string_view nameCp1251)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return {};
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        const auto entryCp1251 = Utf8ToCp1251(entryName);
        if (entryCp1251 && EqualNoCase(*entryCp1251, nameCp1251))
            return std::string(entryName);
    }
    return {};
}

std::vector<std::string_view> components(std::string_view relative)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '\\' || relative[i] == '/') {
            parts.push_back(relative.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string mapSeparators(std::string_view relative)
{
    std::string mapped(relative);
    for (char &c : mapped) {
        if (c == '\\')
            c = '/';
    }
    return Cp1251ToUtf8(mapped);
}

} // namespace

LibraryFolder::LibraryFolder(std::string folderUtf8) : m_path(std::move(folderUtf8))
{
    if (m_path.empty())
        m_path = ".";
    // Full paths: the browser is handed full paths, whatever the current folder.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(m_path, error);
    if (!error)
        m_path = absolute.lexically_normal().string();
    if (m_path.back() != '/')
        m_path += '/';
}

std::string LibraryFolder::Resolve(std::string_view relative) const
{
    // Joined as strings: a relative path that begins with a separator stays below the folder.
    const std::string written = m_path + mapSeparators(relative);
    if (relative.empty() || exists(written))
        return written;

    std::string current = m_path.substr(0, m_path.size() - 1);
    for (std::string_view part : components(relative)) {
        if (part.empty())
            continue;
        const std::string partUtf8 = Cp1251ToUtf8(part);
        std::string candidate = current + '/' + partUtf8;
        if (part != "." && part != ".." && !exists(candidate)) {
            const std::string found = findIgnoringCase(current, part);
            if (found.empty())
                return written;
            candidate = current + '/' + found;
        }
        current = std::move(candidate);
    }
    return current;
}

std::string LibraryFolder::DisplayPath(std::string_view relative) const
{
    return Utf8ToCp1251Lossy(Resolve(relative));
}

} // namespace lexarium::data
