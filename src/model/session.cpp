#include "session.h"

namespace lexarium::model {

void Session::LoadWordTable()
{
    m_dict.LoadDictFile(m_folder);
    m_words.ShowSpan(m_dict, m_dict.Everything());
}

const data::WordFrequencies *Session::frequencies()
{
    if (!m_frequenciesTried) {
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
