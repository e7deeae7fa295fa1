// Timings of the desktop program on the large library, printed as JSON for bench/run.
//   lexarium-desktop-bench startup LIBRARY       start-up until the windows are on the screen, their
//                                                pages drawn, and the event loop is idle
//   lexarium-desktop-bench webengine             Qt WebEngine showing an empty page (its first frame
//                                                once loaded)
//   lexarium-desktop-bench interaction LIBRARY   keystrokes and a title search, desktop and core

#include "browser/compositing.h"
#include "browser/webengine_browser.h"
#include "data/codepage.h"
#include "search/search_command.h"
#include "ui/application.h"
#include "ui/dict.h"
#include "ui/main_win.h"
#include "ui/result_details.h"
#include "ui/rub.h"
#include "ui/splash.h"
#include "ui/startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace lexarium;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class SilentDialogs final : public ui::Dialogs
{
public:
    void ShowMessageBox(std::string_view) override {}
    void ShowErrorBox(std::string_view message) override
    {
        std::fprintf(stderr, "error: %.*s\n", int(message.size()), message.data());
    }
    bool OfferLibraryChooser(const QString &, bool) override { return false; }
    QString EditText(const QString &, const QString &, const QString &) override { return {}; }
    QString ChooseLibraryFolder(const QString &) override { return {}; }
};

ui::BrowserFactory realBrowser()
{
    return [](QWidget *parent, const data::LibraryFolder &library) -> browser::WebBrowser * {
        return new browser::WebEngineBrowser(parent, library);
    };
}

// Lets the browser processes finish loading their pages, so that they do not share the
// processor with what is being timed.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int startup(int argc, char **argv, const char *library, Clock::time_point start)
{
    browser::Compositing compositing; // as the program starts
    ui::UseOneRendererProcess();
    SilentDialogs dialogs;
    ui::Application app(argc, argv, dialogs);
    compositing.applicationMade();
    auto splash = std::make_unique<ui::TForm1>();
    std::unique_ptr<ui::Program> program;
    // As the program does: the library is read while the splash is shown and painted.
    std::unique_ptr<model::Session> session = ui::StartSession(library);
    ui::ShowSplashThen(*splash, [&] {
        program = std::make_unique<ui::Program>(std::move(session), dialogs, realBrowser());
        // As the program does: the windows go on the screen once their pages are drawn.
        QObject::connect(&program->events(), &ui::WindowEvents::windowsOnScreen, &app, [&] {
            splash->hide();
            QTimer::singleShot(0, &app, [&] {
                std::printf("{\"startup\": %.6f}\n", secondsSince(start));
                QCoreApplication::exit(0);
            });
        });
        program->showWindows(true);
    });
    return QApplication::exec();
}

// The floor: a plain Qt WebEngine program as its documentation sets one up, on Qt's defaults.
int webengine(int argc, char **argv, Clock::time_point start)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    // Shown: the first frame drawn once the page has loaded, as the program's start waits for.
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&] {
        auto *frames = view.findChild<QQuickWidget *>();
        if (!frames) {
            std::fputs("lexarium-desktop-bench: the view has no widget that draws its page\n", stderr);
            QCoreApplication::exit(1);
            return;
        }
        QObject::connect(frames->quickWindow(), &QQuickWindow::afterRendering, &app, [&] {
            std::printf("{\"webengine\": %.6f}\n", secondsSince(start));
            QCoreApplication::exit(0);
        });
    });
    view.setHtml(QString());
    return QApplication::exec();
}

class NoBoxes final : public model::MessageBoxes
{
public:
    void ShowMessageBox(std::string_view) override {}
};

int interaction(int argc, char **argv, const char *library)
{
    browser::Compositing compositing; // as the program starts
    ui::UseOneRendererProcess();
    SilentDialogs dialogs;
    ui::Application app(argc, argv, dialogs);
    compositing.applicationMade();
    const std::vector<QString> typed{QStringLiteral("Б"), QStringLiteral("БО"), QStringLiteral("БОР")};

    // Keystrokes in the real windows: the edit box's change runs the lookup and refills the list.
    double keystroke = 0;
    double corePrefix = 0;
    {
        ui::Program program(library, dialogs,
                            [](QWidget *parent, const data::LibraryFolder &folder) -> browser::WebBrowser * {
                                return new browser::WebEngineBrowser(parent, folder);
                            });
        program.showWindows();
        settle();
        QLineEdit *edit = program.windows().MainForm->Edit1;

        // Each figure is the mean of a thousand runs per text: one run is too short to time alone.
        constexpr int kRuns = 1000;
        std::vector<double> samples;
        for (const QString &text : typed) {
            edit->blockSignals(true);
            edit->setText(text);
            edit->blockSignals(false);
            // The edit box's change as typing delivers it: the lookup and the word list update,
            // without the edit box's own editing.
            const auto start = Clock::now();
            for (int run = 0; run < kRuns; ++run)
                emit edit->textChanged(text);
            samples.push_back(secondsSince(start) / kRuns);
        }
        keystroke = median(samples);

        NoBoxes boxes;
        search::SearchContext ctx(program.session(), boxes);
        samples.clear();
        for (const QString &text : typed) {
            program.session().main().setQueryText(data::Utf16ToCp1251Lossy(text.toStdU16String()));
            const auto start = Clock::now();
            for (int run = 0; run < kRuns; ++run)
                search::Edit1Change(ctx);
            samples.push_back(secondsSince(start) / kRuns);
        }
        corePrefix = median(samples);
    }

    // A one-letter title search listing most documents, in the windows and as lexarium-cli runs it.
    std::vector<double> desktop;
    std::vector<double> cli;
    for (int round = 0; round < 7; ++round) {
        ui::Program program(library, dialogs, realBrowser());
        ui::TMainForm *main = program.windows().MainForm;
        main->show();
        settle();
        main->m_scopeButtons->button(0)->click();
        main->Edit1->setText(QStringLiteral("д"));
        auto start = Clock::now();
        main->Search->trigger();
        QTreeView *list = program.windows().RubForm->ListView1;
        list->model()->index(0, 0).data(); // the first rows shown, in their order
        list->repaint();
        desktop.push_back(secondsSince(start));
        if (program.session().catalog().ResultCount() < 10000)
            return 1;

        model::Session session{data::LibraryFolder(library)};
        session.LoadWordTable();
        session.LoadCatalog();
        NoBoxes boxes;
        search::SearchContext ctx(session, boxes);
        session.main().setQueryText(data::Utf8ToCp1251("д").value());
        session.main().setSearchScope(model::MainState::Scope::Titles);
        start = Clock::now();
        search::SearchExecute(ctx);
        std::size_t rows = session.catalog().results().rows().size();
        cli.push_back(secondsSince(start));
        if (rows == 0)
            return 1;
    }
    std::printf("{\"keystroke\": %.9f, \"core_prefix\": %.9f, \"title_search_desktop\": %.6f, "
                "\"title_search_cli\": %.6f}\n",
                keystroke, corePrefix, median(desktop), median(cli));
    return 0;
}

// The result list of a word found in many documents, with and without its rows' details: the
// first screen, and the longest the interface waits while the list is scrolled to its end
// with the snippets filling in.
int results(int argc, char **argv, const char *library, const char *word)
{
    browser::Compositing compositing; // as the program starts
    ui::UseOneRendererProcess();
    QStandardPaths::setTestModeEnabled(true); // the bench's own settings
    SilentDialogs dialogs;
    ui::Application app(argc, argv, dialogs);
    compositing.applicationMade();
    ui::Program program(library, dialogs, realBrowser());
    program.showWindows();
    settle();
    ui::TMainForm *main = program.windows().MainForm;
    ui::TRubForm *catalog = program.windows().RubForm;
    QTreeView *list = catalog->ListView1;
    const auto firstScreen = [&](bool details) {
        catalog->ShowSnippets->setChecked(details);
        main->m_scopeButtons->button(2)->click();
        main->m_typeButtons->button(0)->click();
        main->Edit1->setText(QString::fromUtf8(word));
        const auto start = Clock::now();
        main->Search->trigger();
        list->repaint();
        const double took = secondsSince(start);
        catalog->details().waitForDone();
        QCoreApplication::processEvents();
        return took;
    };
    std::vector<double> plain, detailed;
    for (int round = 0; round < 7; ++round) {
        plain.push_back(firstScreen(false));
        detailed.push_back(firstScreen(true));
    }
    const int rows = program.session().catalog().ResultCount();

    // Scrolling to the end a page at a time, 60 pages a second, while a timer that should run
    // every millisecond records the longest gap between its runs.
    double longest = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e9);
        sinceTick.restart();
    });
    QScrollBar *bar = list->verticalScrollBar();
    QTimer scroll;
    scroll.setInterval(16);
    QEventLoop loop;
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        // At the bottom the view asks for the next rows itself; the end is the last result's row.
        if (bar->value() >= bar->maximum() && !list->model()->canFetchMore({})) {
            loop.quit();
            return;
        }
        bar->setValue(bar->value() + bar->pageStep());
    });
    bar->setValue(0);
    sinceTick.start();
    tick.start();
    scroll.start();
    loop.exec();
    std::printf("{\"results_rows\": %d, \"results_first_screen\": %.6f, \"results_first_screen_snippets\": %.6f, "
                "\"results_longest_stall\": %.6f}\n",
                rows, median(plain), median(detailed), longest);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto start = Clock::now();
    if (argc >= 3 && std::strcmp(argv[1], "startup") == 0)
        return startup(argc, argv, argv[2], start);
    if (argc >= 2 && std::strcmp(argv[1], "webengine") == 0)
        return webengine(argc, argv, start);
    if (argc >= 3 && std::strcmp(argv[1], "interaction") == 0)
        return interaction(argc, argv, argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "results") == 0)
        return results(argc, argv, argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: lexarium-desktop-bench startup|webengine|interaction [LIBRARY] | results LIBRARY WORD\n");
    return 2;
}
