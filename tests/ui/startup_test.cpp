/*
 * Builds the program's windows against fake browsers and a dialogs object that records instead of
 * asking, then checks what a start puts on the screen, into the widgets and into the list of
 * errors. Most tests open a library folder through ui::Program or ui::LibraryHost, or a viewer
 * alone, and then play the browser by reporting navigations, titles or drawn pages. In a whole
 * program the first browser made is the advert panel's and the second the viewer's; in a lone
 * viewer the first is its own. test::dialogs() is shared between tests, so its answers must be set
 * before the call that asks for them. The tests that grab screen pixels depend on when the event
 * loop runs.
 */
#include "ui_support.h"

#include "ui/dict.h"
#include "ui/first_show.h"
#include "ui/layout.h"
#include "ui/main_win.h"
#include "ui/navigator.h"
#include "ui/rub.h"
#include "ui/splash.h"
#include "ui/startup.h"

#include "ui/about.h"
#include "ui/library_host.h"
#include "ui/settings.h"
#include <QComboBox>
#include <QPushButton>
#include <QTreeView>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

using namespace lexarium;
using test::cp;
using test::qs;

// Qt Test finds the tests through the meta-object and runs the private slots in the order they are
// declared, so a new private slot is a new test without being registered elsewhere.
class StartupTest final : public QObject
{
    Q_OBJECT

private slots:
    // Between the map and the first paint the server fills a window itself; Qt alone would
    // leave it black there.
    void aWindowJustMapped_showsItsWindowColourBeforeItsFirstPaint()
    {
        // The native interface is null when Qt runs on another platform plugin, so the test is
        // skipped by the platform in use at run time, not by the one it was built for.
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("windows are filled so on X11 only");
        const QColor colour(10, 200, 30); // no screen shows it by chance
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
        window.setGeometry(100, 100, 200, 150);
        window.show(); // mapped; painted only once the event loop runs again
        // Window id 0 grabs from the screen itself, in screen coordinates. The window covers x 100
        // to 299 and y 100 to 249, so pixel (5, 5) of this grab is screen point (155, 155), well
        // inside it.
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, 150, 150, 10, 10).toImage();
        QCOMPARE(shown.pixelColor(5, 5), colour);
    }

    void aWindowJustMapped_showsItsOwnPictureBeforeItsFirstPaint()
    {
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("windows are pictured so on X11 only");
        const QColor colour(10, 200, 30);
        const QColor inner(200, 30, 160);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
        window.setGeometry(100, 100, 200, 150);
        auto *part = new QWidget(&window);
        QPalette partPalette = part->palette();
        partPalette.setColor(QPalette::Window, inner);
        part->setPalette(partPalette);
        // A plain child widget does not fill its background by default. Without this the parent's
        // colour would show through the part and both halves would look the same.
        part->setAutoFillBackground(true);
        part->setGeometry(100, 0, 100, 150);
        window.show(); // mapped; painted only once the event loop runs again
        // The grab has the window's own origin and size, so image coordinates are window
        // coordinates: x 50 is in the bare left half, x 150 in the part, which starts at 100.
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, 100, 100, 200, 150).toImage();
        QCOMPARE(shown.pixelColor(50, 75), colour);
        QCOMPARE(shown.pixelColor(150, 75), inner); // the part is there before any paint

        // Once painted, the window is filled with its colour again: a wider window shows no
        // second copy of the part in its new width before its next paint.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Screen point (250, 175) is window point (150, 75), the middle of the part.
        QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(0, 250, 175, 1, 1).toImage().pixelColor(0, 0), inner);
        window.resize(400, 150);
        // Grabbed before the event loop runs again, so the new width is not yet painted. Pixel
        // (150, 75) is window point (350, 75). Were the 200 pixel wide picture repeated, that
        // point would be 350 - 200 = 150 in the second copy, inside the part.
        const QImage wider = QGuiApplication::primaryScreen()->grabWindow(0, 300, 100, 200, 150).toImage();
        QCOMPARE(wider.pixelColor(150, 75), colour); // where a tile of the picture would show the part
    }

    void windowsJustShown_areOnTheScreenAsTheyThenPaintThemselves()
    {
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("windows are pictured so on X11 only");
        test::FakeBrowsers browsers;
        // Locals are destroyed in reverse order, so the list of browsers declared above outlives
        // the program that was given its factory.
        ui::Program program(test::lawLibrary(), test::dialogs(), browsers.factory());
        program.showWindows(); // mapped, each with its picture; painted only once the event loop runs again
        const ui::Windows &w = program.windows();
        const std::vector<QWidget *> windows{w.MainForm, w.DictForm, w.RubForm, w.NavigatorForm};
        // geometry() of a top-level window leaves out the frame, so title bars do not enter the
        // comparison. The 32-bit format lets the scan lines of both shots be read as QRgb below.
        const auto shot = [](const QWidget *window) {
            const QRect area = window->geometry();
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // All first shots are taken before the first wait: waiting for one window runs the event
        // loop, which would let the others paint too.
        std::vector<QImage> first;
        for (const QWidget *window : windows)
            first.push_back(shot(window));
        for (QWidget *window : windows)
            QVERIFY(QTest::qWaitForWindowExposed(window));
        // An exposed window may be painted, but its paint need not have reached the screen yet, so
        // the event loop runs a little longer before the second shots.
        QTest::qWait(100);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const QImage painted = shot(windows[i]);
            // The loops below index both images by the size of the painted one, so the sizes must
            // agree first.
            QCOMPARE(first[i].size(), painted.size());
            // Two blank shots would match each other perfectly; more than 20 colours shows that
            // the first one already holds the window's contents.
            QVERIFY2(test::colours(first[i]) > 20, windows[i]->objectName().toUtf8().constData());
            // Differing pixels are counted one by one, and the check after the loops allows fewer
            // than one in fifty without a division. An area of 240 by 150 has 36,000 pixels, so
            // 719 may differ (719 * 50 = 35,950) and 720 may not.
            qsizetype differing = 0;
            for (int y = 0; y < painted.height(); ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(first[i].constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
                for (int x = 0; x < painted.width(); ++x)
                    differing += a[x] != b[x];
            }
            // A text cursor and a focus frame may differ; the window's picture is the window.
            QVERIFY2(differing * 50 < qsizetype{painted.width()} * painted.height(),
                     windows[i]->objectName().toUtf8().constData());
        }
    }

    // The windows of a start wait off the screen, laid out and painted, until the pages of
    // their web views are drawn; then they go up together.
    void windowsShownWhole_goOnTheScreenOnceTheirPagesAreDrawn()
    {
        test::FakeBrowsers browsers;
        ui::Program program(test::lawLibrary(), test::dialogs(), browsers.factory());
        QCOMPARE(browsers.made.size(), std::size_t{2}); // the notice panel and the viewer
        // Marked before the windows are shown, so that both pages count as undrawn when the
        // waiting begins.
        for (test::FakeBrowser *browser : browsers.made)
            browser->drawPending = true;
        // The spy is connected before the windows are shown, so a signal sent early would be
        // counted as well.
        QSignalSpy onScreen(&program.events(), &ui::WindowEvents::windowsOnScreen);
        program.showWindows(true);
        const ui::Windows &w = program.windows();
        const std::vector<QWidget *> windows{w.DictForm, w.RubForm, w.NavigatorForm, w.MainForm};
        // windowHandle() is null until the native window has been created, hence the first test.
        // Exposed means on the screen, which isVisible() does not tell.
        const auto exposed = [](const QWidget *window) {
            return window->windowHandle() && window->windowHandle()->isExposed();
        };
        // One page of two is not enough. After 100 ms the windows count as visible for Qt, since
        // they have been shown, yet none is exposed and no signal has been sent.
        browsers.made[0]->reportDrawn();
        QTest::qWait(100);
        for (QWidget *window : windows) {
            QVERIFY(window->isVisible());
            QVERIFY2(!exposed(window), window->objectName().toUtf8().constData());
        }
        QVERIFY(onScreen.isEmpty());
        browsers.made[1]->reportDrawn();
        for (QWidget *window : windows)
            QVERIFY(QTest::qWaitForWindowExposed(window));
        // One signal stands for the whole set, not one for each window. It may come after the last
        // exposure, so the count is retried.
        QTRY_COMPARE(onScreen.count(), 1);
    }

    // A page that is never drawn (a renderer that does not start) holds the windows back for a
    // while, not for ever.
    void aPageNeverDrawn_holdsTheWindowsBackForAWhileOnly()
    {
        test::FakeBrowsers browsers;
        ui::Program program(test::lawLibrary(), test::dialogs(), browsers.factory());
        for (test::FakeBrowser *browser : browsers.made)
            browser->drawPending = true;
        QSignalSpy onScreen(&program.events(), &ui::WindowEvents::windowsOnScreen);
        program.showWindows(true);
        // No page is reported drawn here, so only the end of the program's own wait can release
        // the windows. The bound of four times that wait leaves room for a slow machine; the retry
        // ends as soon as the signal comes.
        QTRY_COMPARE_WITH_TIMEOUT(onScreen.count(), 1, 4 * ui::FirstShow::kLongestWait);
        QVERIFY(QTest::qWaitForWindowExposed(program.windows().MainForm));
    }

    // Qt Test calls a slot of this name before each test instead of running it as one. Errors,
    // offers and remembered libraries left by one test would otherwise change the outcome of the
    // next.
    void init()
    {
        test::dialogs().clear();
        test::forgetSettings();
    }

    void windows_areMadeInOrderAtTheirPlaces()
    {
        test::FakeBrowsers browsers;
        ui::Program program(test::lawLibrary(), test::dialogs(), browsers.factory());
        const ui::Windows &w = program.windows();
        QVERIFY(test::dialogs().errors.empty());
        // None is mapped before all are made and filled.
        QVERIFY(!w.MainForm->isVisible() && !w.DictForm->isVisible() && !w.NavigatorForm->isVisible() &&
                !w.RubForm->isVisible());
        program.showWindows();

        const ui::ScreenMetrics screen = ui::ScreenMetrics::primary();
        // The main window takes the full screen width, the others share the work area below it.
        // The dictionary starts at 147 and is 150 high, so the rubricator starts at 297. In a work
        // area of 1920 by 1040 the rubricator is 240 by 743 and the navigator 1680 by 893.
        QCOMPARE(w.MainForm->frameGeometry(), QRect(0, 0, screen.fullWidth, 147));
        QCOMPARE(w.DictForm->frameGeometry(), QRect(0, 147, 240, 150));
        QCOMPARE(w.RubForm->frameGeometry(), QRect(0, 297, 240, screen.workArea.height() - 297));
        QCOMPARE(w.NavigatorForm->frameGeometry(),
                 QRect(240, 147, screen.workArea.width() - 240, screen.workArea.height() - 147));

        // The leading space belongs to each of these titles.
        QCOMPARE(w.MainForm->windowTitle(), QStringLiteral(" Лексарий"));
        QCOMPARE(w.DictForm->windowTitle(), QStringLiteral(" Указатель"));
        QCOMPARE(w.RubForm->windowTitle(), QStringLiteral(" Рубрикатор"));
        QCOMPARE(w.NavigatorForm->windowTitle(), QStringLiteral(" Навигатор")); // until a page has a title
        QVERIFY(w.MainForm->isVisible() && w.DictForm->isVisible() && w.NavigatorForm->isVisible() &&
                w.RubForm->isVisible());
        QVERIFY(!w.AboutBox->isVisible());

        // The main window's advert browser is made first, the viewer's second.
        QCOMPARE(browsers.made.size(), std::size_t(2));
        // canonical() resolves links and dot parts. The addresses are compared as text, so a
        // folder reached through a link would differ from the resolved path the program uses.
        const std::string folder = std::filesystem::canonical(test::lawLibrary()).string() + "/";
        QCOMPARE(qs(browsers.made[0]->navigations.at(0)),
                 QString::fromStdString("file://" + folder + "Reclama/r1.htm"));
        QCOMPARE(qs(browsers.made[1]->navigations.at(0)), QString::fromStdString("file://" + folder + "index.html"));
        QCOMPARE(w.NavigatorForm->StatusBar1->text(), QString::fromStdString(folder + "index.html"));
        QCOMPARE(w.MainForm->ReclamaList().size(), std::size_t(2));
        QCOMPARE(w.DictForm->ListBox1->model()->rowCount(), 9);
        // A window that the platform has not made active has no focused child, so the second test
        // accepts the edit that will get the focus once the window is active.
        QVERIFY(w.MainForm->Edit1->hasFocus() || w.MainForm->focusWidget() == w.MainForm->Edit1);
    }

    void splash_isTheDiscLessItsCentreHole()
    {
        // The picture is 447 pixels square, so its centre is (223, 223). Point (190, 223) is only
        // 33 pixels left of it and already on the disc, while (3, 3) is about 311 away, beyond the
        // radius of some 223.
        const QRegion disc = ui::TForm1::DiscRegion();
        QVERIFY(disc.contains(QPoint(223, 10)));
        QVERIFY(disc.contains(QPoint(190, 223)));
        QVERIFY(!disc.contains(QPoint(223, 223))); // the hole
        QVERIFY(!disc.contains(QPoint(3, 3)));     // a corner
        QVERIFY(!disc.contains(QPoint(443, 443)));
        ui::TForm1 splash;
        QCOMPARE(splash.size(), QSize(447, 447));
        QCOMPARE(splash.mask(), disc);
    }

    void aboutAndSplash_showTheirPictures()
    {
        // Many colours, not one flat grey: the pictures are there.
        ui::TAboutBox about(nullptr);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(test::colours(about.grab().toImage()) > 100);
        // The label is found by its object name, so renaming it in the about box leaves this
        // pointer null.
        auto *version = about.findChild<QLabel *>(QStringLiteral("Version"));
        QVERIFY(version->text().endsWith(QStringLiteral("1.0.0.0")));
        QVERIFY(about.rect().contains(version->geometry())); // whole, not cut
        ui::TForm1 splash;
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QVERIFY(test::colours(splash.grab().toImage()) > 100);
    }

    void libraries_openInPlaceOfEachOtherAndAreRemembered()
    {
        test::dialogs().clear();
        test::FakeBrowsers browsers;
        ui::LibraryHost host(test::dialogs(), browsers.factory());
        QVERIFY(host.start(QString::fromStdString(test::lawLibrary()), QString()));
        QCOMPARE(host.program()->windows().DictForm->ListBox1->model()->rowCount(), 9);
        QVERIFY(test::dialogs().offers.empty());

        test::TempLibrary other;
        // The new library needs all three files: a missing word list or advert list adds an error
        // of its own, and the check for no errors below would fail.
        other.writeLines("index/Rub.txt", {"0|0|ai_Folder|Другая|", "1|0|htm|Один|a.htm"});
        other.writeLines("index/Dict.txt", {"ОДИН=1"});
        other.writeLines("Reclama/Reclama.txt", {"r.htm", "r.htm"});
        const QString otherFolder = QString::fromStdString(other.path());
        // The answer the folder chooser will give; it must be in place before the action is
        // triggered.
        test::dialogs().chosenFolders = {otherFolder};
        host.program()->windows().MainForm->OpenLibrary->trigger(); // "Файл", "Открыть библиотеку…"
        // The new library need not be open when trigger() returns, so the check is retried. The
        // program is fetched from the host at each try, not kept from before the change.
        QTRY_COMPARE(QString::fromStdString(host.program()->session().folder().path()), otherFolder + QLatin1Char('/'));
        QCOMPARE(host.program()->windows().DictForm->ListBox1->model()->rowCount(), 1);
        QVERIFY(test::dialogs().errors.empty());
        // The newest library comes first. Folders are remembered without the closing slash that
        // the session's path has. value() gives an empty string for a list that is too short, so
        // the comparison fails instead of reading out of range.
        const QStringList recent = ui::ReaderSettings().recentLibraries();
        QCOMPARE(recent.value(0), otherFolder);
        QCOMPARE(recent.value(1), QDir(QString::fromStdString(test::lawLibrary())).absolutePath());

        // Started without an argument away from any library: the last one opens.
        ui::LibraryHost again(test::dialogs(), browsers.factory());
        QVERIFY(again.start(QString(), QStringLiteral("/")));
        QCOMPARE(QString::fromStdString(again.program()->session().folder().path()), otherFolder + QLatin1Char('/'));
    }

    void indexRewrittenOnDisk_theLibraryOpensAgainWithAMessage()
    {
        test::dialogs().clear();
        test::FakeBrowsers browsers;
        test::TempLibrary lib;
        lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|Корень|", "1|0|htm|Один|a.htm"});
        lib.writeLines("index/Dict.txt", {"ДВА=1", "ОДИН=1"});
        lib.writeLines("Reclama/Reclama.txt", {"r.htm", "r.htm"});
        ui::LibraryHost host(test::dialogs(), browsers.factory());
        QVERIFY(host.start(QString::fromStdString(lib.path()), QString()));
        QCOMPARE(host.program()->windows().DictForm->ListBox1->model()->rowCount(), 2);
        // Another program writes a new index over the old one, in place, as cp does.
        const std::string index = lib.path() + "/index/Dict.txt";
        // The shell's > empties and refills the same file, unlike a rename, which would put
        // another file in its place. The doubled backslashes leave \r\n for printf to expand, and
        // iconv turns the text into code page 1251. The result is 0 only if iconv, the last
        // command of the pipe, succeeds.
        QCOMPARE(
            std::system(("printf 'ОДИН=1\\r\\nТРИ=1\\r\\nЧЕТЫРЕ=1\\r\\n' | iconv -f utf-8 -t cp1251 > '" + index + "'")
                            .c_str()),
            0);
        // The change is noticed while the event loop runs, so the message is waited for. The word
        // list then grows from two rows to three.
        QTRY_COMPARE(test::dialogs().messages.size(), std::size_t{1});
        QCOMPARE(test::dialogs().messages[0],
                 std::string("Файлы библиотеки изменились на диске. Библиотека открыта заново."));
        QTRY_COMPARE(host.program()->windows().DictForm->ListBox1->model()->rowCount(), 3);
        QVERIFY(test::dialogs().errors.empty());
    }

    void folderWithoutALibrary_givesOneRussianBoxAndTheChooser()
    {
        test::dialogs().clear();
        test::FakeBrowsers browsers;
        test::TempLibrary empty;
        ui::LibraryHost host(test::dialogs(), browsers.factory());
        // No chosen folder is set, so the chooser gives none and the start ends in false with no
        // program made.
        QVERIFY(!host.start(QString::fromStdString(empty.path()), QString()));
        QCOMPARE(test::dialogs().offers.size(), std::size_t(1));
        QVERIFY(test::dialogs().offers[0].contains(QStringLiteral("нет библиотеки")));
        QVERIFY(test::dialogs().errors.empty()); // no error boxes of a half-opened library
        QVERIFY(!host.program());

        test::dialogs().clear();
        QVERIFY(!host.start(QStringLiteral("/no/such/folder"), QString()));
        QVERIFY(test::dialogs().offers.at(0).contains(QStringLiteral("не найдена")));

        test::dialogs().clear();
        test::dialogs().chosenFolders = {QString::fromStdString(test::lawLibrary())};
        // The same host starts again after two failures: a failed start leaves it usable. The
        // folder given is still empty, so the nine words can only come from the library picked in
        // the chooser.
        QVERIFY(host.start(QString::fromStdString(empty.path()), QString()));
        QCOMPARE(host.program()->windows().DictForm->ListBox1->model()->rowCount(), 9);
    }

    void failingCreationHandlers_showTheErrorAndTheWindowsStillCome()
    {
        test::TempLibrary lib;
        // The third line has x where a number is expected, and the word list and advert list are
        // not written at all, so three separate steps of the start fail.
        lib.write("index/Rub.txt", "0|0|ai_Folder|Root|\r\n1|0|htm|Doc|d.htm\r\nx|0|htm|Bad|b.htm\r\n");
        test::FakeBrowsers browsers;
        ui::Program program(lib.path(), test::dialogs(), browsers.factory());
        const ui::Windows &w = program.windows();
        // The order of the errors is the order of the work: adverts, then words, then the catalog.
        // A failure in one step does not keep the later ones from running.
        QCOMPARE(test::dialogs().errors,
                 (std::vector<std::string>{"Cannot open file " + lib.path() + "/Reclama/Reclama.txt.",
                                           "Cannot open file " + lib.path() + "/index/Dict.txt.",
                                           "'x' is not a valid integer value."}));
        program.showWindows();
        QVERIFY(w.DictForm->isVisible() && w.RubForm->isVisible() && w.NavigatorForm->isVisible());
        QCOMPARE(w.DictForm->frameGeometry().topLeft(), QPoint(0, 147));
        QCOMPARE(w.DictForm->ListBox1->model()->rowCount(), 0);
        QCOMPARE(w.RubForm->TreeView1->model()->rowCount(), 0); // not built after a bad line
        QVERIFY(browsers.made[0]->navigations.empty());         // the advert panel stays blank
    }

    void aLibraryReadWhileTheSplashIsPainted_opensAsOneReadAfterwards()
    {
        test::TempLibrary lib;
        lib.write("index/Rub.txt", "0|0|ai_Folder|Root|\r\n1|0|htm|Doc|d.htm\r\nx|0|htm|Bad|b.htm\r\n");
        test::TempLibrary other;
        other.writeLines("index/Rub.txt", {"0|0|ai_Folder|Другая|", "1|0|htm|Один|a.htm"});
        other.writeLines("index/Dict.txt", {"ОДИН=1"});
        other.writeLines("Reclama/Reclama.txt", {"r.htm", "r.htm"});
        test::FakeBrowsers browsers;
        const QString folder = QString::fromStdString(lib.path());

        // Read ahead and opened: the catalog's error comes where it would, after the others.
        test::dialogs().clear();
        ui::LibraryHost host(test::dialogs(), browsers.factory());
        // Reading ahead already meets the bad catalog line, but its error is held back until
        // start(). The list below equals that of a start without reading ahead, so the error is
        // neither lost, doubled nor moved to the front.
        host.prepare(folder, QString());
        QVERIFY(host.start(folder, QString()));
        QCOMPARE(test::dialogs().errors,
                 (std::vector<std::string>{"Cannot open file " + lib.path() + "/Reclama/Reclama.txt.",
                                           "Cannot open file " + lib.path() + "/index/Dict.txt.",
                                           "'x' is not a valid integer value."}));

        // Read ahead, then another folder opened (the first was left for another): that one's
        // catalog is shown, not the one read ahead.
        test::dialogs().clear();
        ui::LibraryHost second(test::dialogs(), browsers.factory());
        second.prepare(folder, QString());
        QVERIFY(second.start(QString::fromStdString(other.path()), QString()));
        QVERIFY(test::dialogs().errors.empty());
        QAbstractItemModel *tree = second.program()->windows().RubForm->TreeView1->model();
        QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("Другая"));

        // A folder without a library is not read ahead; the user is asked as before.
        test::TempLibrary empty;
        test::dialogs().clear();
        test::dialogs().chosenFolders = {QString::fromStdString(other.path())};
        ui::LibraryHost third(test::dialogs(), browsers.factory());
        third.prepare(QString::fromStdString(empty.path()), QString());
        QVERIFY(third.start(QString::fromStdString(empty.path()), QString()));
        // A start on such a folder makes one offer by itself, so a total of one means that
        // prepare() added none.
        QCOMPARE(test::dialogs().offers.size(), std::size_t(1));
        QCOMPARE(third.program()->windows().RubForm->TreeView1->model()->index(0, 0).data().toString(),
                 QStringLiteral("Другая"));
    }

    void emptyAdvertList_raisesTheListError()
    {
        test::TempLibrary lib;
        lib.write("Reclama/Reclama.txt", "");
        test::FakeBrowsers browsers;
        ui::Program program(lib.path(), test::dialogs(), browsers.factory());
        // The first error is checked alone because the index files are missing too and may add
        // errors after it. The advert file exists but has no lines, so there is no entry 0 to
        // show.
        QCOMPARE(test::dialogs().errors.front(), std::string("List index out of bounds (0)"));
    }

    void advertLineBeyondTheLimit_isRefusedByItsNumber()
    {
        test::dialogs().clear();
        test::TempLibrary lib;
        lib.write("Reclama/Reclama.txt", "r.htm\r\n" + std::string(32 << 20, 'R') + "\r\nr.htm\r\n");
        test::FakeBrowsers browsers;
        ui::Program program(lib.path(), test::dialogs(), browsers.factory());
        QVERIFY(!test::dialogs().errors.empty());
        QCOMPARE(test::dialogs().errors.front(), std::string("Line 2 is longer than 1 MB."));
        // Skipping just the long line would leave two adverts; fewer than two means that reading
        // stopped there.
        QVERIFY(program.windows().MainForm->ReclamaList().size() < 2);
    }

    void errorInAGuardedHandler_isShownAndTheProgramGoesOn()
    {
        QPushButton button;
        // Guarded wraps the handler so that an error thrown in it becomes a box and does not reach
        // Qt. The text shown gains a closing full stop. The second click shows that the connection
        // still works after the first error.
        connect(&button, &QPushButton::clicked,
                ui::Guarded(test::dialogs(), [] { throw data::Error("Broken handler"); }));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(test::dialogs().errors, (std::vector<std::string>{"Broken handler."}));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(test::dialogs().errors.size(), std::size_t(2));
    }

    void errorThatEscapesItsHandler_isOnlyLoggedAndTheProgramGoesOn()
    {
        QPushButton button;
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            throw data::Error("Broken handler");
        });
        // Each call expects a single message and must come before the click that causes it; a
        // message that does not arrive fails the test. The logged text has no added full stop,
        // unlike the one in a box.
        QTest::ignoreMessage(QtCriticalMsg, "lexarium: an error escaped its handler: Broken handler");
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(test::dialogs().errors.empty());
        QTest::ignoreMessage(QtCriticalMsg, "lexarium: an error escaped its handler: Broken handler");
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
    }

    void viewerHistory_foldsLatinCaseOnlyAndKeepsOrder()
    {
        test::FakeBrowsers browsers;
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), browsers.factory());
        // The viewer stands alone here, without a main window, so the first browser made is its
        // own.
        test::FakeBrowser &browser = *browsers.made[0];
        QComboBox *box = viewer.ComboBoxEx1;
        browser.reportNavigation("file:///lib/Docs/A.htm");
        browser.reportNavigation("file:///lib/docs/frames.htm");
        browser.reportNavigation("file:///lib/docs/left.htm"); // frames enter the history too
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentIndex(), 2);

        // This differs from the first address only in the case of Latin letters, so no entry is
        // added and the first one is selected again.
        browser.reportNavigation("FILE:///LIB/DOCS/a.HTM");
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->itemText(0), QStringLiteral("file:///lib/Docs/A.htm")); // the first visit's case stays
        QCOMPARE(box->currentText(), QStringLiteral("file:///lib/Docs/A.htm"));

        browser.reportNavigation(cp("file:///lib/Документ.htm"));
        browser.reportNavigation(cp("file:///lib/документ.htm")); // Cyrillic case counts
        QCOMPARE(box->count(), 5);
        QVERIFY(ui::TNavigatorForm::HistoryEqual("abc-Z", "ABC-z"));
        QVERIFY(!ui::TNavigatorForm::HistoryEqual(cp("Я"), cp("я")));
        // The lengths must agree as well: a trailing space makes another address.
        QVERIFY(!ui::TNavigatorForm::HistoryEqual("a", "a "));

        // A choice from the list opens it; a typed address with Enter opens nothing.
        browser.navigations.clear();
        // Emitted by hand as for a user's choice. The list was cleared just before, so the
        // comparison sees this navigation alone.
        emit box->activated(1);
        QCOMPARE(browser.navigations, (std::vector<std::string>{"file:///lib/docs/frames.htm"}));
        box->lineEdit()->setText(QStringLiteral("file:///elsewhere.htm"));
        // By default an editable combo box adds the typed text to its list on Enter, so the count
        // is checked along with the navigations.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(browser.navigations.size(), std::size_t(1));
        QCOMPARE(box->count(), 5);
    }

    void viewerButtons_followTheBrowsersReports()
    {
        test::FakeBrowsers browsers;
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), browsers.factory());
        test::FakeBrowser &browser = *browsers.made[0];
        QVERIFY(viewer.BackCtrl->isEnabled() && viewer.FrwrdCtrl->isEnabled() && viewer.StopCtrl->isEnabled());
        // Code 2 sets the Back button and code 1 the Forward button. Code -1 makes the viewer ask
        // the browser whether it is busy and set Stop from the answer. Until the first report all
        // three are enabled.
        browser.reportCommandState(2, false);
        browser.reportCommandState(1, false);
        browser.busy = true;
        browser.reportCommandState(-1, false);
        QVERIFY(!viewer.BackCtrl->isEnabled() && !viewer.FrwrdCtrl->isEnabled());
        QVERIFY(viewer.StopCtrl->isEnabled()); // Busy decides, not the reported flag
        browser.busy = false;
        browser.reportCommandState(-1, true);
        QVERIFY(!viewer.StopCtrl->isEnabled());
        browser.reportCommandState(2, true);
        browser.reportCommandState(7, false); // any other code changes nothing
        QVERIFY(viewer.BackCtrl->isEnabled() && !viewer.FrwrdCtrl->isEnabled());

        browser.reportTitle(cp("Закон о суде"));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Закон о суде"));
        browser.reportStatus(cp("Готово"));
        QCOMPARE(viewer.StatusBar1->text(), QStringLiteral("Готово"));

        viewer.show();
        for (QToolButton *button : {viewer.BackCtrl, viewer.ToolButton5, viewer.ToolButton1})
            QTest::mouseClick(button, Qt::LeftButton);
        // The recorded order shows which button does what: BackCtrl goes back, ToolButton5
        // refreshes and ToolButton1 prints. The reports above caused no calls of their own.
        QCOMPARE(browser.calls, (std::vector<std::string>{"back", "refresh", "print 6 0"}));
        QVERIFY(test::dialogs().errors.empty()); // printing drops its errors
        QTest::mouseClick(viewer.ToolButton6, Qt::LeftButton);
        QVERIFY(qs(browser.navigations.back()).endsWith(QStringLiteral("/law/index.html")));
    }

    void viewerHistoryBox_followsTheWidthOfItsBar()
    {
        test::FakeBrowsers browsers;
        ui::TNavigatorForm viewer(data::LibraryFolder(test::lawLibrary()), browsers.factory());
        viewer.resize(500, 400);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        const int narrow = viewer.ComboBoxEx1->width();
        viewer.resize(900, 400);
        // The window grows by 400 pixels and the box must take more than 300 of them. The layout
        // follows through events, so the width is retried. At the end less than 40 pixels of the
        // bar may be left beside the box.
        QTRY_VERIFY(viewer.ComboBoxEx1->width() > narrow + 300);
        QVERIFY(viewer.ComboBoxEx1->width() > viewer.ToolBar1->width() - 40);
    }
};

// The class is defined in a .cpp file, so the output of moc is included after it; without that its
// meta-object would be missing when the test is linked.
LEXARIUM_QTEST_MAIN(StartupTest)
#include "startup_test.moc"
