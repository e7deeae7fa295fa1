#pragma once

#include "web_browser.h"

#include "data/library_folder.h"

#include <QJsonArray>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

class QQuickWidget;
class QWebEngineView;

class QMenu;
class QWebEnginePage;

namespace lexarium::browser {

// Takes the context-menu entries that do nothing in this program out of `menu`: saving,
// new windows, downloads, the page source and the inspector.
void RemoveIdleEntries(QMenu &menu, QWebEnginePage &page);

// The embedded browser on Qt WebEngine.
class WebEngineBrowser final : public WebBrowser
{
    Q_OBJECT

public:
    // Pages of `library` are shown; nothing outside it is read.
    WebEngineBrowser(QWidget *parent, const data::LibraryFolder &library);
    ~WebEngineBrowser() override;

    QWidget *widget() override;
    void Navigate(const std::string &target) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    void ExecWB(int command, int options) override;
    bool Busy() const override { return m_busy; }
    void Find(const std::string &text, bool backward) override;
    double ZoomFactor() const override;
    void SetZoomFactor(double factor) override;
    void HighlightNext(const std::string &url, const std::vector<std::string> &words, bool fragments) override;
    void StepHighlight(bool backward) override;
    void SaveAsPdf(const std::string &path) override;
    std::vector<HistoryEntry> BackEntries() const override;
    std::vector<HistoryEntry> ForwardEntries() const override;
    void GoHistory(int steps) override;
    std::string LocationURL() const override;
    bool PageDrawPending() const override { return m_drawPending; }
    // Prints without asking: the print command after its dialog.
    void PrintTo(QPrinter &printer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pages a drop-down menu of Back or Forward lists.
    static constexpr int kHistoryMenuLength = 20;
    // How long a loaded first page that shows nothing yet is waited for before it counts as
    // drawn (a page of one colour never shows more).
    static constexpr int kFlatPageWait = 250; // ms

    bool acceptNavigation(const QUrl &url, bool userClick, bool mainFrame);
    void applyHighlight(bool loaded);
    void reportCommandStates();
    void setBusy(bool busy);
    void watchFrames();
    void askWhetherBlank();
    void frameDrawn();
    bool firstFrameShowsSomething();
    void pageDrawn();

    class LibraryGuard *m_guard;
    QWebEngineView *m_view;
    QPrinter m_printer;
    QString m_refusal; // why the last page of the main frame was not opened
    bool m_printingToFile = false;
    QUrl m_highlightUrl;
    QJsonArray m_highlightWords;
    bool m_highlightFragments = false;
    bool m_busy = false;
    bool m_printing = false;
    // The widget that draws the page, once its frames are watched.
    QPointer<QQuickWidget> m_frames;
    bool m_drawPending = false; // see PageDrawPending
    bool m_loadedUndrawn = false;
    bool m_everDrawn = false;
    bool m_lookingAtFrame = false;
    bool m_framedSinceLoad = false; // a frame drawn since the last page loaded
    bool m_blankFirstPage = false;  // the first page holds nothing to draw
    unsigned m_loads = 0;           // pages begun, to tell an answer about one before
    QTimer m_flatPageWait;
};

} // namespace lexarium::browser
