#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lexarium::data {

// A whole file read into one buffer. Only regular files are read, and only up to a limit:
// a FIFO, a device or a link to one would block the reader or never end.
class FileBytes final
{
public:
    // The largest library file the reader takes in.
    static constexpr std::size_t kDefaultLimit = std::size_t{1} << 30;
    // The largest catalog or word index, mapped rather than read: the files beside them
    // give places in them in four bytes (a million pages make a word index of 1.7 GB).
    static constexpr std::size_t kTableLimit = 0xFFFFFFFFu;
    // Failures of our own, beside the errno values of the failing call.
    static constexpr int kNotRegular = -1;
    static constexpr int kTooLarge = -2;

    FileBytes() = default;
    ~FileBytes();
    FileBytes(FileBytes &&other) noexcept;
    FileBytes &operator=(FileBytes &&other) noexcept;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    std::string_view view() const { return {m_view, m_size}; }
    std::size_t size() const { return m_size; }
    // The file's modification time when it was opened, in nanoseconds since 1970.
    std::int64_t modified() const { return m_modified; }

    // Reads the file at `path` (UTF-8). On failure returns false and sets `error` to the
    // errno of the failing call, kNotRegular or kTooLarge.
    bool read(const std::string &path, int &error, std::size_t limit = kDefaultLimit);
    // The same for the library's large index files: a file of some size is mapped rather
    // than copied (copying a large file into fresh memory costs several times reading it).
    // A file that changes size while it is mapped is read instead. `populate` reads the
    // whole file in at once, for callers that go on to look at every byte.
    bool map(const std::string &path, int &error, std::size_t limit = kDefaultLimit, bool populate = true);
    // Asks for every page of a mapping at once, before a pass over all of it: one call
    // instead of a fault every few pages. A hint only; nothing happens for bytes read.
    void willReadAll() const { willRead(0, m_size); }
    // The same for the bytes [offset, offset + length).
    void willRead(std::size_t offset, std::size_t length) const;
    // The bytes [offset, offset + length) (cut at the end) for a probe far from the last one,
    // as a bisection makes: from a mapping they are copied into `scratch` (at least `length`
    // bytes) by one read, as the first touch of a page costs several reads; a page cut off
    // reads as zeros, as through the mapping. Otherwise a view of the bytes held.
    std::string_view peek(std::size_t offset, std::size_t length, char *scratch) const;
    // True when peek() reads (a mapped file) rather than shows bytes held.
    bool peeksByReading() const { return m_mappedFd >= 0; }
    // Reads or maps the file at `relative` below the folder open as `folder`, opened once and
    // never through a link that leads out of the folder (nor "..", nor an absolute path):
    // what was checked is what is read, whatever changes in the folder meanwhile.
    // `map`: mapped on demand, for a file that is only copied.
    bool readBeneath(int folder, const std::string &relative, int &error, std::size_t limit = kDefaultLimit,
                     bool map = false);
    // Holds a copy of bytes already in memory.
    void assign(std::string_view bytes);

    // How many pages of mapped files were found cut off under their readers (the file
    // shrank after it was mapped) and read as zeros instead; it only grows.
    static unsigned PagesLost();

    // Why a read failed, in words: "not a regular file", "larger than 1024 MB", strerror().
    static std::string describe(int error, std::size_t limit = kDefaultLimit);

private:
    enum class Access { Read, Map, MapOnDemand };
    bool load(const std::string &path, int &error, std::size_t limit, Access access);
    bool loadFrom(int fd, int &error, std::size_t limit, Access access);
    void unmap();

    std::unique_ptr<char[]> m_data;
    const char *m_view = nullptr;
    std::size_t m_size = 0;
    std::int64_t m_modified = 0;
    void *m_mapping = nullptr;
    int m_mappedFd = -1; // the mapped file, kept open for peek()
};

// Opens `relative` for reading below the folder open as `folder`, resolving links only where
// they stay below it; -1 with errno (EXDEV for a way out) otherwise.
int OpenBeneath(int folder, const std::string &relative);

} // namespace lexarium::data
