#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace lexarium::browser {
class WebBrowser;
}

namespace lexarium::data {
class LibraryFolder;
}

namespace lexarium::ui {

class TMainForm;
class TAboutBox;
class TDictForm;
class TNavigatorForm;
class TRubForm;

// Makes the embedded browser of a window, which shows the pages of one library; tests hand
// in a fake.
using BrowserFactory = std::function<browser::WebBrowser *(QWidget *parent, const data::LibraryFolder &library)>;

// The windows made at start-up, owned by the program.
struct Windows {
    TMainForm *MainForm = nullptr;
    TAboutBox *AboutBox = nullptr;
    TDictForm *DictForm = nullptr;
    TNavigatorForm *NavigatorForm = nullptr;
    TRubForm *RubForm = nullptr;
};

// What one window has to tell the others. A window emits; the program connects each signal
// once, when it has made the windows. No window holds another.
class WindowEvents final : public QObject
{
    Q_OBJECT

signals:
    // A handler changed the shared window state: every view brings itself up to date.
    void stateChanged();
    // A document of the catalog was chosen (its path, code page 1251): the viewer opens it.
    void documentChosen(const std::string &path);
    void helpAsked();
    // The commands that show or hide a window.
    void indexWindowToggled();
    void catalogWindowToggled();
    void viewerToggled();
    // The index window, the catalog and the viewer as panes of the main window, or apart.
    void oneWindowToggled(bool on);
    // Another library, in place of this one.
    void libraryAsked(const QString &folder);
    // The windows shown are on the screen.
    void windowsOnScreen();
};

// Tells the views to bring themselves up to date when a handler ends, also when an error
// ends it.
class ViewRefresh final
{
public:
    explicit ViewRefresh(WindowEvents &events) : m_events(events) {}
    ~ViewRefresh() { emit m_events.stateChanged(); }
    ViewRefresh(const ViewRefresh &) = delete;
    ViewRefresh &operator=(const ViewRefresh &) = delete;

private:
    WindowEvents &m_events;
};

// Shows a hidden window in front, hides a shown one.
void ToggleWindow(QWidget *window);

// Window flags of the tool windows: a small caption and no caption buttons.
int ToolWindowFlags();

} // namespace lexarium::ui
