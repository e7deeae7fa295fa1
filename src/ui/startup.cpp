#include "startup.h"

#include "about.h"
#include "application.h"
#include "arrangement.h"
#include "bookmarks.h"
#include "dialogs.h"
#include "dict.h"
#include "first_show.h"
#include "icons.h"
#include "library_host.h"
#include "main_win.h"
#include "navigator.h"
#include "resources.h"
#include "rub.h"
#include "splash.h"

#include "browser/compositing.h"
#include "browser/text_bridge.h"
#include "browser/webengine_browser.h"
#include "model/session.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace lexarium::ui {

std::unique_ptr<model::Session> StartSession(const std::string &libraryFolder)
{
    auto session = std::make_unique<model::Session>(data::LibraryFolder(libraryFolder));
    session->StartLoadingCatalog(true);
    return session;
}

Program::Program(const std::string &libraryFolder, Dialogs &dialogs, const BrowserFactory &makeBrowser)
    : Program(StartSession(libraryFolder), dialogs, makeBrowser)
{
}

Program::Program(std::unique_ptr<model::Session> session, Dialogs &dialogs, const BrowserFactory &makeBrowser)
    : m_dialogs(dialogs), m_session(std::move(session))
{
    // Each window is made completely, its creation handler included, before the next one;
    // none is mapped before all can paint. The catalog is read meanwhile.
    m_windows.MainForm = new TMainForm(*m_session, dialogs, m_events, makeBrowser);
    connectMainWindow();
    RunHandler(dialogs, [&] { m_windows.MainForm->FormCreate(); });
    m_windows.AboutBox = new TAboutBox(m_windows.MainForm);

    m_windows.DictForm = new TDictForm(*m_session, dialogs, m_events);
    connectIndexWindow();
    RunHandler(dialogs, [&] { m_windows.DictForm->FormCreate(); });

    m_windows.NavigatorForm = new TNavigatorForm(m_session->folder(), makeBrowser);
    connectViewer();
    RunHandler(dialogs, [&] { m_windows.NavigatorForm->FormCreate(); });

    m_session->WaitForCatalog();
    m_windows.RubForm = new TRubForm(*m_session, dialogs, m_events);
    connectCatalogWindow();
    RunHandler(dialogs, [&] { m_windows.RubForm->FormCreate(); });

    arrangeWindows();
}

void Program::connectMainWindow()
{
    TMainForm *main = m_windows.MainForm;
    QObject::connect(&m_events, &WindowEvents::stateChanged, main, &TMainForm::syncProgress);
}

void Program::connectIndexWindow()
{
    TDictForm *index = m_windows.DictForm;
    QObject::connect(&m_events, &WindowEvents::stateChanged, index, &TDictForm::syncView);
}

void Program::connectViewer()
{
    Dialogs &dialogs = m_dialogs;
    TNavigatorForm *viewer = m_windows.NavigatorForm;
    model::Session *session = m_session.get();
    // The viewer opens a chosen document as any navigation, not raised.
    QObject::connect(&m_events, &WindowEvents::documentChosen, viewer,
                     Guarded(dialogs, [viewer, session](const std::string &path) {
                         viewer->OpenLibraryPage(path, &session->found());
                     }));
    QObject::connect(&m_events, &WindowEvents::helpAsked, viewer, Guarded(dialogs, viewer, &TNavigatorForm::ShowHelp));
    TMainForm *main = m_windows.MainForm;
    QObject::connect(viewer, &TNavigatorForm::searchAsked, main, Guarded(dialogs, main, &TMainForm::searchText));
}

void Program::connectCatalogWindow()
{
    TRubForm *catalog = m_windows.RubForm;
    QObject::connect(&m_events, &WindowEvents::stateChanged, catalog, &TRubForm::syncView);
    model::Session *session = m_session.get();
    WindowEvents *events = &m_events;
    // The catalog selects the page the viewer shows, without opening it again.
    QObject::connect(m_windows.NavigatorForm, &TNavigatorForm::libraryPageShown, catalog,
                     Guarded(m_dialogs, [session, events](const std::string &path) {
                         ViewRefresh refresh(*events);
                         session->catalog().FollowPage(path);
                     }));
}
void Program::arrangeWindows()
{
    TMainForm *main = m_windows.MainForm;
    TNavigatorForm *viewer = m_windows.NavigatorForm;
    m_arrangement = new Arrangement(main, main->paneArea(), m_windows.DictForm, m_windows.RubForm, viewer);
    Arrangement *arrangement = m_arrangement;
    using Pane = Arrangement::Pane;
    QObject::connect(&m_events, &WindowEvents::indexWindowToggled, arrangement,
                     [arrangement] { arrangement->toggle(Pane::Index); });
    QObject::connect(&m_events, &WindowEvents::catalogWindowToggled, arrangement,
                     [arrangement] { arrangement->toggle(Pane::Catalog); });
    QObject::connect(&m_events, &WindowEvents::viewerToggled, arrangement,
                     [arrangement] { arrangement->toggle(Pane::Viewer); });
    // A viewer the reader closed comes back when it has something to show.
    QObject::connect(&m_events, &WindowEvents::documentChosen, arrangement,
                     [arrangement] { arrangement->reveal(Pane::Viewer); });
    QObject::connect(&m_events, &WindowEvents::helpAsked, arrangement,
                     [arrangement] { arrangement->reveal(Pane::Viewer); });
    QObject::connect(viewer, &TNavigatorForm::revealAsked, arrangement,
                     [arrangement] { arrangement->reveal(Pane::Viewer); });
    QObject::connect(&m_events, &WindowEvents::oneWindowToggled, arrangement,
                     [arrangement](bool on) { arrangement->setOneWindow(on); });
    QObject::connect(arrangement, &Arrangement::paneShownChanged, main, [main](Pane pane, bool shown) {
        QAction *toggle = pane == Pane::Index     ? main->Dictionary
                          : pane == Pane::Catalog ? main->Rubricator
                                                  : main->Viewing;
        toggle->setChecked(shown);
    });
    // An application-wide key works while one of its action's widgets is shown: the main
    // window holds the viewer's keys too, so that they work while the viewer is hidden.
    main->addActions(viewer->readerActions());

    m_bookmarks = std::make_unique<Bookmarks>(QString::fromStdString(m_session->folder().path()));
    auto *menu = new BookmarksMenu(
        main->BookmarksMenu, *m_bookmarks, m_dialogs,
        [viewer] {
            const TNavigatorForm::Page page = viewer->shownPage();
            return Bookmark{page.title, browser::ToQString(page.address)};
        },
        [viewer, arrangement](const QString &address) {
            arrangement->reveal(Pane::Viewer);
            viewer->OpenAddress(browser::FromQString(address));
        });
    main->addAction(menu->addAction());
}

void Program::showWindows(bool whole)
{
    m_arrangement->showAll(whole);
    m_windows.MainForm->OneWindow->setChecked(m_arrangement->oneWindow());
    if (!whole) {
        emit m_events.windowsOnScreen();
        return;
    }
    auto *show = new FirstShow(m_windows.MainForm);
    WindowEvents *events = &m_events;
    QObject::connect(show, &FirstShow::onScreen, show, [show, events] {
        show->deleteLater();
        emit events->windowsOnScreen();
    });
    show->start(m_arrangement->shownWindows());
}

void Program::saveArrangement() { m_arrangement->save(); }

Program::~Program()
{
    // The catalog window drives the viewer, so it goes first.
    delete m_windows.RubForm;
    delete m_windows.NavigatorForm;
    delete m_windows.DictForm;
    delete m_windows.MainForm; // owns the About window and the arrangement
    m_windows = {};
}

namespace {

const char *const kUsage = "usage: lexarium [LIBRARY_DIR]\n"
                           "Opens the library in LIBRARY_DIR, by default the folder of the program file.\n";

// The folder that holds the program file.
std::string programFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

bool sandboxMayBeOff()
{
    const char *flag = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    return flag && std::strcmp(flag, "1") == 0;
}

} // namespace

void UseOneRendererProcess()
{
    // Added to what the user set: their flags stay.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--renderer-process-limit")) {
        flags += flags.isEmpty() ? "" : " ";
        flags += "--renderer-process-limit=1";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

void SpeakRussian(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalog : {"qtbase_ru", "qtwebengine_ru"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalog), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

int StartLexarium(int argc, char **argv)
{
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::fputs(kUsage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lexarium %s\n", LEXARIUM_VERSION);
        return 0;
    }
    // The browser's sandbox cannot start for root; it is turned off only when asked to.
    if (::geteuid() == 0 && !sandboxMayBeOff()) {
        std::fputs("lexarium: running as root needs QTWEBENGINE_DISABLE_SANDBOX=1 (the browser sandbox cannot start "
                   "for root)\n",
                   stderr);
        return 1;
    }
    // Screen readers read the pages too: Qt WebEngine's accessibility is off on Linux otherwise.
    ::setenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1", 0);

    browser::Compositing compositing;
    UseOneRendererProcess();
    QtDialogs dialogs;
    int qtArgc = 1;
    Application app(qtArgc, argv, dialogs);
    compositing.applicationMade();
    SpeakRussian(app);

    // The splash is on the screen, painted, before anything else is made.
    auto splash = std::make_unique<TForm1>();
    // The title names the program; it is not added to every window's caption.
    QApplication::setApplicationName(ApplicationTitle());
    icons::UseIconTheme();
    UseResources();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("lexarium"), QIcon(QStringLiteral(":/lexarium/lexarium.png"))));

    LibraryHost host(dialogs, [](QWidget *parent, const data::LibraryFolder &library) -> browser::WebBrowser * {
        return new browser::WebEngineBrowser(parent, library);
    });
    const QString argument = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString folder = QString::fromStdString(programFolder());
    // The splash stays until the windows are on the screen, whole.
    const auto dropSplash = [&splash] {
        if (!splash)
            return;
        // Not deleted here: this may run in a handler of the splash's own.
        splash->hide();
        splash.release()->deleteLater();
    };
    QObject::connect(&host, &LibraryHost::windowsOnScreen, &app, dropSplash);
    // The library is read while the splash is shown and painted.
    host.prepare(argument, folder);
    ShowSplashThen(*splash, [&host, dropSplash, argument, folder] {
        if (!host.start(argument, folder)) {
            dropSplash();
            QCoreApplication::exit(0);
        }
    });
    return QApplication::exec();
}

} // namespace lexarium::ui
