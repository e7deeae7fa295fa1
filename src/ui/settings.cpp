/*
 * Keeps the reader's choices in one QSettings store, each under a slash-separated key that starts
 * with its group. The class holds no copy of a value: a getter asks the store every time and
 * supplies the default for a key not yet written, and a setter hands its value straight to the
 * store. A getter and its setter spell the same key separately, so the two must be changed
 * together. The recent libraries and the queries are read, reordered and written back as whole
 * lists, newest first.
 */
#include "settings.h"

namespace lexarium::ui {

ReaderSettings::ReaderSettings() : m_settings(QStringLiteral("Lexarium"), QStringLiteral("lexarium")) {}

QString ReaderSettings::lastLibrary() const
{
    // With nothing remembered yet the result is a null string; first() must not be called on an
    // empty list.
    const QStringList recent = recentLibraries();
    return recent.isEmpty() ? QString() : recent.first();
}

QStringList ReaderSettings::recentLibraries() const
{
    return m_settings.value(QStringLiteral("libraries/recent")).toStringList();
}

void ReaderSettings::rememberLibrary(const QString &folder)
{
    QStringList recent = recentLibraries();
    // Removing before prepending keeps a folder in the list once: A B C D E with C opened again
    // becomes C A B D E. The match is on the exact text, so two spellings of one folder take two
    // places.
    recent.removeAll(folder);
    recent.prepend(folder);
    // A new F makes six entries and the oldest is dropped; the loop also shortens a longer list
    // found in the store.
    while (recent.size() > kRecentCount)
        recent.removeLast();
    m_settings.setValue(QStringLiteral("libraries/recent"), recent);
}

double ReaderSettings::zoom() const { return m_settings.value(QStringLiteral("viewer/zoom"), 1.0).toDouble(); }

void ReaderSettings::setZoom(double factor) { m_settings.setValue(QStringLiteral("viewer/zoom"), factor); }

QByteArray ReaderSettings::windowGeometry(const QString &window) const
{
    return m_settings.value(QStringLiteral("windows/") + window).toByteArray();
}

void ReaderSettings::setWindowGeometry(const QString &window, const QByteArray &geometry)
{
    m_settings.setValue(QStringLiteral("windows/") + window, geometry);
}

bool ReaderSettings::oneWindow() const { return m_settings.value(QStringLiteral("windows/oneWindow"), false).toBool(); }

void ReaderSettings::setOneWindow(bool on) { m_settings.setValue(QStringLiteral("windows/oneWindow"), on); }

QByteArray ReaderSettings::splitterState(const QString &splitter) const
{
    return m_settings.value(QStringLiteral("panes/") + splitter).toByteArray();
}

void ReaderSettings::setSplitterState(const QString &splitter, const QByteArray &state)
{
    m_settings.setValue(QStringLiteral("panes/") + splitter, state);
}

// The fallback serves only when the key is absent; stored text that is not a number gives 0.
int ReaderSettings::searchScope(int fallback) const
{
    return m_settings.value(QStringLiteral("search/scope"), fallback).toInt();
}

int ReaderSettings::searchType(int fallback) const
{
    return m_settings.value(QStringLiteral("search/type"), fallback).toInt();
}

bool ReaderSettings::wordForms() const { return m_settings.value(QStringLiteral("search/wordForms"), false).toBool(); }

void ReaderSettings::setSearchChoices(int scope, int type, bool wordForms)
{
    m_settings.setValue(QStringLiteral("search/scope"), scope);
    m_settings.setValue(QStringLiteral("search/type"), type);
    m_settings.setValue(QStringLiteral("search/wordForms"), wordForms);
}

QStringList ReaderSettings::queries() const
{
    return m_settings.value(QStringLiteral("search/queries")).toStringList();
}

void ReaderSettings::rememberQuery(const QString &query)
{
    // Trimming is for this test alone: the query is stored as typed, so spaces at its ends make it
    // a different entry.
    if (query.trimmed().isEmpty())
        return;
    QStringList queries = this->queries();
    queries.removeAll(query);
    queries.prepend(query);
    while (queries.size() > kQueryCount)
        queries.removeLast();
    m_settings.setValue(QStringLiteral("search/queries"), queries);
}

bool ReaderSettings::resultsByRelevance() const
{
    return m_settings.value(QStringLiteral("results/relevance"), false).toBool();
}

void ReaderSettings::setResultsByRelevance(bool on) { m_settings.setValue(QStringLiteral("results/relevance"), on); }

bool ReaderSettings::showSnippets() const
{
    return m_settings.value(QStringLiteral("results/snippets"), false).toBool();
}

void ReaderSettings::setShowSnippets(bool on) { m_settings.setValue(QStringLiteral("results/snippets"), on); }

QStringList ReaderSettings::bookmarks(const QString &library) const
{
    return m_settings.value(QStringLiteral("bookmarks/") + library).toStringList();
}

void ReaderSettings::setBookmarks(const QString &library, const QStringList &pairs)
{
    // An absent key reads back as an empty list, so removing it loses nothing. remove() also drops
    // keys nested below the one named.
    if (pairs.isEmpty())
        m_settings.remove(QStringLiteral("bookmarks/") + library);
    else
        m_settings.setValue(QStringLiteral("bookmarks/") + library, pairs);
}

// On until switched off, unlike the other switches here, which start off.
bool ReaderSettings::catalogFollowsPage() const
{
    return m_settings.value(QStringLiteral("viewer/catalogFollowsPage"), true).toBool();
}

void ReaderSettings::setCatalogFollowsPage(bool on)
{
    m_settings.setValue(QStringLiteral("viewer/catalogFollowsPage"), on);
}

} // namespace lexarium::ui
