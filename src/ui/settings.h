#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace lexarium::ui {

// What the program remembers between runs: the libraries opened last, the viewer's zoom, the
// windows' arrangement, the choices of the search and the queries asked, each library's
// bookmarks.
class ReaderSettings final
{
public:
    static constexpr int kRecentCount = 5;

    ReaderSettings();

    QString lastLibrary() const;
    QStringList recentLibraries() const;
    // Puts a library first in the recent list (the last one opened).
    void rememberLibrary(const QString &folder);

    double zoom() const;
    void setZoom(double factor);

    // A window's place and size (QWidget::saveGeometry), empty when never saved.
    QByteArray windowGeometry(const QString &window) const;
    void setWindowGeometry(const QString &window, const QByteArray &geometry);
    // The index window, the catalog and the viewer as panes of the main window.
    bool oneWindow() const;
    void setOneWindow(bool on);
    // The panes' splitters (QSplitter::saveState), by name.
    QByteArray splitterState(const QString &splitter) const;
    void setSplitterState(const QString &splitter, const QByteArray &state);

    // The search's scope and type (their buttons' places) and the word-forms switch.
    int searchScope(int fallback) const;
    int searchType(int fallback) const;
    bool wordForms() const;
    void setSearchChoices(int scope, int type, bool wordForms);
    // The queries asked, the last first.
    static constexpr int kQueryCount = 20;
    QStringList queries() const;
    void rememberQuery(const QString &query);

    // Whether the result list is ordered best first.
    bool resultsByRelevance() const;
    void setResultsByRelevance(bool on);
    // Whether the result list shows each row's sections and snippet.
    bool showSnippets() const;
    void setShowSnippets(bool on);

    // A library's bookmarks, name and address in turn, by the library's key.
    QStringList bookmarks(const QString &library) const;
    void setBookmarks(const QString &library, const QStringList &pairs);

    // Whether the catalog selects the node of the page the viewer shows.
    bool catalogFollowsPage() const;
    void setCatalogFollowsPage(bool on);

private:
    QSettings m_settings;
};

} // namespace lexarium::ui
