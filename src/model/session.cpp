/*
 * Loads one library's tables, the catalog ahead on another thread if asked, with its error kept
 * until LoadCatalog rethrows it, and opens the frequency and position files at first request.
 */
#include "session.h"

#include "data/threads.h"

#include <utility>

namespace lexarium::model {

// The loading thread works on members, and destroying a joinable std::thread ends the program.
Session::~Session() { WaitForCatalog(); }

void Session::StartLoadingCatalog(bool withTree)
{
    WaitForCatalog();
    m_catalogStarted = true;
    m_catalogError = nullptr;
    m_catalogLoad = data::StartOrRun([this, withTree] {
        try {
            m_catalog.LoadCatalog(m_folder);
            if (withTree)
                m_catalog.tree();
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is kept for
            // LoadCatalog.
            m_catalogError = std::current_exception();
        }
    });
}

void Session::WaitForCatalog()
{
    if (m_catalogLoad) {
        m_catalogLoad->join();
        m_catalogLoad.reset();
    }
}

void Session::LoadCatalog()
{
    if (!m_catalogStarted) {
        m_catalog.LoadCatalog(m_folder);
        return;
    }
    WaitForCatalog();
    // A later call loads afresh, and a kept error is thrown once.
    m_catalogStarted = false;
    if (const std::exception_ptr error = std::exchange(m_catalogError, nullptr))
        std::rethrow_exception(error);
}

void Session::LoadWordTable()
{
    m_dict.LoadDictFile(m_folder);
    m_words.ShowSpan(m_dict, m_dict.Everything());
}

const data::WordFrequencies *Session::frequencies()
{
    if (!m_frequenciesTried) {
        // Set before the attempt, so a failed open is not repeated.
        m_frequenciesTried = true;
        m_frequencies = data::WordFrequencies::Open(m_folder);
    }
    return m_frequencies ? &*m_frequencies : nullptr;
}

const data::WordPositions *Session::positions()
{
    if (!m_positionsTried) {
        m_positionsTried = true;
        m_positions = data::WordPositions::Open(m_folder);
    }
    return m_positions ? &*m_positions : nullptr;
}

} // namespace lexarium::model
