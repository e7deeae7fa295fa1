#pragma once

#include <string>
#include <string_view>

namespace lexarium::data {

// The library folder and the relative paths that the library's files name.
// Libraries are written on systems with "\" separators and file names that ignore
// letter case; a path that does not exist as written is looked up folder by folder
// ignoring the case of Latin and Cyrillic letters, so that a library copied from such
// a disc opens.
class LibraryFolder final
{
public:
    explicit LibraryFolder(std::string folderUtf8 = ".");

    // The folder as a file-system path (UTF-8), always with a trailing "/".
    const std::string &path() const { return m_path; }

    // The file-system path of `relative` (code page 1251 text, "\" separators).
    std::string Resolve(std::string_view relative) const;

    // The same path as code page 1251 text, for messages and for the browser.
    std::string DisplayPath(std::string_view relative) const;

private:
    std::string m_path;
};

} // namespace lexarium::data
