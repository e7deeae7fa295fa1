#pragma once

#include "file_bytes.h"
#include "once.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lexarium::data {

// The library folder and the relative paths that the library's files name.
// Libraries are written on systems with "\" separators and file names that ignore
// letter case; a path that does not exist as written is looked up folder by folder
// ignoring the case of Latin and Cyrillic letters, so that a library copied from such
// a disc opens. A path never leads out of the folder: not by "..", not by a symbolic link.
class LibraryFolder final
{
public:
    explicit LibraryFolder(std::string folderUtf8 = ".");

    // The folder as a file-system path (UTF-8), always with a trailing "/".
    const std::string &path() const { return m_path; }

    // The file-system path of `relative` (code page 1251 text, "\" separators), or nothing
    // when the path leads out of the library folder.
    std::optional<std::string> Resolve(std::string_view relative) const;

    // The same for a file the reader itself loads; throws Error("Cannot open file ...") when
    // the path leads out of the library folder.
    std::string ResolveFile(std::string_view relative) const;

    // The file of a document's page: a catalog path may end in "#place", a place inside its
    // page (a book's contents lead into their pages), when the whole path names no file.
    std::optional<std::string> ResolvePage(std::string_view relative) const;

    // Reads the file of a document's page, as ResolvePage finds it, into `bytes` (at most
    // `limit` bytes); false when it cannot be read or leads out of the folder. A path as
    // written is opened beneath the folder in one call, the kernel refusing a link out of it,
    // rather than resolved link by link first: a result list reads a page a row.
    bool ReadPage(std::string_view relative, FileBytes &bytes, std::size_t limit) const;

    // The same as a file: URL, percent-encoded ASCII, for the browser, with its "#place";
    // nothing when the path leads out of the library folder.
    std::optional<std::string> Url(std::string_view relative) const;

    // The path as written, joined to the folder, as code page 1251 text for messages.
    std::string DisplayPath(std::string_view relative) const;

    // Whether a file-system path lies inside the folder once its links are resolved.
    // A path that does not exist lies inside when its folder does.
    bool Contains(const std::string &path) const;

    // The file: URL of a file-system path.
    static std::string FileUrl(std::string_view path);

private:
    // The parts of `relative` joined by "/" as UTF-8, "." and ".." applied; nothing for a
    // path that climbs out or holds a NUL.
    static std::optional<std::string> written(std::string_view relative);
    static std::optional<std::vector<std::string_view>> writtenParts(std::string_view relative);
    static std::string joined(const std::vector<std::string_view> &parts);
    using Listing = std::unordered_map<std::string, std::string>; // upper-cased cp1251 name -> name
    const Listing &listing(const std::string &folder) const;
    std::string findIgnoringCase(const std::string &folder, std::string_view nameCp1251) const;

    // The folder opened (O_PATH) when first read beneath, by whichever thread asks first; a
    // copy of the LibraryFolder opens its own.
    class Descriptor final
    {
    public:
        Descriptor() = default;
        Descriptor(const Descriptor &) {}
        Descriptor &operator=(const Descriptor &)
        {
            m_state = std::make_unique<State>();
            return *this;
        }
        int get(const std::string &folder) const;

    private:
        struct State {
            std::once_flag opened;
            int fd = -1;
            ~State();
        };
        std::unique_ptr<State> m_state = std::make_unique<State>();
    };

    std::string m_path;
    std::string m_real; // the folder with its links resolved, without a trailing "/"
    // Folder listings for lookups that ignore letter case: a library names thousands of
    // paths in a few folders. Filled under the lock, so that threads may resolve at once.
    mutable std::unordered_map<std::string, Listing> m_listings;
    CacheMutex m_listingsMutex;
    Descriptor m_descriptor;
};

} // namespace lexarium::data
