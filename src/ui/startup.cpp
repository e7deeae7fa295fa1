#include "startup.h"

#include "about.h"
#include "application.h"
#include "dialogs.h"
#include "dict.h"
#include "icons.h"
#include "main_win.h"
#include "navigator.h"
#include "rub.h"
#include "splash.h"

#include "browser/webengine_browser.h"
#include "model/session.h"

#include <QDir>
#include <QFileInfo>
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
    m_windows.MainForm = new TMainForm(*m_session, dialogs, m_windows, makeBrowser);
    RunCreationHandler(dialogs, [&] { m_windows.MainForm->FormCreate(); });
    m_windows.AboutBox = new TAboutBox(m_windows.MainForm);

    m_windows.DictForm = new TDictForm(*m_session, dialogs, m_windows);
    RunCreationHandler(dialogs, [&] { m_windows.DictForm->FormCreate(); });
    m_windows.DictForm->show();

    m_windows.NavigatorForm = new TNavigatorForm(m_session->folder(), makeBrowser);
    RunCreationHandler(dialogs, [&] { m_windows.NavigatorForm->FormCreate(); });
    m_windows.NavigatorForm->show();

    m_windows.RubForm = new TRubForm(*m_session, m_windows);
    RunCreationHandler(dialogs, [&] { m_windows.RubForm->FormCreate(); });
    m_windows.RubForm->show();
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

int StartLexarium(int argc, char **argv)
{
    std::string library = programFolder();
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::fputs(kUsage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lexarium %s\n", LEXARIUM_VERSION);
        return 0;
    }
    if (argc == 2)
        library = argv[1];
    if (!std::filesystem::is_directory(library)) {
        std::fprintf(stderr, "lexarium: %s is not a folder\n", library.c_str());
        return 2;
    }
    // The browser's sandbox cannot start for root; it is turned off only when asked to.
    if (::geteuid() == 0 && !sandboxMayBeOff()) {
        std::fputs("lexarium: running as root needs QTWEBENGINE_DISABLE_SANDBOX=1 (the browser sandbox cannot start "
                   "for root)\n",
                   stderr);
        return 1;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtDialogs dialogs;
    int qtArgc = 1;
    Application app(qtArgc, argv, dialogs);

    auto splash = std::make_unique<TForm1>();
    splash->show();
    splash->repaint();

    // The title names the program; it is not added to every window's caption.
    QApplication::setApplicationName(ApplicationTitle());
    icons::UseIconTheme();

    const data::LibraryFolder folder(library);
    const BrowserFactory makeBrowser = [&folder](QWidget *parent) -> browser::WebBrowser * {
        return new browser::WebEngineBrowser(parent, folder);
    };
    Program program(library, dialogs, makeBrowser);

    splash.reset();
    program.windows().MainForm->show();
    return QApplication::exec();
}

} // namespace lexarium::ui
