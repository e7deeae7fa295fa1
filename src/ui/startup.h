#pragma once

#include "windows.h"

#include <memory>
#include <string>

class QApplication;

namespace lexarium::model {
class Session;
}

namespace lexarium::ui {

class Arrangement;
class Bookmarks;
class Dialogs;

// The windows of one run, made in their order and at their places.
class Program final
{
public:
    Program(const std::string &libraryFolder, Dialogs &dialogs, const BrowserFactory &makeBrowser);
    // The same over a session already made for the library (StartSession), whose catalog may
    // be loading still.
    Program(std::unique_ptr<model::Session> session, Dialogs &dialogs, const BrowserFactory &makeBrowser);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    const Windows &windows() const { return m_windows; }
    WindowEvents &events() { return m_events; }
    model::Session &session() { return *m_session; }
    Arrangement &arrangement() { return *m_arrangement; }
    Bookmarks &bookmarks() { return *m_bookmarks; }

    // Maps the windows, made and filled, at the places the reader left them (or their first
    // places), so that none is seen before it can paint itself. `whole`: shown off the screen
    // first and mapped together once their pages are drawn (FirstShow). The events'
    // windowsOnScreen follows, at once without `whole`.
    void showWindows(bool whole = false);
    // Remembers the windows' places for the next run.
    void saveArrangement();

private:
    // Each window hears what it answers to as soon as it is made, before the next is made.
    void connectMainWindow();
    void connectIndexWindow();
    void connectViewer();
    void connectCatalogWindow();
    void arrangeWindows();

    Dialogs &m_dialogs;
    std::unique_ptr<model::Session> m_session;
    WindowEvents m_events;
    Windows m_windows;
    Arrangement *m_arrangement = nullptr; // owned by the main window
    std::unique_ptr<Bookmarks> m_bookmarks;
};

// A session for the library in `libraryFolder` whose catalog, with its tree, is being read on
// a thread of its own: on a large library that is the longest part of the start after the
// browser's own, and it goes on while the windows are made.
std::unique_ptr<model::Session> StartSession(const std::string &libraryFolder);

// Qt's own dialogs and the browser's menus and error pages speak the program's language,
// whatever the user's locale.
void SpeakRussian(QApplication &app);

// One browser renderer process serves every web view (the viewer and the advert panel): the
// pages shown are the library's own, one site, and a process of their own would cost some
// 80 MB for the advert panel's few lines. Called before the application object is made.
void UseOneRendererProcess();

// The program's entry: arguments, the splash window, the windows, the event loop.
int StartLexarium(int argc, char **argv);

} // namespace lexarium::ui
