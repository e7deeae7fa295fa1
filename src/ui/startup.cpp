#include "startup.h"

#include "about.h"
#include "application.h"
#include "dialogs.h"
#include "dict.h"
#include "icons.h"
#include "library_host.h"
#include "main_win.h"
#include "navigator.h"
#include "resources.h"
#include "rub.h"
#include "splash.h"

#include "browser/webengine_browser.h"
#include "model/session.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace lexarium::ui {

Program::Program(const std::string &libraryFolder, Dialogs &dialogs, const BrowserFactory &makeBrowser)
    : m_session(std::make_unique<model::Session>(data::LibraryFolder(libraryFolder)))
{
    // Each window is made completely, its creation handler included, before the next one.
    m_windows.MainForm = new TMainForm(*m_session, dialogs, m_events, makeBrowser);
    connectMainWindow();
    RunHandler(dialogs, [&] { m_windows.MainForm->FormCreate(); });
    m_windows.AboutBox = new TAboutBox(m_windows.MainForm);

    m_windows.DictForm = new TDictForm(*m_session, dialogs, m_events);
    connectIndexWindow();
    RunHandler(dialogs, [&] { m_windows.DictForm->FormCreate(); });
    m_windows.DictForm->show();

    m_windows.NavigatorForm = new TNavigatorForm(m_session->folder(), makeBrowser);
    connectViewer(dialogs);
    RunHandler(dialogs, [&] { m_windows.NavigatorForm->FormCreate(); });
    m_windows.NavigatorForm->show();

    m_windows.RubForm = new TRubForm(*m_session, dialogs, m_events);
    connectCatalogWindow();
    RunHandler(dialogs, [&] { m_windows.RubForm->FormCreate(); });
    m_windows.RubForm->show();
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
    QObject::connect(&m_events, &WindowEvents::indexWindowToggled, index, [index] { ToggleWindow(index); });
}

void Program::connectViewer(Dialogs &dialogs)
{
    TNavigatorForm *viewer = m_windows.NavigatorForm;
    model::Session *session = m_session.get();
    // The viewer opens a chosen document as any navigation, not raised; a viewer the reader
    // closed comes back, or the choice would show nothing.
    QObject::connect(&m_events, &WindowEvents::documentChosen, viewer,
                     Guarded(dialogs, [viewer, session](const std::string &path) {
                         viewer->OpenLibraryPage(path, &session->found());
                         if (viewer->isHidden())
                             viewer->show();
                     }));
    QObject::connect(&m_events, &WindowEvents::helpAsked, viewer, Guarded(dialogs, viewer, &TNavigatorForm::ShowHelp));
    QObject::connect(&m_events, &WindowEvents::viewerToggled, viewer, [viewer] { ToggleWindow(viewer); });
}

void Program::connectCatalogWindow()
{
    TRubForm *catalog = m_windows.RubForm;
    QObject::connect(&m_events, &WindowEvents::stateChanged, catalog, &TRubForm::syncView);
    QObject::connect(&m_events, &WindowEvents::catalogWindowToggled, catalog, [catalog] { ToggleWindow(catalog); });
}

Program::~Program()
{
    // The catalog window drives the viewer, so it goes first.
    delete m_windows.RubForm;
    delete m_windows.NavigatorForm;
    delete m_windows.DictForm;
    delete m_windows.MainForm; // owns the About window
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

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtDialogs dialogs;
    int qtArgc = 1;
    Application app(qtArgc, argv, dialogs);
    SpeakRussian(app);

    auto splash = std::make_unique<TForm1>();
    splash->show();
    splash->repaint();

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
    const bool opened = host.start(argument, QString::fromStdString(programFolder()));
    splash.reset();
    if (!opened)
        return 0;
    return QApplication::exec();
}

} // namespace lexarium::ui
