#include "session.h"

namespace lexarium::model {

void Session::LoadWordTable()
{
    m_dict.LoadDictFile(m_folder);
    m_words.ShowSpan(m_dict, m_dict.Everything());
}

} // namespace lexarium::model
