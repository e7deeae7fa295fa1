#pragma once

#include <functional>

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

// The windows made at start-up, each handed to the windows that call it.
struct Windows {
    TMainForm *MainForm = nullptr;
    TAboutBox *AboutBox = nullptr;
    TDictForm *DictForm = nullptr;
    TNavigatorForm *NavigatorForm = nullptr;
    TRubForm *RubForm = nullptr;

    // Brings every view up to date with the shared window state.
    void refreshViews() const;
};

// Refreshes the views when a handler ends, also when an error ends it.
class ViewRefresh final
{
public:
    explicit ViewRefresh(const Windows &windows) : m_windows(windows) {}
    ~ViewRefresh() { m_windows.refreshViews(); }
    ViewRefresh(const ViewRefresh &) = delete;
    ViewRefresh &operator=(const ViewRefresh &) = delete;

private:
    const Windows &m_windows;
};

// Window flags of the tool windows: a small caption and no caption buttons.
int ToolWindowFlags();

} // namespace lexarium::ui
