#include "file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexarium::data {

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool FileBytes::read(const std::string &path, int &error, std::size_t limit)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        error = errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kNotRegular;
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) > limit) {
        error = kTooLarge;
        return false;
    }
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            // The file grew while we read it (or reports no size, as some file systems do).
            if (capacity > limit) {
                error = kTooLarge;
                return false;
            }
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
            capacity *= 2;
        }
        const ssize_t n = ::read(file.fd, data.get() + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    if (size > limit) {
        error = kTooLarge;
        return false;
    }
    m_data = std::move(data);
    m_size = size;
    return true;
}

void FileBytes::assign(std::string_view bytes)
{
    m_data = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    if (!bytes.empty())
        std::memcpy(m_data.get(), bytes.data(), bytes.size());
    m_size = bytes.size();
}

std::string FileBytes::describe(int error, std::size_t limit)
{
    if (error == kNotRegular)
        return "not a regular file";
    if (error == kTooLarge)
        return "larger than " + std::to_string(limit >> 20) + " MB";
    return std::strerror(error);
}

} // namespace lexarium::data
