#pragma once

#include "data/snippet.h"
#include "model/session.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace lexarium::search {
class RowDetails;
}

namespace lexarium::ui {

// The details of the result list's rows: their sections at once, their snippets made on
// threads of their own as rows are shown, and announced when ready. The interface thread never
// reads a page.
class ResultDetails final : public QObject
{
    Q_OBJECT

public:
    explicit ResultDetails(model::Session &session, QObject *parent = nullptr);
    ~ResultDetails() override;

    // The titles of the item's sections, "Законы › Налоги".
    QString sectionOf(std::int32_t item);
    // The item's snippet once made; asks for it otherwise. Nothing for a search that found no
    // words (titles, sections) or a page that cannot be read.
    const data::Snippet *snippetOf(std::int32_t item);
    // Whether the item's snippet is still being made.
    bool pending(std::int32_t item) const;
    // The result list changed: the snippets made so far are for another search.
    void reset();
    // Waits for the snippets asked for (tests).
    void waitForDone() { m_pool.waitForDone(); }

signals:
    void snippetReady(std::int32_t item);

private:
    struct Entry {
        bool done = false;
        std::optional<data::Snippet> snippet;
    };

    model::Session &m_session;
    std::unique_ptr<search::RowDetails> m_details;
    model::FoundWords m_found; // the words of the search the snippets are for
    std::uint64_t m_generation = 0;
    std::unordered_map<std::int32_t, Entry> m_snippets;
    std::unordered_map<std::int32_t, QString> m_sections;
    QThreadPool m_pool;
};

} // namespace lexarium::ui
