#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A library is written into a work folder beside its place and moved into place only when
// complete: a build that fails or is stopped leaves the folder as it was. Every fault of
// the file system here is a BuildError with a one-line message.
namespace lexarium::publish {

// A file of the library being written; its folder is made when needed.
class FileWriter final
{
public:
    explicit FileWriter(const std::filesystem::path &path);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    void write(std::string_view bytes);
    // The same, leaving holes where whole blocks are zeros: a sparse file stays sparse.
    void writeSparse(std::string_view bytes);
    // Appends the whole of the file `from` (the build's own work file), copied by the kernel.
    void append(const std::filesystem::path &from);
    void close();

private:
    [[noreturn]] void fail(int error) const;

    std::filesystem::path m_path;
    int m_fd = -1;
};

void WriteWholeFile(const std::filesystem::path &path, std::string_view bytes);
void WriteSparseFile(const std::filesystem::path &path, std::string_view bytes);

// The work folder of a build, locked while the build runs, so that a later build can tell
// the leftovers of a killed one from the work of one still running.
class WorkFolder final
{
public:
    // Told of each step of the replacement ("complete", "on disk", "swapped"): tests stop a
    // build there.
    using StepHook = std::function<void(std::string_view step)>;

    explicit WorkFolder(const std::filesystem::path &library, StepHook step = {});
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Puts the finished work in the library's place in one step, then removes the library
    // that was there; what could not be removed is told in the lines returned. Whatever
    // fails or stops it, the library's place holds the old library or the new one, whole.
    // `cancel`, once set while the work is written to the disk, stops it before the swap.
    std::vector<std::string> moveInto(const std::filesystem::path &library, const std::atomic<bool> *cancel = nullptr);

    // Removes the work folders that earlier builds of `library` left behind (marked as
    // theirs inside) and that no build holds any more.
    static void removeStale(const std::filesystem::path &library);

private:
    void step(std::string_view name) const;
    void writeToDisk();
    // The library renamed to a new name beside it, for file systems that cannot swap.
    std::filesystem::path aside(const std::filesystem::path &library) const;

    StepHook m_step;
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_kept = false;
};

// Where a library goes: absolute, "lib/" naming the folder lib.
std::filesystem::path LibraryPlace(const std::string &library);
// Refuses every library folder whose writing could touch the source or anything that is
// not a library of ours (`force`: a previous library may be replaced).
void CheckLibraryPlace(const std::filesystem::path &source, const std::filesystem::path &library, bool force);

} // namespace lexarium::publish
