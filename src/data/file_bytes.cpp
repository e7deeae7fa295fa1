#include "file_bytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lexarium::data {

namespace {

// A mapped file that shrinks under its reader (rewritten in place, as cp does) would end the
// program with SIGBUS at the first byte past its new end. Such a page of ours is replaced by
// one of zeros instead, which every reader takes as it takes any damaged bytes, and the
// change is counted; a fault anywhere else is left to the handler that was there before.
struct MappedRange {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::size_t> size{0};
};
constexpr std::size_t kGuardedRanges = 256;
MappedRange g_ranges[kGuardedRanges];
std::atomic<unsigned> g_pagesLost{0};
std::uintptr_t g_pageSize = 4096;
struct sigaction g_previousSigbus = {};

void onSigbus(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const MappedRange &range : g_ranges) {
        const std::uintptr_t start = range.start.load(std::memory_order_acquire);
        if (start <= 1 || address < start || address - start >= range.size.load(std::memory_order_acquire))
            continue;
        void *page = reinterpret_cast<void *>(address & ~(g_pageSize - 1));
        if (::mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            g_pagesLost.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    if (g_previousSigbus.sa_flags & SA_SIGINFO) {
        if (g_previousSigbus.sa_sigaction) {
            g_previousSigbus.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previousSigbus.sa_handler != SIG_DFL && g_previousSigbus.sa_handler != SIG_IGN) {
        g_previousSigbus.sa_handler(signal);
        return;
    }
    // The default action: the fault comes again and ends the program.
    ::signal(SIGBUS, SIG_DFL);
}

void guardMapping(const void *mapping, std::size_t size)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = onSigbus;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousSigbus);
    });
    constexpr std::uintptr_t kTaking = 1; // a slot being filled, never an address
    for (MappedRange &range : g_ranges) {
        std::uintptr_t free = 0;
        if (range.start.compare_exchange_strong(free, kTaking)) {
            range.size.store(size, std::memory_order_release);
            range.start.store(reinterpret_cast<std::uintptr_t>(mapping), std::memory_order_release);
            return;
        }
    }
}

void unguardMapping(const void *mapping)
{
    for (MappedRange &range : g_ranges) {
        std::uintptr_t expected = reinterpret_cast<std::uintptr_t>(mapping);
        if (range.start.compare_exchange_strong(expected, 0))
            return;
    }
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Files smaller than this are read: mapping them saves nothing.
constexpr std::size_t kMapAtLeast = std::size_t{1} << 20;
// A mapped file smaller than this is probed through its mapping: a probe's read costs about
// what the first touch of a few pages does, and a bisection of a small file touches few.
constexpr std::size_t kPeekByReadingAtLeast = std::size_t{1} << 18;

FileBytes::~FileBytes() { unmap(); }

FileBytes::FileBytes(FileBytes &&other) noexcept
    : m_data(std::move(other.m_data)), m_view(other.m_view), m_size(other.m_size), m_modified(other.m_modified),
      m_mapping(other.m_mapping), m_mappedFd(other.m_mappedFd)
{
    other.m_view = nullptr;
    other.m_size = 0;
    other.m_mapping = nullptr;
    other.m_mappedFd = -1;
}

FileBytes &FileBytes::operator=(FileBytes &&other) noexcept
{
    if (this != &other) {
        unmap();
        m_data = std::move(other.m_data);
        m_view = other.m_view;
        m_size = other.m_size;
        m_modified = other.m_modified;
        m_mapping = other.m_mapping;
        m_mappedFd = other.m_mappedFd;
        other.m_view = nullptr;
        other.m_size = 0;
        other.m_mapping = nullptr;
        other.m_mappedFd = -1;
    }
    return *this;
}

void FileBytes::unmap()
{
    if (m_mapping) {
        unguardMapping(m_mapping);
        ::munmap(m_mapping, m_size);
    }
    if (m_mappedFd >= 0)
        ::close(m_mappedFd);
    m_mapping = nullptr;
    m_mappedFd = -1;
}

unsigned FileBytes::PagesLost() { return g_pagesLost.load(std::memory_order_relaxed); }

bool FileBytes::read(const std::string &path, int &error, std::size_t limit)
{
    return load(path, error, limit, Access::Read);
}

bool FileBytes::map(const std::string &path, int &error, std::size_t limit, bool populate)
{
    return load(path, error, limit, populate ? Access::Map : Access::MapOnDemand);
}

bool FileBytes::readBeneath(int folder, const std::string &relative, int &error, std::size_t limit, bool map)
{
    Fd file{OpenBeneath(folder, relative)};
    if (file.fd < 0) {
        error = errno;
        return false;
    }
    return loadFrom(file.fd, error, limit, map ? Access::MapOnDemand : Access::Read);
}

bool FileBytes::load(const std::string &path, int &error, std::size_t limit, Access access)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        error = errno;
        return false;
    }
    return loadFrom(file.fd, error, limit, access);
}

bool FileBytes::loadFrom(int fd, int &error, std::size_t limit, Access access)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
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
    const std::int64_t modified = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    // A file mapped on demand is mapped whatever its size: its reader touches a few pages.
    const std::size_t mapAtLeast = access == Access::MapOnDemand ? 1 : kMapAtLeast;
    if (access != Access::Read && static_cast<std::size_t>(st.st_size) >= mapAtLeast) {
        const auto size = static_cast<std::size_t>(st.st_size);
        const int flags = MAP_PRIVATE | (access == Access::Map ? MAP_POPULATE : 0);
        void *mapping = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
        struct stat after = {};
        if (mapping != MAP_FAILED && ::fstat(fd, &after) == 0 && after.st_size == st.st_size) {
            unmap();
            m_data.reset();
            m_mapping = mapping;
            // Without a descriptor of its own peek() reads through the mapping, as it does for
            // a small file: the pages its probes touch are few.
            m_mappedFd =
                access == Access::MapOnDemand && size >= kPeekByReadingAtLeast ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
            guardMapping(mapping, size);
            m_view = static_cast<const char *>(mapping);
            m_size = size;
            m_modified = modified;
            return true;
        }
        if (mapping != MAP_FAILED)
            ::munmap(mapping, size);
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
        const ssize_t n = ::read(fd, data.get() + size, capacity - size);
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
    unmap();
    m_data = std::move(data);
    m_view = m_data.get();
    m_size = size;
    m_modified = modified;
    return true;
}

void FileBytes::willRead(std::size_t offset, std::size_t length) const
{
    if (!m_mapping || offset >= m_size)
        return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t first = offset / page * page;
    void *at = static_cast<char *>(m_mapping) + first;
    const std::size_t size = std::min(offset + length, m_size) - first;
#ifdef MADV_POPULATE_READ
    if (::madvise(at, size, MADV_POPULATE_READ) == 0)
        return;
#endif
    ::madvise(at, size, MADV_WILLNEED); // kernels before 5.14
}

std::string_view FileBytes::peek(std::size_t offset, std::size_t length, char *scratch) const
{
    if (offset >= m_size)
        return {};
    length = std::min(length, m_size - offset);
    if (m_mappedFd < 0)
        return {m_view + offset, length};
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_mappedFd, scratch + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    std::memset(scratch + done, 0, length - done);
    return {scratch, length};
}

void FileBytes::assign(std::string_view bytes)
{
    // Copied before the old bytes go: `bytes` may be a view of them.
    auto data = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    if (!bytes.empty())
        std::memcpy(data.get(), bytes.data(), bytes.size());
    unmap();
    m_data = std::move(data);
    m_view = m_data.get();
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

int OpenBeneath(int folder, const std::string &relative)
{
    if (relative.empty() || relative.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    open_how how = {};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return static_cast<int>(fd);
    // Kernels before 5.6: one step at a time, no link followed at all.
    int at = ::dup(folder);
    std::size_t from = 0;
    while (at >= 0) {
        const std::size_t slash = relative.find('/', from);
        const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part == "..") {
            ::close(at);
            errno = EXDEV;
            return -1;
        }
        const bool last = slash == std::string::npos;
        const int next =
            part.empty() || part == "."
                ? ::dup(at)
                : ::openat(at, part.c_str(),
                           (last ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH | O_DIRECTORY) | O_CLOEXEC | O_NOFOLLOW);
        ::close(at);
        at = next;
        if (last)
            break;
        from = slash + 1;
    }
    return at;
}

} // namespace lexarium::data
