#pragma once

#include "dialogs.h"
#include "windows.h"

#include "model/session.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QMenu;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QSplitter;
class QToolBar;

namespace lexarium::ui {

// The main window: the edit box, the scope and type of search, the commands, the
// progress of the search and the advert panel.
class TMainForm final : public QMainWindow
{
    Q_OBJECT

public:
    TMainForm(model::Session &session, Dialogs &dialogs, WindowEvents &events, const BrowserFactory &makeBrowser);
    ~TMainForm() override;
    void FormCreate();
    // Shows the progress bar as the search left it.
    void syncProgress();
    // Puts `text` into the edit box and searches the text for it: exactly for one word,
    // logically for several.
    void searchText(const QString &text);
    // Where the index window, the catalog and the viewer stand when they are panes.
    QSplitter *paneArea() const { return m_paneArea; }

    const std::vector<std::string> &ReclamaList() const { return m_reclamaList; }
    browser::WebBrowser &WebBrowser1() { return *m_advert; }

    QGroupBox *RadioGroup1;
    QGroupBox *RadioGroup2;
    QCheckBox *WordForms;
    QButtonGroup *m_scopeButtons;
    QButtonGroup *m_typeButtons;
    QLineEdit *Edit1;
    QToolBar *ToolBar1;
    QProgressBar *ProgressBar1;
    QAction *Search;
    QAction *Dictionary;
    QAction *Rubricator;
    QAction *Viewing;
    QAction *About;
    QAction *FileExit1;
    QAction *HelpContents1;
    QAction *OpenLibrary;
    QAction *OneWindow;
    QMenu *FileMenu;
    QMenu *ViewMenu;
    QMenu *BookmarksMenu;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const QString &caption, const QString &hint, const QKeySequence &shortcut, const char *icon,
                        void (TMainForm::*handler)());
    QGroupBox *makeRadioGroup(const QString &caption, const QStringList &items, int selected, QButtonGroup *&group);
    void buildMenu();
    void buildToolBar();
    QWidget *buildPanels();
    void readInputs();
    void restoreSearchChoices();
    void rememberSearchChoices();
    // Up and Down in the edit box: the queries asked before.
    bool stepQueryHistory(int key);
    void onProgress();

    void SearchExecute();
    void DictionaryExecute();
    void RubricatorExecute();
    void ViewingExecute();
    void AboutExecute();
    void FileExit1Execute();
    void HelpContents1Execute();
    void Edit1Change();
    void RadioGroup1Click(int item);
    void OpenLibraryExecute();
    void buildFileMenu();
    void fillFileMenu();

    model::Session &m_session;
    Dialogs &m_dialogs;
    WindowEvents &m_events;
    browser::WebBrowser *m_advert;
    std::vector<std::string> m_reclamaList;
    QElapsedTimer m_sinceRepaint;
    unsigned m_progressCalls = 0;
    std::vector<QAction *> m_recentActions;
    QSplitter *m_paneArea;
    int m_queryStep = -1; // the query of the history shown in the edit box, -1 for none
    // The query history is written once the results are on the screen and the reader has
    // paused: writing the settings file takes longer than a search of the library. Queries
    // searched meanwhile wait together, in their order, and are written in one go.
    void rememberQueryLater(const QString &query);
    void rememberPendingQuery();
    QTimer m_rememberQuery;
    QStringList m_pendingQueries;
};

} // namespace lexarium::ui
