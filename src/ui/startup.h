#pragma once

#include "windows.h"

#include <memory>
#include <string>

class QApplication;

namespace lexarium::model {
class Session;
}

namespace lexarium::ui {

class Dialogs;

// The windows of one run, made in their order and at their places.
class Program final
{
public:
    Program(const std::string &libraryFolder, Dialogs &dialogs, const BrowserFactory &makeBrowser);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    const Windows &windows() const { return m_windows; }
    WindowEvents &events() { return m_events; }
    model::Session &session() { return *m_session; }

private:
    // Each window hears what it answers to as soon as it is made, before the next is made.
    void connectMainWindow();
    void connectIndexWindow();
    void connectViewer(Dialogs &dialogs);
    void connectCatalogWindow();

    std::unique_ptr<model::Session> m_session;
    WindowEvents m_events;
    Windows m_windows;
};

// Qt's own dialogs and the browser's menus and error pages speak the program's language,
// whatever the user's locale.
void SpeakRussian(QApplication &app);

// The program's entry: arguments, the splash window, the windows, the event loop.
int StartLexarium(int argc, char **argv);

} // namespace lexarium::ui
