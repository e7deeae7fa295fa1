#pragma once

#include <cstddef>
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
    // Failures of our own, beside the errno values of the failing call.
    static constexpr int kNotRegular = -1;
    static constexpr int kTooLarge = -2;

    FileBytes() = default;
    std::string_view view() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }

    // Reads the file at `path` (UTF-8). On failure returns false and sets `error` to the
    // errno of the failing call, kNotRegular or kTooLarge.
    bool read(const std::string &path, int &error, std::size_t limit = kDefaultLimit);
    // Holds a copy of bytes already in memory.
    void assign(std::string_view bytes);

    // Why a read failed, in words: "not a regular file", "larger than 1024 MB", strerror().
    static std::string describe(int error, std::size_t limit = kDefaultLimit);

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

} // namespace lexarium::data
