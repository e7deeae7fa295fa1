#include "result_details.h"

#include "browser/text_bridge.h"
#include "publish/publishing.h"
#include "search/row_details.h"

#include <QMetaObject>

namespace lexarium::ui {

namespace {

// Pages read at once: a few, so that a long list scrolled through does not queue hundreds.
constexpr int kReaders = 2;

data::Snippet makeSnippet(std::string_view pageBytes, const data::SnippetQuery &query)
{
    // The page parser is loaded the first time a snippet is made, on a reader's thread.
    return publish::Publishing().snippet(pageBytes, query);
}

} // namespace

ResultDetails::ResultDetails(model::Session &session, QObject *parent)
    : QObject(parent), m_session(session),
      m_details(std::make_unique<search::RowDetails>(session.folder(), session.catalog().items(), &makeSnippet))
{
    m_pool.setMaxThreadCount(kReaders);
}

ResultDetails::~ResultDetails()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QString ResultDetails::sectionOf(std::int32_t item)
{
    const auto known = m_sections.find(item);
    if (known != m_sections.end())
        return known->second;
    QString shown;
    for (const std::string &title : m_details->SectionPath(item))
        shown += (shown.isEmpty() ? QString() : QStringLiteral(" › ")) + browser::ToQString(title);
    return m_sections.emplace(item, shown).first->second;
}

const data::Snippet *ResultDetails::snippetOf(std::int32_t item)
{
    if (m_found.words.empty())
        return nullptr;
    const auto known = m_snippets.find(item);
    if (known != m_snippets.end())
        return known->second.done && known->second.snippet ? &*known->second.snippet : nullptr;
    m_snippets.emplace(item, Entry{});
    const std::uint64_t generation = m_generation;
    const search::RowDetails *details = m_details.get();
    m_pool.start([this, details, item, generation, found = m_found] {
        std::optional<data::Snippet> snippet;
        try {
            snippet = details->SnippetOf(item, found);
        } catch (...) {
            // A page that cannot be made into a snippet leaves its row without one.
        }
        QMetaObject::invokeMethod(
            this,
            [this, item, generation, made = std::move(snippet)]() mutable {
                if (generation != m_generation)
                    return;
                Entry &entry = m_snippets[item];
                entry.done = true;
                entry.snippet = std::move(made);
                emit snippetReady(item);
            },
            Qt::QueuedConnection);
    });
    return nullptr;
}

bool ResultDetails::pending(std::int32_t item) const
{
    const auto known = m_snippets.find(item);
    return known != m_snippets.end() && !known->second.done;
}

void ResultDetails::reset()
{
    m_pool.clear(); // snippets not begun are not made
    ++m_generation;
    m_snippets.clear();
    m_found = m_session.found();
}

} // namespace lexarium::ui
