#pragma once

#include "windows.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace lexarium::model {
class Session;
}

namespace lexarium::ui {

class Dialogs;
class Program;

// Keeps the windows of the library that is open and opens another in its place. A folder
// that holds no library is never opened: the user is told so in one box and may choose
// another folder.
class LibraryHost final : public QObject
{
    Q_OBJECT

public:
    LibraryHost(Dialogs &dialogs, BrowserFactory makeBrowser);
    ~LibraryHost() override;

    // Start-up: the folder named on the command line, else the program's folder when it holds
    // a library, else the library opened last. False when no library is opened. The windows
    // go on the screen together, with their pages drawn (windowsOnScreen), possibly later.
    bool start(const QString &argument, const QString &programFolder);
    // Starts reading the library start() would open first, when that folder holds one, so
    // that it is read while the splash is painted; start() takes it up when it opens it.
    void prepare(const QString &argument, const QString &programFolder);
    // Opens `folder` in place of the open library, once the current event is handled.
    void open(const QString &folder);

    Program *program() { return m_program.get(); }
    // Whether a folder holds a library: index\Rub.txt or index\Dict.txt.
    static bool IsLibrary(const QString &folder);

signals:
    // The windows of the library opened are on the screen.
    void windowsOnScreen();

private:
    // The folder start() tries first.
    static QString firstChoice(const QString &argument, const QString &programFolder);
    // A folder that holds a library, asking the user while `folder` is none; empty if none.
    QString libraryOrChoice(QString folder);
    // `whole`: the windows go on the screen together once their pages are drawn.
    void replace(const QString &folder, bool whole = false);
    // The index files changed on disk (a publisher's update): the library opens again.
    void watch(const QString &folder);
    void reloadChanged();

    Dialogs &m_dialogs;
    QFileSystemWatcher m_watcher;
    QTimer m_settle; // changes come in bursts while a file is written
    QString m_folder;
    BrowserFactory m_makeBrowser;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<model::Session> m_prepared;
    QString m_preparedFolder;
};

} // namespace lexarium::ui
