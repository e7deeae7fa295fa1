#pragma once

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace lexarium::data {

// Starts `work` on a thread of its own, or, where the system refuses one (a process limit,
// little address space), runs it here and now: a program that could use more cores then
// only takes longer.
template <typename Work> std::optional<std::thread> StartOrRun(Work work)
{
    try {
        return std::thread(work);
    } catch (const std::system_error &) {
        work();
        return std::nullopt;
    }
}

} // namespace lexarium::data
