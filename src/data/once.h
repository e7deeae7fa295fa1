#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace lexarium::data {

// A cache a const table fills when first asked, once, whichever thread asks first; the
// others wait for it. Unlike std::once_flag it can be moved and reset with the table that
// owns it: a moved-to or reloaded table fills its cache again (the filling checks what is
// there already, so that costs nothing when the cache moved along).
class Once final
{
public:
    Once() = default;
    Once(Once &&) noexcept {}
    Once &operator=(Once &&) noexcept
    {
        reset();
        return *this;
    }
    Once(const Once &) = delete;
    Once &operator=(const Once &) = delete;

    // Asked on every read of a line: once filled, one load and no call.
    template <typename Fill> void operator()(Fill &&fill) const
    {
        if (m_state->filled.load(std::memory_order_acquire))
            return;
        std::call_once(m_state->flag, [&] {
            fill();
            m_state->filled.store(true, std::memory_order_release);
        });
    }
    // Not while another thread reads the table: only its owner changes it.
    void reset() { m_state = std::make_unique<State>(); }

private:
    struct State {
        std::once_flag flag;
        std::atomic<bool> filled{false};
    };
    std::unique_ptr<State> m_state = std::make_unique<State>();
};

// A flag a const table sets while filling a cache that other threads may read at the same
// time; moved and assigned with its table.
class SharedFlag final
{
public:
    explicit SharedFlag(bool value = false) : m_value(value) {}
    SharedFlag(SharedFlag &&other) noexcept : m_value(other.m_value.load()) {}
    SharedFlag &operator=(SharedFlag &&other) noexcept
    {
        m_value.store(other.m_value.load());
        return *this;
    }
    SharedFlag &operator=(bool value)
    {
        m_value.store(value, std::memory_order_release);
        return *this;
    }
    operator bool() const { return m_value.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_value;
};

// A mutex for a cache that a const object fills as it is asked; a copy or a moved-to
// object has its own.
class CacheMutex final
{
public:
    CacheMutex() = default;
    CacheMutex(const CacheMutex &) {}
    CacheMutex &operator=(const CacheMutex &) { return *this; }

    std::unique_lock<std::mutex> lock() const { return std::unique_lock(*m_mutex); }

private:
    std::unique_ptr<std::mutex> m_mutex = std::make_unique<std::mutex>();
};

} // namespace lexarium::data
