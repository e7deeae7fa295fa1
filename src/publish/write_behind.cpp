#include "write_behind.h"

#include "build_error.h"

#include <system_error>

namespace lexarium::publish {

WriteBehind::WriteBehind()
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // Without a thread of its own every piece is written as it comes.
    }
}

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WriteBehind::write(FileWriter &file, std::string_view bytes)
{
    if (!m_thread.joinable()) {
        file.write(bytes);
        return;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_waiting < kDepth || m_failure; });
    throwFailure();
    // The slot after the waiting ones is the caller's alone until it is counted in.
    Piece &piece = m_pieces[(m_first + m_waiting) % kDepth];
    lock.unlock();
    piece.file = &file;
    piece.bytes.assign(bytes);
    lock.lock();
    ++m_waiting;
    lock.unlock();
    m_changed.notify_all();
}

void WriteBehind::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_waiting == 0 || m_failure; });
    throwFailure();
}

void WriteBehind::settle() noexcept
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_waiting == 0; });
}

void WriteBehind::throwFailure()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void WriteBehind::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_waiting > 0 || m_stopping; });
        if (m_stopping)
            return;
        Piece &piece = m_pieces[m_first];
        // After a failure the rest is dropped: the build stops at its next piece.
        const bool failed = static_cast<bool>(m_failure);
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (!failed)
                piece.file->write(piece.bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_first = (m_first + 1) % kDepth;
        --m_waiting;
        if (failure && !m_failure)
            m_failure = failure;
        lock.unlock();
        m_changed.notify_all();
        lock.lock();
    }
}

} // namespace lexarium::publish
