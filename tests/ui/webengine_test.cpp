/*
 * Runs the library viewer, the whole program and the bare browser widget on the real Qt WebEngine,
 * and checks what a reader would see: titles, addresses, button states, pixels, selected text and
 * PDF files. Most tests write or pick a library folder, open a viewer or program on it through the
 * factory below, and then poll with a long timeout, because loading, scripts, history and drawing
 * finish later in the event loop. Window titles serve as the sign that a page has arrived, and
 * scripts run inside the page tell what it holds. The recording dialogs and the stored settings
 * are shared by the whole process, so tests that depend on them reset them first.
 */
#include "ui_support.h"

#include "browser/compositing.h"
#include "browser/webengine_browser.h"
#include "publish/publishing.h"
#include "ui/find_bar.h"
#include "ui/main_win.h"
#include "ui/navigator.h"
#include "ui/rub.h"
#include "ui/settings.h"
#include "ui/startup.h"

#include "../core/test_support.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <cstdlib>
#include <fstream>

using namespace lexarium;

namespace {

// In milliseconds. It is an upper bound for a slow machine: each wait that uses it ends as soon as
// its condition holds, so a large value costs time only when something fails.
constexpr int kLoadTimeout = 30000;

// Gives the viewer and the program the real engine through the same factory type that the fake
// browsers use, so both kinds of test drive the same window code.
ui::BrowserFactory realBrowser()
{
    return [](QWidget *parent, const data::LibraryFolder &library) -> browser::WebBrowser * {
        return new browser::WebEngineBrowser(parent, library);
    };
}

// Whether a picture of a page has its text: dark pixels on the light page.
bool hasText(const QImage &shown)
{
    // Looks at every second pixel both ways, which is enough to hit some stroke of ordinary text.
    // The limit of 96 lies well below light backgrounds: the colour #dde used further down has a
    // grey value of 223, while black text is near 0.
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            if (qGray(shown.pixel(x, y)) < 96)
                return true;
    return false;
}

QString libraryUrl(const char *relative)
{
    return QStringLiteral("file://") + QString::fromStdString(std::filesystem::canonical(test::lawLibrary()).string()) +
           QLatin1Char('/') + QString::fromLatin1(relative);
}

// Makes the engine's asynchronous script call look synchronous by running the event loop until the
// answer comes. The answer is turned into a string, so scripts should end in a string or a simple
// value; an object has to go through JSON.stringify first. After a timeout the result is empty and
// a warning is logged.
QString runScript(browser::WebBrowser &browser, const QString &script)
{
    QWebEnginePage *page = qobject_cast<QWebEngineView *>(browser.widget())->page();
    QString result;
    bool done = false;
    // The callback arrives from the event loop, not during this call, so the wait below is what
    // lets it run. The flag is separate from the result because an empty string is a valid answer.
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("the script did not finish");
    return result;
}

// Stands in for the user's web browser. QDesktopServices calls its handler by slot name, so this
// has to be a QObject with a public slot taking a QUrl.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// The viewer and the whole program with the real Qt WebEngine.
class WebEngineTest final : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row. The recorder is one static
    // object, so without this an error from an earlier test would show up in a later check that
    // errors is empty.
    void init() { test::dialogs().clear(); }

    void viewer_showsPagesTitlesHistoryAndButtonStates()
    {
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        // The form is shown first and then told to load its home page, the order the other viewer
        // tests follow too.
        viewer.FormCreate();
        // The home page declares no character set and is read as code page 1251.
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        QCOMPARE(viewer.ComboBoxEx1->itemText(0), libraryUrl("index.html"));
        // The title arrives while the page is still loading; the stop button going grey marks the
        // end of the load, after which the history buttons can be judged.
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.StopCtrl->isEnabled(), kLoadTimeout);
        QVERIFY(!viewer.BackCtrl->isEnabled());
        QVERIFY(!viewer.StatusBar1->text().isEmpty());

        viewer.WebBrowser1().Navigate(browser::FromQString(libraryUrl("docs/frames.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Авторское право"), kLoadTimeout);
        // Four entries are the home page, the frame set and its two frames. The frames load after
        // the title is known, so the count is polled before the entries are read.
        QTRY_COMPARE_WITH_TIMEOUT(viewer.ComboBoxEx1->count(), 4, kLoadTimeout);
        QCOMPARE(viewer.ComboBoxEx1->itemText(1), libraryUrl("docs/frames.htm"));
        QStringList frames{viewer.ComboBoxEx1->itemText(2), viewer.ComboBoxEx1->itemText(3)};
        // The two frames load independently and may be listed in either order, so they are sorted
        // before comparing.
        frames.sort();
        QCOMPARE(frames, (QStringList{libraryUrl("docs/left.htm"), libraryUrl("docs/right.htm")}));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.BackCtrl->isEnabled(), kLoadTimeout);

        QTest::mouseClick(viewer.BackCtrl, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        QCOMPARE(viewer.ComboBoxEx1->currentIndex(), 0); // going back selects the old entry
        // Going back reuses the entry that is there; a fifth entry would mean the return was
        // recorded as a new visit.
        QCOMPARE(viewer.ComboBoxEx1->count(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(viewer.FrwrdCtrl->isEnabled(), kLoadTimeout);
    }

    // Sets up two folders, one the library and one beside it with a text, a page and a picture
    // that must stay unread. The sample page probes every route itself and gathers the outcomes in
    // a script object named results, which the test then fetches and checks.
    void viewer_libraryPagesReadNothingOutsideTheirLibrary()
    {
        test::TempLibrary outside;
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        outside.write("secret.txt", "SECRET");
        // If this page is ever loaded in a frame it announces itself to the page around it, so a
        // leak through a frame can be noticed even though the frame's contents cannot be read
        // directly.
        outside.write("secret.htm", "<script>parent.postMessage('secret', '*')</script>SECRET");
        QVERIFY(picture.save(QString::fromStdString(outside.path() + "/secret.png")));
        test::TempLibrary lib;
        // A page that tries every way a page has of reading a local file outside its library,
        // beside the ways it uses its own pictures, style sheets, scripts and frames.
        std::ifstream in(std::string(LEXARIUM_FIXTURES) + "/guarded/index.html");
        std::string page{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t at; (at = page.find("OUT/")) != std::string::npos;)
            page.replace(at, 3, "file://" + outside.path());
        lib.write("index.html", page);
        // The library's own frame sends a message the same way the outside page would. Seeing
        // "inner" arrive shows that the channel works, which gives meaning to the absence of
        // "secret".
        lib.write("inner.htm", "<script>parent.postMessage('inner', '*')</script>");
        lib.write("s.css", "body { color: rgb(1, 2, 3); }");
        lib.write("s.js", "var ownScript = 1;");
        QVERIFY(picture.save(QString::fromStdString(lib.path() + "/p.png")));
        // These links have names inside the library but lead out of it. A check of the path's text
        // alone would let them through; the link has to be resolved to see where it ends.
        std::filesystem::create_symlink(outside.path() + "/secret.png", lib.path() + "/out.png");
        std::filesystem::create_symlink(outside.path() + "/secret.htm", lib.path() + "/outpage.htm");
        UrlCatcher catcher;
        // From here on https addresses handed to the desktop land in the catcher, so no real
        // browser is started and the address can be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

        ui::TNavigatorForm viewer(data::LibraryFolder(lib.path()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Guarded"), kLoadTimeout);
        // The title is set before the probes have ended, so the page's own done flag is polled
        // before its results are read.
        QTRY_COMPARE_WITH_TIMEOUT(runScript(viewer.WebBrowser1(), QStringLiteral("String(results.done)")),
                                  QStringLiteral("true"), kLoadTimeout);
        const QJsonObject results =
            QJsonDocument::fromJson(runScript(viewer.WebBrowser1(), QStringLiteral("JSON.stringify(results)")).toUtf8())
                .object();
        // The library's own picture, style sheet, script and frame work.
        QCOMPARE(results[QStringLiteral("ownImage")].toInt(), 4);
        QCOMPARE(results[QStringLiteral("color")].toString(), QStringLiteral("rgb(1, 2, 3)"));
        QCOMPARE(results[QStringLiteral("script")].toString(), QStringLiteral("number"));
        QVERIFY(results[QStringLiteral("messages")].toVariant().toStringList().contains(QStringLiteral("inner")));
        // Nothing outside it is read: not by fetch, XHR, picture or frame, not through a link.
        QCOMPARE(results[QStringLiteral("fetch")].toString(), QStringLiteral("blocked"));
        QVERIFY(!results[QStringLiteral("xhr")].toString().contains(QStringLiteral("SECRET")));
        QCOMPARE(results[QStringLiteral("outImage")].toInt(), 0);
        QCOMPARE(results[QStringLiteral("outLinkImage")].toInt(), 0);
        QVERIFY(!results[QStringLiteral("messages")].toVariant().toStringList().contains(QStringLiteral("secret")));

        // The page cannot take the viewer out of the library either.
        runScript(
            viewer.WebBrowser1(),
            QStringLiteral("location.href = 'file://%1/secret.htm'; 'ok'").arg(QString::fromStdString(outside.path())));
        // The refusal appears in the status bar some time after the script has run. Waiting for it
        // first makes the title check that follows meaningful: by then the navigation has been
        // decided.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.StatusBar1->text().contains(QStringLiteral("вне библиотеки")), kLoadTimeout);
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Guarded"));

        // A link to the web opens in the user's browser, not in the viewer.
        runScript(viewer.WebBrowser1(), QStringLiteral("document.getElementById('web').click(); 'ok'"));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 1, kLoadTimeout);
        QCOMPARE(catcher.opened.first(), QUrl(QStringLiteral("https://example.org/page")));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Guarded"));
        // The desktop services hold a pointer to the catcher, which ends with this function, so
        // the handler is taken away while the catcher still exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        // A catalog path that climbs out is refused in the status bar.
        viewer.OpenLibraryPage("..\\..\\etc\\passwd");
        QVERIFY(viewer.StatusBar1->text().contains(QStringLiteral("за пределы библиотеки")));
    }

    // The letter é has no place in code page 1251, in which the program keeps its texts. The page
    // can load only if the folder's path reaches the engine without passing through that code
    // page.
    void viewer_opensALibraryWhoseFolderNameIsNotInCodePage1251()
    {
        test::TempLibrary parent;
        parent.write("café-lib/index.html", "<title>Кафе</title>");
        ui::TNavigatorForm viewer(data::LibraryFolder(parent.path() + "/café-lib"), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Кафе"), kLoadTimeout);
    }

    void viewer_findBarCountsAndStepsThroughMatches()
    {
        test::TempLibrary lib;
        lib.write("index.html", "<html><head><meta charset=\"utf-8\"><title>Налоги</title></head><body>"
                                "<p>Налог раз, налог два.</p><p>И ещё налог.</p></body></html>");
        ui::TNavigatorForm viewer(data::LibraryFolder(lib.path()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Налоги"), kLoadTimeout);
        // Key shortcuts are delivered to the active window, so the viewer is made active before
        // Ctrl+F is sent.
        QApplication::setActiveWindow(&viewer);
        QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
        ui::FindBar &bar = viewer.findBar();
        QVERIFY(bar.isVisible());
        test::typeText(bar.Text, QStringLiteral("налог"));
        // The word stands three times in the body, the first time with a capital letter, so 3 also
        // shows that case is ignored and the title is not counted. The text is typed one key at a
        // time and the engine counts later, so the label is polled until it settles on the full
        // word.
        QTRY_COMPARE_WITH_TIMEOUT(bar.Count->text(), QStringLiteral(" 1 из 3"), kLoadTimeout);
        QTest::keyClick(bar.Text, Qt::Key_F3);
        QTRY_COMPARE_WITH_TIMEOUT(bar.Count->text(), QStringLiteral(" 2 из 3"), kLoadTimeout);
        // Shift turns the step round: from match 2 back to match 1, with the total unchanged.
        QTest::keyClick(bar.Text, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(bar.Count->text(), QStringLiteral(" 1 из 3"), kLoadTimeout);
        QTest::keyClick(bar.Text, Qt::Key_Escape);
        QVERIFY(!bar.isVisible());
    }

    void viewer_zoomsFromTheKeyboardAndRemembersIt()
    {
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QApplication::setActiveWindow(&viewer);
        // The zoom is kept between viewers, so the test sets a known starting point before it
        // counts steps.
        QTest::keyClick(&viewer, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(viewer.WebBrowser1().ZoomFactor(), 1.0);
        QTest::keyClick(&viewer, Qt::Key_Equal, Qt::ControlModifier);
        QVERIFY(qAbs(viewer.WebBrowser1().ZoomFactor() - 1.1) < 0.01);
        // Two steps down from 1.1 pass through 1.0 and end at 0.9. The comparisons allow 0.01
        // because such factors are not exact in binary.
        QTest::keyClick(&viewer, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(&viewer, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(qAbs(viewer.WebBrowser1().ZoomFactor() - 0.9) < 0.01);
        // The second viewer is neither shown nor told to load a page, so the zoom it reports must
        // have been taken from the stored setting while it was constructed.
        ui::TNavigatorForm again(data::LibraryFolder(test::lawLibrary()), realBrowser());
        QVERIFY(qAbs(again.WebBrowser1().ZoomFactor() - 0.9) < 0.01); // remembered
        // Puts the stored zoom back to 1.0, so that viewers made by later tests start at normal
        // size.
        QTest::keyClick(&viewer, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(viewer.WebBrowser1().ZoomFactor(), 1.0);
    }

    // Relies on the renderer setting made in main before the application object exists. Both
    // browsers stay alive to the end, so their process numbers are compared while both pages are
    // open.
    void twoViews_shareOneRendererProcess()
    {
        browser::WebEngineBrowser viewer(nullptr, data::LibraryFolder(test::lawLibrary()));
        browser::WebEngineBrowser adverts(nullptr, data::LibraryFolder(test::lawLibrary()));
        std::vector<QWebEnginePage *> pages;
        for (browser::WebEngineBrowser *browser : {&viewer, &adverts}) {
            auto *view = qobject_cast<QWebEngineView *>(browser->widget());
            QVERIFY(view);
            view->resize(400, 300);
            view->show();
            // The spy is connected before the load starts so that the signal cannot be missed. A
            // page has a renderer process to report once it has loaded something, so each load is
            // awaited before the numbers are compared.
            QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
            view->page()->load(QUrl(libraryUrl("index.html")));
            QVERIFY(loaded.wait(kLoadTimeout));
            pages.push_back(view->page());
        }
        // Zero means that no renderer is running; without this check two zeros would count as
        // equal and the test would pass for the wrong reason.
        QVERIFY(pages[0]->renderProcessPid() > 0);
        QCOMPARE(pages[1]->renderProcessPid(), pages[0]->renderProcessPid());
    }

    void renderNode_isADrmRenderNodeTheUserMayOpen_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("gpu");
        // A lone "-" is a marker for this table, telling the test not to create the folder at all;
        // an empty list makes a folder with nothing in it.
        QTest::newRow("no folder") << QStringList{QStringLiteral("-")} << false;
        QTest::newRow("empty folder") << QStringList{} << false;
        QTest::newRow("a card but no render node") << QStringList{QStringLiteral("card0")} << false;
        QTest::newRow("a render node") << QStringList{QStringLiteral("card0"), QStringLiteral("renderD128")} << true;
    }

    void renderNode_isADrmRenderNodeTheUserMayOpen()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, gpu);
        const test::TempLibrary temp;
        const std::filesystem::path dri = std::filesystem::path(temp.path()) / "dri";
        // For the marker row the folder stays missing, and the loop below then fails to create its
        // file without raising an error, so the function under test sees a path that does not
        // exist.
        if (files != QStringList{QStringLiteral("-")})
            std::filesystem::create_directory(dri);
        for (const QString &file : files)
            std::ofstream(dri / file.toStdString());
        // The folder is passed in, so the rows give the same answer whatever graphics hardware the
        // testing machine has. A card0 entry alone is not enough; renderD128 is what turns the
        // answer to true.
        QCOMPARE(browser::HasRenderNode(dri), gpu);
    }

    // This process started as the program does; without a GPU, GL would be drawn by the
    // processor, so pages are drawn by Chromium's software compositor and no GL is loaded.
    // A start's windows go on the screen with the viewer's page drawn: what the screen shows
    // of it from the moment the windows are there has the page's text.
    void programShownWhole_isOnTheScreenWithItsPageDrawn()
    {
        ui::Program program(test::lawLibrary(), test::dialogs(), realBrowser());
        // Connected before the windows are asked for, so that a signal sent early would be caught
        // and would fail the emptiness check below.
        QSignalSpy onScreen(&program.events(), &ui::WindowEvents::windowsOnScreen);
        program.showWindows(true);
        QVERIFY(onScreen.isEmpty()); // the page is drawn off the screen first
        QVERIFY(onScreen.wait(kLoadTimeout));
        QWidget *page = program.windows().NavigatorForm->WebBrowser1().widget();
        const QPoint at = page->mapToGlobal(QPoint(0, 0));
        // Takes the picture from the screen at the page's place. Grabbing the widget instead would
        // make it draw itself anew and would hide a window that went up blank.
        QVERIFY(hasText(
            QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), page->width(), page->height()).toImage()));
    }

    // A view's first page is reported drawn once a frame shows it, and then has its text; a
    // page of one colour, which never shows more, once it has loaded.
    void firstPage_isReportedDrawnOnceShown_data()
    {
        // The second column says whether the drawn page should show dark pixels. The rows without
        // text matter because a wait for something other than the background to appear would never
        // end for them.
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("text");
        QTest::newRow("text") << QStringLiteral("<p>Налог раз, налог два.</p><p>И ещё налог.</p>") << true;
        QTest::newRow("one colour") << QStringLiteral("<style>body{background:#dde}</style>") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void firstPage_isReportedDrawnOnceShown()
    {
        QFETCH(QString, body);
        QFETCH(bool, text);
        test::TempLibrary lib;
        lib.write("page.html",
                  "<html><head><meta charset=\"utf-8\"></head><body>" + body.toStdString() + "</body></html>");
        QWidget window;
        window.resize(600, 400);
        browser::WebEngineBrowser page(&window, data::LibraryFolder(lib.path()));
        page.widget()->resize(window.size());
        window.show();
        // Connected before the navigation starts, as the single report expected here could
        // otherwise be missed.
        QSignalSpy drawn(&page, &browser::WebBrowser::PageDrawn);
        page.Navigate(lib.path() + "/page.html");
        // The page counts as pending at once when Navigate returns, before the event loop has run,
        // so a caller can decide straight away to wait for the drawing.
        QVERIFY(page.PageDrawPending());
        QVERIFY(drawn.wait(kLoadTimeout));
        QVERIFY(!page.PageDrawPending());
        QCOMPARE(hasText(page.widget()->grab().toImage()), text);
        // Gives later frames a moment to arrive: the report is for the first frame only, so the
        // count has to stay at 1.
        QTest::qWait(100);
        QCOMPARE(drawn.count(), 1);
    }

    void withoutAGpu_pagesAreDrawnWithoutLoadingGl()
    {
        if (browser::HasRenderNode("/dev/dri") || qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            QSKIP("this machine draws with its GPU");
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
        viewer.resize(600, 400);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        // The title can be there before anything is drawn, so the test waits for visible text.
        // Only after drawing has taken place does the list of loaded files say anything about how
        // it was done.
        QVERIFY(
            QTest::qWaitFor([&] { return hasText(viewer.WebBrowser1().widget()->grab().toImage()); }, kLoadTimeout));
        // Linux lists here every file mapped into this process, including libraries loaded at run
        // time. The two names looked for belong to Mesa's graphics drivers and to the compiler its
        // software rendering uses.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.contains("_dri.so"));
        QVERIFY(!mapped.contains("libLLVM"));
        // Programs started from here choose for themselves.
        QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
    }

    void viewer_ctrlWheelZoomsAsTheKeysDoAndSaysSo()
    {
        // A zoom left by another test would shift the expected values, so the settings are cleared
        // before the viewer is constructed and reads them.
        test::forgetSettings();
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        // A web view does not take mouse input itself; the child widget it names as its focus
        // proxy does, so the wheel events have to be sent there.
        QWidget *surface = viewer.WebBrowser1().widget()->focusProxy();
        QVERIFY(surface);
        const QPointF centre = QPointF(surface->rect().center());
        // 120 is one notch of an ordinary wheel. Two notches up and one down go from 1.0 over 1.1
        // and 1.2 back to 1.1, so both directions are tried and one step remains.
        for (const int delta : {120, 120, -120}) {
            QWheelEvent wheel(centre, surface->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(surface, &wheel);
        }
        QVERIFY(qAbs(viewer.WebBrowser1().ZoomFactor() - 1.1) < 0.01);
        QCOMPARE(viewer.StatusBar1->text(), QStringLiteral("Масштаб: 110%"));
        // A fresh settings object reads the stored value, which shows that a zoom made with the
        // wheel is saved and not just applied to the page.
        QVERIFY(qAbs(ui::ReaderSettings().zoom() - 1.1) < 0.01);
        test::forgetSettings();
    }

    void viewer_pageMenuSelectsAllAndSearchesTheLibraryForTheSelection()
    {
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        auto *view = qobject_cast<QWebEngineView *>(viewer.WebBrowser1().widget());
        // Selects the text from inside the page. The engine reports the selection to the view with
        // a delay, hence the wait below before it is read.
        runScript(viewer.WebBrowser1(), QStringLiteral("window.getSelection().selectAllChildren(document.body)"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->page()->selectedText().isEmpty(), kLoadTimeout);
        // Read before the right click, which could change the selection. The selection spans
        // several lines, and the signal is expected to carry it with runs of white space folded
        // into single spaces.
        const QString selected = view->page()->selectedText().simplified();
        QSignalSpy asked(&viewer, &ui::TNavigatorForm::searchAsked);

        QWidget *surface = view->focusProxy();
        QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
        QMenu *menu = nullptr;
        // The menu opens only after the engine has answered what lies under the pointer, so the
        // active popup is polled. The assignment inside the condition keeps the menu once it is
        // found.
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), kLoadTimeout);
        QStringList entries;
        QAction *search = nullptr;
        for (QAction *action : menu->actions()) {
            entries << action->text();
            // The entry is found by its object name, so the test tells a missing entry apart from
            // one whose wording is wrong.
            if (action->objectName() == QLatin1String("searchLibrary"))
                search = action;
        }
        QVERIFY2(entries.contains(QStringLiteral("Выделить всё")), qPrintable(entries.join(QLatin1Char('|'))));
        QVERIFY(search);
        QCOMPARE(search->text(), QStringLiteral("Искать в библиотеке"));
        // Triggering the action sends the signal directly, so the spy can be checked without
        // waiting.
        search->trigger();
        menu->close();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), selected);
    }

    void viewer_showsTheHelpPageAndSavesPagesAsPdfWithText()
    {
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        viewer.ShowHelp();
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Справка Лексария"), kLoadTimeout);
        QVERIFY(runScript(viewer.WebBrowser1(), QStringLiteral("document.body.innerText"))
                    .contains(QStringLiteral("логический")));

        test::TempLibrary out;
        // Saving runs in the background; the spy waits for its one report, whose second argument
        // tells whether it succeeded.
        QSignalSpy saved(&viewer.WebBrowser1(), &browser::WebBrowser::PdfSaved);
        viewer.WebBrowser1().SaveAsPdf(out.path() + "/help.pdf");
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, kLoadTimeout);
        QVERIFY(saved.first().at(1).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(viewer.StatusBar1->text().contains(QStringLiteral("сохранена в PDF")), kLoadTimeout);
        std::ifstream pdf(out.path() + "/help.pdf", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(pdf), {}};
        QVERIFY(bytes.starts_with("%PDF"));
        QVERIFY(bytes.find("/Font") != std::string::npos); // text, not pictures of it

        // Printing to a file gives the same kind of PDF, not pictures of the page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out.path() + "/printed.pdf"));
        static_cast<browser::WebEngineBrowser &>(viewer.WebBrowser1()).PrintTo(printer);
        // The existence check comes first because file_size throws for a missing file.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(out.path() + "/printed.pdf") &&
                                     std::filesystem::file_size(out.path() + "/printed.pdf") > 0,
                                 kLoadTimeout);
        // A file that has grown beyond zero bytes may still be in the middle of being written, so
        // a pause is left before the whole of it is read.
        QTest::qWait(500);
        std::ifstream printed(out.path() + "/printed.pdf", std::ios::binary);
        const std::string printedBytes{std::istreambuf_iterator<char>(printed), {}};
        QVERIFY(printedBytes.find("/Font") != std::string::npos);
    }

    void program_marksTheFoundWordsInTheDocumentOpenedFromTheResults()
    {
        test::TempLibrary lib;
        lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|Корень|", "1|0|htm|Налоги|a.htm"});
        // The index is written by hand: each word ends in the number of the one document line
        // above. The dictionary spells ЕЛКА with Е while the page has Ёлка, which the last search
        // depends on.
        lib.writeLines("index/Dict.txt", {"ЕЛКА=1", "НАЛОГ=1", "НАЛОГОВЫЙ=1"});
        lib.write("a.htm", "<html><head><meta charset=\"utf-8\"><title>Налоги</title></head><body>"
                           "<p>Налог и налоговый налог.</p><p>Ёлка.</p></body></html>");
        lib.write("index.html", "<title>Дом</title><p>налог</p>");
        ui::Program program(lib.path(), test::dialogs(), realBrowser());
        const ui::Windows &w = program.windows();
        program.showWindows();
        const auto searchAndOpen = [&](const QString &query, int type) {
            w.MainForm->Edit1->setText(query);
            w.MainForm->m_typeButtons->button(type)->setChecked(true);
            QTest::keyClick(w.MainForm->Edit1, Qt::Key_Return);
            QCOMPARE(w.RubForm->ListView1->model()->rowCount(), 1);
            // Clearing first makes the next selection a change even if row 0 was selected already,
            // so the document is opened each time.
            w.RubForm->ListView1->clearSelection();
            test::selectRow(w.RubForm->ListView1, 0);
        };
        // Joins the marked pieces with commas in page order, so one string shows both which words
        // were marked and how many; a page without marks gives an empty string.
        const QString marks = QStringLiteral("Array.from(document.querySelectorAll('mark.lexarium-hit'))"
                                             ".map(function (m) { return m.textContent; }).join(',')");
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Дом"), kLoadTimeout);
        QCOMPARE(runScript(w.NavigatorForm->WebBrowser1(), marks), QString()); // the home page: no marks

        searchAndOpen(QStringLiteral("налог"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Налоги"), kLoadTimeout);
        // Search type 0 takes whole words: of "Налог и налоговый налог" the first and last are
        // marked and налоговый is left alone.
        QTRY_COMPARE_WITH_TIMEOUT(runScript(w.NavigatorForm->WebBrowser1(), marks), QStringLiteral("Налог,налог"),
                                  kLoadTimeout);

        // Returning to the home page changes the title, so the wait for the document's title after
        // the next search cannot be met by the page from the search before.
        w.NavigatorForm->OpenLibraryPage("index.html");
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Дом"), kLoadTimeout);
        searchAndOpen(QStringLiteral("лог"), 1); // a fragment, wherever it stands
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Налоги"), kLoadTimeout);
        // Search type 1 finds the fragment in all three words, налоговый included, and marks just
        // those letters rather than the whole word.
        QTRY_COMPARE_WITH_TIMEOUT(runScript(w.NavigatorForm->WebBrowser1(), marks), QStringLiteral("лог,лог,лог"),
                                  kLoadTimeout);

        w.NavigatorForm->OpenLibraryPage("index.html");
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Дом"), kLoadTimeout);
        searchAndOpen(QStringLiteral("елка"), 0); // Е finds Ё
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Налоги"), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(runScript(w.NavigatorForm->WebBrowser1(), marks), QStringLiteral("Ёлка"),
                                  kLoadTimeout);
        // The file itself is as it was.
        std::ifstream file(lib.path() + "/a.htm");
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        // The marks belong to the page as loaded in the viewer; the reader's library on disk has
        // to stay unchanged.
        QVERIFY(bytes.find("mark") == std::string::npos);
    }

    // Fills a menu with a mix of the page's own actions and a leading separator. Back, Copy and
    // Select All have to remain in their order; the separator goes too, as nothing stands before
    // it.
    void contextMenu_keepsOnlyWhatWorksHere()
    {
        QWebEnginePage page;
        QMenu menu;
        QAction separator;
        separator.setSeparator(true);
        menu.addAction(&separator);
        for (const QWebEnginePage::WebAction action :
             {QWebEnginePage::Back, QWebEnginePage::SavePage, QWebEnginePage::ViewSource, QWebEnginePage::Copy,
              QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::InspectElement, QWebEnginePage::SelectAll})
            menu.addAction(page.action(action));
        browser::RemoveIdleEntries(menu, page);
        QCOMPARE(menu.actions(), (QList<QAction *>{page.action(QWebEnginePage::Back), page.action(QWebEnginePage::Copy),
                                                   page.action(QWebEnginePage::SelectAll)}));
    }

    // The Russian texts come from SpeakRussian, which main calls once for the application. One
    // check covers the buttons of Qt's dialogs, the other the actions of the web engine.
    void qtDialogsAndTheBrowserMenuSpeakRussian()
    {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QWebEnginePage page;
        QCOMPARE(page.action(QWebEnginePage::Back)->text(), QStringLiteral("Назад"));
    }

    void program_searchAndChooseARow_showsTheDocument()
    {
        ui::Program program(test::lawLibrary(), test::dialogs(), realBrowser());
        const ui::Windows &w = program.windows();
        program.showWindows();
        QApplication::setActiveWindow(w.MainForm);
        test::typeText(w.MainForm->Edit1, QStringLiteral("налог"));
        // Ctrl+P in the search field starts the search. The result list is filled by the time the
        // key event returns, so the row count is compared without waiting.
        QTest::keyClick(w.MainForm->Edit1, Qt::Key_P, Qt::ControlModifier);
        QTreeView *rows = w.RubForm->ListView1;
        QCOMPARE(rows->model()->rowCount(), 2);
        // The home page is awaited before a row is chosen, so its late arrival cannot replace the
        // document's title.
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Библиотека законов"), kLoadTimeout);
        test::selectRow(rows, 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), QStringLiteral("Закон о налогах"), kLoadTimeout);
        QVERIFY(test::dialogs().errors.empty());
    }

    // Books in the source folder are read in the viewer as the pages the builder made of them:
    // a word found in a book leads to its page, with the page's own title.
    void program_showsThePagesOfBooksItWasBuiltFrom_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("title");
        // The searched words are in lower case while the books may have them with a capital. The
        // title is that of the inner page holding the word, so for the CHM row it is "Глава 2" and
        // not the help file's own title.
        QTest::newRow("FB2, zipped") << QStringLiteral("kashtanka.fb2.zip") << QStringLiteral("собака")
                                     << QStringLiteral("Каштанка");
        QTest::newRow("EPUB") << QStringLiteral("war.epub") << QStringLiteral("безухов") << QStringLiteral("Эпилог");
        QTest::newRow("ZIM") << QStringLiteral("tax.zim") << QStringLiteral("пошлина") << QStringLiteral("Налог");
        QTest::newRow("CHM") << QStringLiteral("help.chm") << QStringLiteral("акциз") << QStringLiteral("Глава 2");
    }
    void program_showsThePagesOfBooksItWasBuiltFrom()
    {
        QFETCH(QString, book);
        QFETCH(QString, word);
        QFETCH(QString, title);
        test::TempLibrary source;
        if (book.endsWith(QStringLiteral(".zim"))) {
            // A site made into a ZIM by zimwriterfs (zim-tools), as Kiwix users make them.
            if (std::system("command -v zimwriterfs >/dev/null") != 0)
                QSKIP("zimwriterfs (zim-tools) is not installed");
            // The site is made in a folder of its own, apart from the source. If its pages lay in
            // the source they would be built as documents too, and пошлина would give a second row
            // where one is expected.
            test::TempLibrary site;
            site.write("index.html", "<html><head><meta charset=\"utf-8\"><title>Главная</title></head>"
                                     "<body><a href=\"nalog.html\">Налог</a></body></html>");
            site.write("nalog.html", "<html><head><meta charset=\"utf-8\"><title>Налог</title></head>"
                                     "<body>Налоговый кодекс и пошлина</body></html>");
            // Steps are chained with && so that a failed one makes the whole command fail, which
            // the comparison below turns into a test failure. The icon is drawn on the spot as the
            // first step, before zimwriterfs is given it.
            const std::string make = "cd '" + site.path() + "' && convert -size 48x48 xc:white i.png && " +
                                     "zimwriterfs -w index.html -I i.png -l rus -t Налоги -d проба -c Лексарий " +
                                     "-p Лексарий -j . '" + source.path() + "/tax.zim' >/dev/null 2>&1";
            QCOMPARE(std::system(make.c_str()), 0);
        } else if (book.endsWith(QStringLiteral(".chm"))) {
            // A help file compiled by chmcmd (fp-utils) from a project in code page 1251.
            if (std::system("command -v chmcmd >/dev/null") != 0)
                QSKIP("chmcmd (fp-utils) is not installed");
            test::TempLibrary project;
            // The project and its chapters are converted to code page 1251 and declare no
            // character set, so the builder has to get the Cyrillic text right without a hint in
            // the pages.
            project.write("help.hhp", test::cp("[OPTIONS]\r\nCompiled file=help.chm\r\nContents file=toc.hhc\r\n"
                                               "Default topic=ch1.htm\r\nTitle=Справка\r\n\r\n[FILES]\r\n"
                                               "ch1.htm\r\nch2.htm\r\n"));
            project.write("ch1.htm", test::cp("<html><head><title>Глава 1</title></head><body>Сбор</body></html>"));
            project.write("ch2.htm", test::cp("<html><head><title>Глава 2</title></head><body>Акциз</body></html>"));
            project.write("toc.hhc", "<HTML><BODY><UL></UL></BODY></HTML>");
            // The compiler puts help.chm into the project folder, under the name the project file
            // gives, and the copy is then the sole file to reach the source folder.
            QCOMPARE(std::system(("cd '" + project.path() + "' && chmcmd help.hhp >/dev/null 2>&1 && cp help.chm '" +
                                  source.path() + "/'")
                                     .c_str()),
                     0);
        } else {
            std::ifstream in(std::string(LEXARIUM_FIXTURES) + "/books/" + book.toStdString(), std::ios::binary);
            source.write("books/" + book.toStdString(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
        test::TempLibrary out;
        publish::BuildOptions options;
        options.source = source.path();
        options.library = out.path() + "/lib";
        // Checked before the program starts, so a book that could not be read fails here and not
        // later as an empty result list.
        QCOMPARE(publish::Publishing().build(options, {}).documents > 0, true);

        ui::Program program(options.library, test::dialogs(), realBrowser());
        const ui::Windows &w = program.windows();
        program.showWindows();
        QApplication::setActiveWindow(w.MainForm);
        test::typeText(w.MainForm->Edit1, word);
        QTest::keyClick(w.MainForm->Edit1, Qt::Key_P, Qt::ControlModifier);
        QTreeView *rows = w.RubForm->ListView1;
        // Exactly one row shows that the word led to the page that holds it and not also to the
        // book's other pages.
        QCOMPARE(rows->model()->rowCount(), 1);
        test::selectRow(rows, 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.NavigatorForm->windowTitle(), title, kLoadTimeout);
        QVERIFY(test::dialogs().errors.empty());
    }

    // A catalog entry into a place inside a book's page opens the page scrolled there.
    void viewer_opensABooksPageAtThePlaceItsContentsName()
    {
        test::TempLibrary source;
        std::ifstream in(std::string(LEXARIUM_FIXTURES) + "/books/war.epub", std::ios::binary);
        source.write("war.epub", std::string(std::istreambuf_iterator<char>(in), {}));
        test::TempLibrary out;
        publish::BuildOptions options;
        options.source = source.path();
        options.library = out.path() + "/lib";
        QVERIFY(publish::Publishing().build(options, {}).documents > 0);
        ui::TNavigatorForm viewer(data::LibraryFolder(options.library), realBrowser());
        viewer.resize(800, 600);
        viewer.show();
        viewer.FormCreate();
        // The path has the form used in the catalog: backslashes, and a folder named after the
        // book under docs holding its unpacked pages. The part after # names the place inside the
        // page.
        viewer.OpenLibraryPage("docs\\war.epub.pages\\OEBPS\\text\\ch2.xhtml#s2");
        QTRY_COMPARE_WITH_TIMEOUT(viewer.windowTitle(), QStringLiteral("Глава 2"), kLoadTimeout);
        // The address must have forward slashes and still end in #s2; had the fragment been
        // dropped or taken as part of the file name, the place in the page would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.ComboBoxEx1->currentText().endsWith(QStringLiteral("/ch2.xhtml#s2")),
                                 kLoadTimeout);
    }
};

// The main made here chooses the drawing method and the single renderer before the application
// object exists, and the tests above rely on both. The generated moc file is included after it
// because classes in this source file, rather than in a header, carry Q_OBJECT.
LEXARIUM_QTEST_MAIN(WebEngineTest)
#include "webengine_test.moc"
