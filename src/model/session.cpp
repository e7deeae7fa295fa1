#include "session.h"

namespace lexarium::model {

void Session::LoadWordTable()
{
    m_dict.LoadDictFile(m_folder);
    m_words.ShowNames(m_dict, 0, m_dict.LineCount());
}

} // namespace lexarium::model
