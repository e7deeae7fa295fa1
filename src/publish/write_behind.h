#pragma once

#include "staged_library.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace lexarium::publish {

// Writes pieces of files on a thread of its own, so that the kernel's copy of the bytes into
// the page cache runs beside the work that makes the next ones. On a million pages that copy
// is a third of the word index's writing: fresh pages of memory are slow to fill the first
// time. At most kDepth pieces wait; the memory they take is kept from one to the next.
class WriteBehind final
{
public:
    WriteBehind();
    // Stops the thread; pieces not yet written are dropped (the build has failed then).
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Queues a copy of `bytes` for the end of `file`, which stays open until finish() returns.
    // Throws the BuildError of a piece written before.
    void write(FileWriter &file, std::string_view bytes);
    // Returns once every piece queued is written; throws the first failure.
    void finish();
    // The same without throwing: before a file written to closes on a failure elsewhere.
    void settle() noexcept;

private:
    static constexpr std::size_t kDepth = 4;
    struct Piece {
        FileWriter *file = nullptr;
        std::string bytes;
    };

    void run();
    void throwFailure();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Piece, kDepth> m_pieces;
    std::size_t m_first = 0;   // the oldest piece waiting
    std::size_t m_waiting = 0; // counting the one being written, which leaves it once written
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread; // none when the system refused one: pieces are then written at once
};

} // namespace lexarium::publish
