#pragma once

#include "windows.h"

#include "data/library_folder.h"
#include "model/session.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QToolBar;
class QToolButton;

namespace lexarium::ui {

class FindBar;

// The viewer: an embedded browser with back, forward, stop, refresh, home and print, the
// address history, the status text and the page title.
class TNavigatorForm final : public QMainWindow
{
    Q_OBJECT

public:
    TNavigatorForm(data::LibraryFolder folder, const BrowserFactory &makeBrowser);
    void FormCreate();

    browser::WebBrowser &WebBrowser1() { return *m_browser; }
    // Opens a page of the library by its relative path (code page 1251, "\" separators);
    // a path that leads out of the library is refused in the status bar. The found words,
    // when given, are marked in the page.
    void OpenLibraryPage(std::string_view relative, const model::FoundWords *found = nullptr);
    // Shows the program's help page.
    void ShowHelp();
    FindBar &findBar() { return *m_findBar; }
    // Latin letters compare without regard to case; every other byte must match.
    static bool HistoryEqual(const std::string &a, const std::string &b);
    const std::vector<std::string> &history() const { return m_history; }
    // The page shown: its title and its address, relative to the library for its own pages
    // (code page 1251, "/" separators, a "#" part kept), else as the browser has it.
    struct Page {
        QString title;
        std::string address;
    };
    Page shownPage() const;
    // Opens an address that shownPage() gave.
    void OpenAddress(const std::string &address);
    // The viewer's keys, which work from every window of the program.
    const QList<QAction *> &readerActions() const { return m_readerActions; }
    QAction *followCatalogAction() const { return m_followCatalog; }

signals:
    // A page of the library is shown (its path in the library, code page 1251), by a link,
    // Back, Forward, the history or a choice; only while the catalog is to follow the page.
    void libraryPageShown(const std::string &path);
    // The page's menu asked for a search of the library for the selected text.
    void searchAsked(const QString &text);
    // A key of the viewer was pressed while the viewer was hidden.
    void revealAsked();

public:
    QToolBar *ToolBar1;
    QToolBar *ToolBar2;
    QComboBox *ComboBoxEx1;
    QToolButton *BackCtrl;
    QToolButton *FrwrdCtrl;
    QToolButton *StopCtrl;
    QToolButton *ToolButton5;
    QToolButton *ToolButton6;
    QToolButton *ToolButton1;
    QLabel *StatusBar1;
    QToolButton *SavePdfButton;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *addButton(const QString &caption, const char *icon, const QString &hint,
                           void (TNavigatorForm::*handler)());
    void selectHistoryEntry(int index);
    void addReaderShortcuts();
    void addShortcut(const QList<QKeySequence> &keys, const std::function<void()> &handler);
    void addHistoryMenu(QToolButton *button, bool forward);
    void onPageShown(const std::string &url);
    // The library's relative path of a file: URL, or nothing for a page outside it.
    std::optional<std::string> relativeOf(const std::string &url) const;
    void zoomBy(double step);
    void stepMatches(bool backward);
    void SavePdfClick();

    void BackCtrlClick();
    void FrwrdCtrlClick();
    void StopCtrlClick();
    void ToolButton5Click();
    void ToolButton6Click();
    void ToolButton1Click();
    void ComboBoxEx1Select(int index);
    void WebBrowser1StatusTextChange(const std::string &text);
    void WebBrowser1TitleChange(const std::string &text);
    void WebBrowser1CommandStateChange(int command, bool enable);
    void WebBrowser1BeforeNavigate2(const std::string &url);

    const data::LibraryFolder m_folder;
    browser::WebBrowser *m_browser;
    std::vector<std::string> m_history;
    FindBar *m_findBar;
    QList<QAction *> m_readerActions;
    QAction *m_followCatalog = nullptr;
    std::optional<std::string> m_startPage; // until the first page is shown
};

} // namespace lexarium::ui
