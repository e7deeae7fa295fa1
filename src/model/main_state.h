#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lexarium::model {

// The main window's inputs and its progress bar, as the search reads and moves them.
class MainState final
{
public:
    // Where a search looks, and how the text scope reads the query; in the order of the
    // main window's radio buttons.
    enum class Scope { Titles, Sections, Text };
    enum class Type { Exact, Mask, Logical };

    const std::string &QueryText() const { return m_query; }
    Scope SearchScope() const { return m_scope; }
    Type SearchType() const { return m_type; }
    void setQueryText(std::string text) { m_query = std::move(text); }
    void setSearchScope(Scope scope) { m_scope = scope; }
    void setSearchType(Type type) { m_type = type; }
    // The «все формы слова» switch: exact and logical queries find every form of a word.
    bool WordForms() const { return m_forms; }
    void setWordForms(bool forms) { m_forms = forms; }
    // The result list's order: by title (the list's own), or best first.
    enum class Order { Title, Relevance };
    Order ResultOrder() const { return m_order; }
    void setResultOrder(Order order) { m_order = order; }
    // How the last search put its results best first.
    enum class Ranking {
        None,      // not asked for, or nothing to rank (no word of the index was looked up)
        Bm25,      // BM25 over the words found, from the file of frequencies `build` writes
        WordsHeld, // without that file: by how many of the words found a document holds
    };
    Ranking LastRanking() const { return m_ranking; }
    void setLastRanking(Ranking ranking) { m_ranking = ranking; }

    void SetProgressRange(std::int32_t min, std::int32_t max)
    {
        m_min = min;
        m_max = max;
        notify();
    }
    void SetProgress(std::int32_t position)
    {
        m_position = position;
        notify();
    }
    std::int32_t GetProgress() const { return m_position; }
    std::int32_t progressMin() const { return m_min; }
    std::int32_t progressMax() const { return m_max; }

    // Told of every move of the progress bar, so that a view can repaint it now and then.
    void setProgressObserver(std::function<void()> observer) { m_observer = std::move(observer); }

private:
    void notify()
    {
        if (m_observer)
            m_observer();
    }

    std::string m_query;
    Scope m_scope = Scope::Text;
    Type m_type = Type::Exact;
    bool m_forms = false;
    Order m_order = Order::Title;
    Ranking m_ranking = Ranking::None;
    std::int32_t m_min = 0;
    std::int32_t m_max = 100;
    std::int32_t m_position = 0;
    std::function<void()> m_observer;
};

} // namespace lexarium::model
