/*
 * Chooses a library folder, builds the Program that shows it and rebuilds that Program when the
 * folder or its index files change. Start-up, a user's request and a change on disk all end in
 * replace(), which closes the old library, opens the new one and watches its files. Folders are
 * compared and kept as absolute paths. A session read ahead by prepare() serves at most one
 * replace().
 */
#include "library_host.h"

#include "browser/text_bridge.h"

#include "dialogs.h"
#include "main_win.h"
#include "settings.h"
#include "startup.h"

#include "data/index_files.h"
#include "data/library_folder.h"
#include "model/session.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace lexarium::ui {

namespace {

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString whyNotALibrary(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("Библиотека не выбрана.\n\nВыберите папку библиотеки: в ней лежат index.html и папка "
                              "index с файлами Rub.txt и Dict.txt.");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Папка «%1» не найдена.\n\nВыберите папку библиотеки.")
            .arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("В папке «%1» нет библиотеки: в ней нет ни index\\Rub.txt, ни index\\Dict.txt.\n\n"
                          "Выберите папку библиотеки.")
        .arg(QDir::toNativeSeparators(folder));
}

} // namespace

LibraryHost::LibraryHost(Dialogs &dialogs, BrowserFactory makeBrowser)
    : m_dialogs(dialogs), m_makeBrowser(std::move(makeBrowser))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(400);
    // Each change restarts the 400 ms wait, so a burst of writes leads to one reload, after the
    // last of them.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_settle, &QTimer::timeout, this, Guarded(m_dialogs, this, &LibraryHost::reloadChanged));
}

LibraryHost::~LibraryHost() = default;

bool LibraryHost::IsLibrary(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const data::LibraryFolder library(utf8(folder));
    for (const std::string_view file : {data::index_file::kCatalog, data::index_file::kWordIndex}) {
        const auto path = library.Resolve(file);
        if (path && QFileInfo::exists(QString::fromStdString(*path)))
            return true;
    }
    return false;
}

QString LibraryHost::firstChoice(const QString &argument, const QString &programFolder)
{
    if (!argument.isEmpty())
        return argument;
    return IsLibrary(programFolder) ? programFolder : ReaderSettings().lastLibrary();
}

void LibraryHost::prepare(const QString &argument, const QString &programFolder)
{
    const QString folder = firstChoice(argument, programFolder);
    if (!IsLibrary(folder))
        return; // start() asks the user first
    // Made absolute just as libraryOrChoice() does it, or replace() would not recognise the folder
    // and would read the library again.
    m_preparedFolder = QDir(folder).absolutePath();
    m_prepared = StartSession(utf8(m_preparedFolder));
}

bool LibraryHost::start(const QString &argument, const QString &programFolder)
{
    const QString folder = libraryOrChoice(firstChoice(argument, programFolder));
    if (folder.isEmpty())
        return false;
    replace(folder, true);
    return true;
}

void LibraryHost::open(const QString &folder)
{
    const QString library = libraryOrChoice(folder);
    if (library.isEmpty())
        return; // the library that is open stays
    // Not from inside a handler of the windows that are about to go.
    QTimer::singleShot(0, this, [this, library] { replace(library); });
}

QString LibraryHost::libraryOrChoice(QString folder)
{
    // Asks again until the folder holds a library. Refusing the offer or closing the folder dialog
    // without a choice ends the loop with an empty string, which callers take as "open nothing".
    while (!IsLibrary(folder)) {
        if (!m_dialogs.OfferLibraryChooser(whyNotALibrary(folder), m_program != nullptr))
            return {};
        folder = m_dialogs.ChooseLibraryFolder(folder.isEmpty() ? QDir::homePath() : folder);
        if (folder.isEmpty())
            return {};
    }
    return QDir(folder).absolutePath();
}

void LibraryHost::replace(const QString &folder, bool whole)
{
    // The arrangement is saved while the windows still exist. The old Program is then destroyed
    // before the new one is built, so two libraries are not open together.
    if (m_program)
        m_program->saveArrangement();
    m_program.reset();
    // Taken out of the member whatever the folder: a session read for another folder is dropped
    // when this function returns, and a later reload reads the files anew.
    std::unique_ptr<model::Session> prepared = std::move(m_prepared);
    if (prepared && m_preparedFolder == folder)
        m_program = std::make_unique<Program>(std::move(prepared), m_dialogs, m_makeBrowser);
    else
        m_program = std::make_unique<Program>(utf8(folder), m_dialogs, m_makeBrowser);
    // Connected before the windows are shown, so that a signal sent during showWindows() is not
    // missed.
    connect(&m_program->events(), &WindowEvents::libraryAsked, this, &LibraryHost::open);
    connect(&m_program->events(), &WindowEvents::windowsOnScreen, this, &LibraryHost::windowsOnScreen);
    m_program->showWindows(whole);
    ReaderSettings().rememberLibrary(folder);
    watch(folder);
}

void LibraryHost::watch(const QString &folder)
{
    m_folder = folder;
    // Qt warns when asked to remove an empty list. Paths are added again at every opening because
    // the watcher drops a file that was deleted or replaced.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    const data::LibraryFolder library(utf8(folder));
    for (const std::string_view file : {data::index_file::kCatalog, data::index_file::kWordIndex}) {
        if (const auto path = library.Resolve(file); path && QFileInfo::exists(QString::fromStdString(*path)))
            m_watcher.addPath(QString::fromStdString(*path));
    }
}

void LibraryHost::reloadChanged()
{
    // While an update has both index files missing, the open library stays as it is.
    if (!m_program || !IsLibrary(m_folder))
        return;
    m_dialogs.ShowMessageBox(
        browser::FromQString(QStringLiteral("Файлы библиотеки изменились на диске. Библиотека открыта заново.")));
    replace(m_folder);
}

} // namespace lexarium::ui
