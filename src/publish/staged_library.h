#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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
    void close();

private:
    [[noreturn]] void fail(int error) const;

    std::filesystem::path m_path;
    int m_fd = -1;
};

void WriteWholeFile(const std::filesystem::path &path, std::string_view bytes);

// The work folder of a build, locked while the build runs, so that a later build can tell
// the leftovers of a killed one from the work of one still running.
class WorkFolder final
{
public:
    explicit WorkFolder(const std::filesystem::path &library);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Puts the finished work in the library's place, replacing what was there.
    void moveInto(const std::filesystem::path &library);

    // Removes the work folders of earlier builds of `library` that no build holds any more.
    static void removeStale(const std::filesystem::path &library);

private:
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
