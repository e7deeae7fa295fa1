/*
 * Checks the conveniences around reading, with windows framed by a real window manager and, where
 * it matters, keys sent through the X server. A test slot begins on a fresh program with forgotten
 * settings; a restart within a slot saves the arrangement and builds a new program on the law
 * library without forgetting anything, which is how remembered state is proved. The fake viewer
 * works both ways: tests read the calls, pages and zoom it recorded, and make it report pages,
 * titles, wheel steps and search requests to which the windows must respond. Since frames, focus
 * and real keys arrive from other processes, such checks wait for the state instead of reading it
 * once.
 */
#include "ui_support.h"

#include "ui/arrangement.h"
#include "ui/bookmarks.h"
#include "ui/dict.h"
#include "ui/find_bar.h"
#include "ui/library_host.h"
#include "ui/main_win.h"
#include "ui/navigator.h"
#include "ui/result_details.h"
#include "ui/result_rows.h"
#include "ui/rub.h"
#include "ui/settings.h"
#include "ui/splash.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using namespace lexarium;
using test::colours;
using test::qs;

namespace {

// Keys as the X server sends them, to the window that has the focus.
void pressOnTheDisplay(const QString &keys)
{
    // Waits for the tool to end and expects exit code 0, so a missing xdotool fails the test too.
    // A failed QCOMPARE leaves only this helper; the calling test runs on, already marked as
    // failed.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

} // namespace

// The comforts of a reader's program, in the windows under a window manager (openbox): keys from
// every window, arrangements, bookmarks, history, the catalog that follows the page.
class ReaderTest final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_program, so that the browsers outlive the program that uses them also when
    // the members are destroyed without cleanup.
    std::unique_ptr<test::FakeBrowsers> m_browsers;
    std::unique_ptr<ui::Program> m_program;
    const ui::Windows &w() const { return m_program->windows(); }
    // The browser made last. It belongs to the running program as long as the test builds nothing
    // else from the same factory.
    test::FakeBrowser &viewer() const { return *m_browsers->made.back(); }
    // The canonical path has its symbolic links resolved, so an address built here can be compared
    // as text with those the program hands to the viewer. The relative part is added unchanged,
    // which lets tests pass another letter case or a fragment such as "#part2".
    std::string lawUrl(const std::string &relative) const
    {
        return "file://" + std::filesystem::canonical(test::lawLibrary()).string() + "/" + relative;
    }

    // The old program has to go before the new FakeBrowsers replace the old ones, or it would
    // outlive the browsers it holds. The window pointers of the old program are gone after this,
    // so tests must ask w() again.
    void start(const std::string &library = test::lawLibrary())
    {
        m_program.reset();
        m_browsers = std::make_unique<test::FakeBrowsers>();
        m_program = std::make_unique<ui::Program>(library, test::dialogs(), m_browsers->factory());
        m_program->showWindows();
        QVERIFY(QTest::qWaitForWindowExposed(w().MainForm));
    }
    // Quits as the reader does and starts again on the same library.
    void restart()
    {
        // start destroys the program without the steps of an orderly quit, so the arrangement is
        // saved explicitly first. The settings are not forgotten here, only in init.
        m_program->saveArrangement();
        start();
    }
    // The focus is set only after the window manager has made the window active. Keys that come
    // through the X server go to the active window, so setting it earlier could send them
    // elsewhere.
    void activate(QWidget *window, QWidget *focus)
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        focus->setFocus();
    }
    // Puts the whole query in at once and starts it with Enter, using whatever scope and type are
    // chosen at the time.
    void search(const QString &text)
    {
        w().MainForm->Edit1->setText(text);
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_Return);
    }

private slots:
    void init()
    {
        // The settings have to be forgotten before start, as the program takes its zoom,
        // arrangement and search choices from them while it starts.
        test::dialogs().clear();
        test::forgetSettings();
        start();
    }
    void cleanup()
    {
        m_program.reset();
        m_browsers.reset();
    }

    // Four starting places times seven keys give 28 rows. The effect column says how to check a
    // row: "zoom ..." is compared with the viewer's zoom, "find" with the find bar, and the rest
    // with the one call the viewer recorded.
    void viewerKeys_workFromEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("effect");
        const std::pair<const char *, QString> windows[] = {{"result list", QStringLiteral("results")},
                                                            {"index window", QStringLiteral("index")},
                                                            {"edit box", QStringLiteral("edit")},
                                                            {"catalog tree", QStringLiteral("tree")}};
        for (const auto &[name, window] : windows) {
            QTest::addRow("Alt+Left from the %s", name)
                << window << int(Qt::Key_Left) << int(Qt::AltModifier) << QStringLiteral("back");
            QTest::addRow("Alt+Right from the %s", name)
                << window << int(Qt::Key_Right) << int(Qt::AltModifier) << QStringLiteral("forward");
            QTest::addRow("F3 from the %s", name)
                << window << int(Qt::Key_F3) << int(Qt::NoModifier) << QStringLiteral("highlight next");
            QTest::addRow("Shift+F3 from the %s", name)
                << window << int(Qt::Key_F3) << int(Qt::ShiftModifier) << QStringLiteral("highlight back");
            QTest::addRow("Ctrl+F from the %s", name)
                << window << int(Qt::Key_F) << int(Qt::ControlModifier) << QStringLiteral("find");
            QTest::addRow("Ctrl+= from the %s", name)
                << window << int(Qt::Key_Equal) << int(Qt::ControlModifier) << QStringLiteral("zoom 1.1");
            QTest::addRow("Ctrl+- from the %s", name)
                << window << int(Qt::Key_Minus) << int(Qt::ControlModifier) << QStringLiteral("zoom 0.9");
        }
    }

    void viewerKeys_workFromEveryWindow()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, effect);
        // A page is opened first, so the viewer has something for its keys to act on, and the
        // focus is then moved to the place under test.
        search(QStringLiteral("налог"));
        test::selectRow(w().RubForm->ListView1, 0); // opens the first result; the focus stays in the list
        // The casts are needed because the branches of a conditional expression must have a common
        // type, and the compiler does not look for a shared base class among different widget
        // pointers.
        QWidget *focus = window == QLatin1String("results") ? static_cast<QWidget *>(w().RubForm->ListView1)
                         : window == QLatin1String("index") ? static_cast<QWidget *>(w().DictForm->ListBox1)
                         : window == QLatin1String("edit")  ? static_cast<QWidget *>(w().MainForm->Edit1)
                                                            : static_cast<QWidget *>(w().RubForm->TreeView1);
        activate(focus->window(), focus);
        if (window == QLatin1String("results"))
            w().RubForm->RubSP->setCurrentIndex(w().RubForm->resultsPageIndex());
        // Drops the calls made while the page was opened, since the last branch below expects the
        // key to cause exactly one.
        viewer().calls.clear();
        QTest::keyClick(focus, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
        // The settings were forgotten, so the zoom begins at 1.0, and one step of 0.1 gives "zoom
        // 1.1" or "zoom 0.9".
        if (effect.startsWith(QLatin1String("zoom")))
            QCOMPARE(QStringLiteral("zoom %1").arg(viewer().zoom), effect);
        else if (effect == QLatin1String("find"))
            QVERIFY(w().NavigatorForm->findBar().isVisible());
        else
            QCOMPARE(viewer().calls, std::vector<std::string>{effect.toStdString()});
    }

    void viewerKey_showsAHiddenViewer()
    {
        // The viewer is hidden through its menu action, so the check mark is off as well. A viewer
        // key pressed in the main window must bring back both the window and the mark.
        QAction *viewing = w().MainForm->Viewing;
        viewing->trigger();
        QVERIFY(!w().NavigatorForm->isVisible());
        QVERIFY(!viewing->isChecked());
        activate(w().MainForm, w().MainForm->Edit1);
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w().NavigatorForm->isVisible());
        QVERIFY(viewing->isChecked());
    }

    // Ctrl++ is Ctrl+Shift+= on the keyboard: the real keys, through the X server.
    void ctrlPlus_onTheKeyboard_zoomsIn()
    {
        activate(w().RubForm, w().RubForm->TreeView1);
        // The key travels through the X server and arrives some time after the helper returns, so
        // the zoom is awaited. QCOMPARE on doubles allows for rounding, which lets 1.1 less 0.1
        // count as 1.0.
        pressOnTheDisplay(QStringLiteral("ctrl+plus"));
        QTRY_COMPARE(viewer().zoom, 1.1);
        pressOnTheDisplay(QStringLiteral("ctrl+minus"));
        QTRY_COMPARE(viewer().zoom, 1.0);
        QCOMPARE(ui::ReaderSettings().zoom(), 1.0);
    }

    void ctrlWheel_zoomsShowsAndRemembersTheZoom()
    {
        // The signal carries the direction of the wheel: two steps up take the zoom from 1.0 to
        // 1.2, and one step down brings it to 1.1. Settings objects made afresh read the value
        // back, so it must have been stored at the step itself and not at quitting.
        emit viewer().ZoomStepped(1);
        emit viewer().ZoomStepped(1);
        QCOMPARE(viewer().zoom, 1.2);
        QCOMPARE(w().NavigatorForm->StatusBar1->text(), QStringLiteral("Масштаб: 120%"));
        QCOMPARE(ui::ReaderSettings().zoom(), 1.2);
        emit viewer().ZoomStepped(-1);
        QCOMPARE(ui::ReaderSettings().zoom(), 1.1);
    }

    void viewerClosedByTheWindowManager_comesBackWhenADocumentIsChosen()
    {
        activate(w().NavigatorForm, w().NavigatorForm->ComboBoxEx1);
        pressOnTheDisplay(QStringLiteral("alt+F4")); // openbox closes the active window
        QTRY_VERIFY(!w().NavigatorForm->isVisible());
        // The window was closed from outside the program, yet the menu has to follow: the mark
        // goes off here and comes on again when a document is chosen.
        QVERIFY(!w().MainForm->Viewing->isChecked());
        search(QStringLiteral("налог"));
        test::selectRow(w().RubForm->ListView1, 0);
        QVERIFY(w().NavigatorForm->isVisible());
        QVERIFY(w().MainForm->Viewing->isChecked());
        QCOMPARE(qs(viewer().navigations.back()), QString::fromStdString(lawUrl("docs/nalog.htm")));
    }

    void splash_isOnTheScreenWithItsPictureBeforeTheStart()
    {
        // The splash and the variables captured by reference have to live until the callback has
        // run, which the wait for started ensures.
        ui::TForm1 splash;
        QImage onScreen;
        bool started = false;
        ui::ShowSplashThen(splash, [&] {
            // Takes the pixels from the screen itself instead of rendering the widget, so the
            // picture must really have been painted by the time the start begins.
            onScreen = QGuiApplication::primaryScreen()
                           ->grabWindow(0, splash.x(), splash.y(), splash.width(), splash.height())
                           .toImage();
            started = true;
        });
        QVERIFY(!started); // from the event loop, not before the splash is shown
        QTRY_VERIFY(started);
        QCOMPARE(splash.windowTitle(), QStringLiteral("Лексарий"));
        // A blank or one-colour window has only a few colours; more than 100 means that the
        // picture was there.
        QVERIFY(colours(onScreen) > 100);
    }

    // The hard cases are "apt" and "пакета": a longer word stands before them in the list, and the
    // first match by beginning would be APT-CACHE or ПАКЕТА-ПУСТЫШКИ. When the typed text is no
    // whole word, as with "пакет", the first word that begins with it is the right answer.
    void typedWholeWord_selectsThatWordBeforeLongerOnes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selected");
        QTest::newRow("the word itself") << QStringLiteral("apt") << QStringLiteral("APT");
        QTest::newRow("a longer word") << QStringLiteral("apt-") << QStringLiteral("APT-CACHE");
        QTest::newRow("only the beginning") << QStringLiteral("apti") << QStringLiteral("APTITUDE");
        QTest::newRow("cyrillic") << QStringLiteral("пакета") << QStringLiteral("ПАКЕТА");
        QTest::newRow("cyrillic beginning") << QStringLiteral("пакет") << QStringLiteral("ПАКЕТА-ПУСТЫШКИ");
    }

    void typedWholeWord_selectsThatWordBeforeLongerOnes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        test::TempLibrary lib;
        lib.writeLines("index/Rub.txt", {"0|0|ai_Folder|Корень|", "1|0|htm|Один|a.htm"});
        // In the order of its lines, as the index is written: "-" before "=".
        lib.writeLines("index/Dict.txt",
                       {"APT-CACHE=1", "APT=1", "APTITUDE=1", "ПАКЕТА-ПУСТЫШКИ=1", "ПАКЕТА=1", "ПАКЕТЫ=1"});
        lib.writeLines("Reclama/Reclama.txt", {"r.htm"});
        start(lib.path());
        QListView *words = w().DictForm->ListBox1;
        activate(w().DictForm, words);
        // The whole text goes in as one type-ahead step, so the result does not depend on the
        // pauses between keys.
        words->keyboardSearch(typed);
        QCOMPARE(words->currentIndex().data().toString(), selected);
    }

    // The recorded flag tells whether a library was open when the chooser was offered. The first
    // start fails with none open and gives false; the law library then opens without an offer; the
    // failed open after that gives true.
    void libraryChooser_cancelsWithALibraryOpenAndEndsWithout()
    {
        test::TempLibrary notALibrary;
        notALibrary.write("a.txt", "");
        ui::LibraryHost host(test::dialogs(), m_browsers->factory());
        QVERIFY(!host.start(QString::fromStdString(notALibrary.path()), QString()));
        QVERIFY(host.start(QString::fromStdString(test::lawLibrary()), QString()));
        host.open(QString::fromStdString(notALibrary.path()));
        QCOMPARE(test::dialogs().offersWhileOpen, (std::vector<bool>{false, true}));
    }

    // The box number picks the call made in the test. Numbers 2 and 3 are the same dialog without
    // and with a library open, which changes its second button from "Выход" to "Отмена".
    void messageBoxes_carryTheirIconButtonsAndAWholeCaption_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("notice") << 0 << int(QMessageBox::Information) << QStringList{QStringLiteral("OK")};
        QTest::newRow("error") << 1 << int(QMessageBox::Critical) << QStringList{QStringLiteral("OK")};
        QTest::newRow("no library, none open")
            << 2 << int(QMessageBox::Warning) << QStringList{QStringLiteral("Выбрать папку…"), QStringLiteral("Выход")};
        QTest::newRow("no library, one open")
            << 3 << int(QMessageBox::Warning)
            << QStringList{QStringLiteral("Выбрать папку…"), QStringLiteral("Отмена")};
    }

    void messageBoxes_carryTheirIconButtonsAndAWholeCaption()
    {
        QFETCH(int, box);
        QFETCH(int, icon);
        QFETCH(QStringList, buttons);
        ui::QtDialogs dialogs;
        QMessageBox *seen = nullptr;
        QStringList seenButtons;
        int seenWidth = 0;
        // Set before the dialog is opened, because that call blocks until the dialog closes. The
        // lambda runs in the dialog's event loop, collects what is to be checked and closes it
        // with reject.
        QTimer::singleShot(0, this, [&] {
            seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(seen);
            QVERIFY(QTest::qWaitForWindowExposed(seen));
            // The "&" marks the shortcut letter and is no part of the visible text. The order of
            // the buttons depends on the platform, so both lists are sorted before they are
            // compared.
            for (QAbstractButton *button : seen->buttons())
                seenButtons << button->text().remove(QLatin1Char('&'));
            QCOMPARE(int(seen->icon()), icon);
            QCOMPARE(seen->windowTitle(), QStringLiteral("Лексарий"));
            seenWidth = seen->width();
            seen->reject();
        });
        switch (box) {
        case 0: dialogs.ShowMessageBox("Ok"); break;
        case 1: dialogs.ShowErrorBox("Bad"); break;
        // Only box 3 passes true, which stands for a library already being open.
        default: dialogs.OfferLibraryChooser(QStringLiteral("Нет"), box == 3); break;
        }
        // By now the dialog has been closed, so the pointer only tells whether one was seen; its
        // width and buttons were copied while it was open.
        QVERIFY(seen);
        seenButtons.sort();
        buttons.sort();
        QCOMPARE(seenButtons, buttons);
        // Wide enough for the caption beside the window manager's buttons.
        QVERIFY(seenWidth >= QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Лексарий")) + 150);
    }

    void windowsResizedAndMoved_standThereAfterARestart()
    {
        QWidget *index = w().DictForm;
        // Until the window manager has added its frame, the outer and inner rectangles are equal
        // and a position could still shift. Moving the window before that would make the
        // comparison unreliable.
        QTRY_VERIFY(index->frameGeometry() != index->geometry()); // framed by openbox
        index->resize(300, 420);
        index->move(500, 300);
        QTRY_COMPARE(index->size(), QSize(300, 420));
        // Records where the window really stands. move() places the frame, while geometry() leaves
        // the frame out, so the inner corner is not the requested 500, 300.
        const QRect placed = index->geometry();
        restart();
        QTRY_COMPARE(w().DictForm->geometry(), placed);
        QVERIFY(w().DictForm->ListBox1->height() > 300); // the list grows with its window
    }

    // Restoring must bring back only the windows that minimising took away. The catalog was hidden
    // by the reader before that and has to stay hidden.
    void minimisingTheMainWindow_takesTheOthersWithIt()
    {
        w().MainForm->Rubricator->trigger(); // the catalog hidden by the reader stays hidden
        w().MainForm->showMinimized();
        QTRY_VERIFY(!w().DictForm->isVisible());
        QVERIFY(!w().NavigatorForm->isVisible());
        w().MainForm->showNormal();
        QTRY_VERIFY(w().DictForm->isVisible());
        QVERIFY(w().NavigatorForm->isVisible());
        QVERIFY(!w().RubForm->isVisible());
    }

    void oneWindow_holdsThePanesTogglesThemAndIsRemembered()
    {
        // The three windows become children of the splitter in the main window, which is why
        // window() returns MainForm for them. Their own show and hide keys go on working inside
        // it.
        w().MainForm->OneWindow->trigger();
        QSplitter *panes = w().MainForm->paneArea();
        QVERIFY(panes->isVisible());
        for (QWidget *pane : {static_cast<QWidget *>(w().DictForm), static_cast<QWidget *>(w().RubForm),
                              static_cast<QWidget *>(w().NavigatorForm)}) {
            QVERIFY(pane->window() == w().MainForm);
            QVERIFY(pane->isVisible());
        }
        activate(w().MainForm, w().MainForm->Edit1);
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!w().DictForm->isVisible());
        QVERIFY(!w().MainForm->Dictionary->isChecked());
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w().DictForm->isVisible());
        // The viewer is left hidden on purpose: the restart must bring back the single window,
        // with the viewer as part of it.
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!w().NavigatorForm->isVisible());

        restart();
        QVERIFY(w().MainForm->OneWindow->isChecked());
        QVERIFY(w().NavigatorForm->window() == w().MainForm);
        QTRY_VERIFY(w().MainForm->frameGeometry() != w().MainForm->geometry()); // framed by openbox
        // Leaves time for a late change of place or size to arrive, so that the height is not read
        // too early.
        QTest::qWait(100);
        QVERIFY(w().MainForm->height() > 400); // not the first place of the windows apart

        // Leaving the single window gives the panes frames of their own and hides the empty
        // splitter. The viewer, hidden before the restart, is expected on the screen here.
        w().MainForm->OneWindow->trigger(); // back to windows of their own
        QVERIFY(w().NavigatorForm->isWindow());
        QVERIFY(w().NavigatorForm->isVisible());
        QVERIFY(!w().MainForm->paneArea()->isVisible());
    }

    // Selecting a document node normally opens it. When the page itself causes the selection that
    // must not happen, or the viewer would load its page a second time; the unchanged number of
    // navigations proves it.
    void pageShownByALink_isSelectedInTheCatalogWithoutOpeningIt()
    {
        const auto navigations = viewer().navigations.size();
        viewer().reportPageShown(lawUrl("docs/sud.htm"));
        QTreeView *tree = w().RubForm->TreeView1;
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Закон о суде"));
        QCOMPARE(viewer().navigations.size(), navigations); // not opened again
        // Letter case and "\" do not matter; a page the catalog does not hold changes nothing.
        viewer().reportPageShown(lawUrl("Docs/Honor.htm"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Кодекс чести"));
        viewer().reportPageShown(lawUrl("index.html"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Кодекс чести"));

        // With following switched off, a page that the catalog does hold no longer moves the
        // selection, and the choice is stored at once.
        w().NavigatorForm->followCatalogAction()->trigger(); // off
        viewer().reportPageShown(lawUrl("docs/sud.htm"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Кодекс чести"));
        QVERIFY(!ui::ReaderSettings().catalogFollowsPage());
    }

    void bookmarks_areAddedNamedKeptAcrossARestartAndOpen()
    {
        viewer().reportPageShown(lawUrl("docs/sud.htm#part2"));
        // Titles reach the windows in the Cyrillic code page 1251, so the test converts its own
        // text before reporting it.
        viewer().reportTitle(data::Utf8ToCp1251Lossy("Закон о суде"));
        // The prepared answer plays the reader who renames the bookmark. The text first offered,
        // recorded in edited, has to be the title of the page.
        test::dialogs().editAnswers = {QStringLiteral("Суд, вторая часть")};
        activate(w().RubForm, w().RubForm->TreeView1);
        QTest::keyClick(w().RubForm->TreeView1, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(test::dialogs().edited, (std::vector<QString>{QStringLiteral("Закон о суде")}));

        restart();
        QMenu *menu = w().MainForm->BookmarksMenu;
        // The menu is filled when it is about to open, so the signal is sent by hand; without it
        // the entry made before the restart would not be there yet.
        emit menu->aboutToShow();
        QAction *entry = menu->actions().constLast();
        QCOMPARE(entry->text(), QStringLiteral("Суд, вторая часть"));
        w().MainForm->Viewing->trigger(); // hidden: opening a bookmark shows it
        entry->trigger();
        // The fragment has to survive saving and loading, so that the bookmark opens at its place
        // in the page and not at the top.
        QCOMPARE(qs(viewer().navigations.back()), QString::fromStdString(lawUrl("docs/sud.htm#part2")));
        QVERIFY(w().NavigatorForm->isVisible());
    }

    void bookmarkManager_renamesDeletesReordersExportsAndImports()
    {
        ui::Bookmarks &bookmarks = m_program->bookmarks();
        bookmarks.add({QStringLiteral("Первая"), QStringLiteral("docs/nk.htm")});
        // The "&", the angle brackets, the space and the Cyrillic address are there for the
        // export: all must come back unchanged through the HTML file.
        bookmarks.add({QStringLiteral("Вторая & <третья>"), QStringLiteral("Глава 1/стр.htm#a")});
        bookmarks.add({QStringLiteral("Справка"), QStringLiteral("qrc:/lexarium/help/index.html")});
        QString opened;
        ui::BookmarkManager manager(
            bookmarks, [&](const QString &address) { opened = address; }, nullptr);
        QCOMPARE(manager.list()->count(), 3);
        manager.list()->setCurrentRow(1);
        // Moves row 1 up by one, so the order becomes second, first, help. Row 1 is now the former
        // first bookmark, and the next step renames that one.
        manager.moveSelected(-1);
        QCOMPARE(bookmarks.list().at(0).title, QStringLiteral("Вторая & <третья>"));
        manager.list()->item(1)->setText(QStringLiteral("Кодекс")); // edited in place
        QCOMPARE(bookmarks.list().at(1).title, QStringLiteral("Кодекс"));
        manager.list()->setCurrentRow(0);
        manager.openSelected();
        QCOMPARE(opened, QStringLiteral("Глава 1/стр.htm#a"));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("закладки.html"));
        QVERIFY(manager.exportTo(file));
        QVERIFY(!manager.exportTo(dir.filePath(QStringLiteral("нет/такой/папки.html"))));
        // Keeps the list as it was exported, because one bookmark is removed right afterwards and
        // the import has to return all three.
        const QList<ui::Bookmark> exported = bookmarks.list();
        manager.list()->setCurrentRow(2);
        manager.removeSelected();
        QCOMPARE(bookmarks.list().size(), 2);

        // Bookmarks belong to a library's path: under another path the list starts empty, whatever
        // the first library holds.
        ui::Bookmarks other(QStringLiteral("/another/library/"));
        QVERIFY(other.list().isEmpty());
        ui::BookmarkManager otherManager(
            other, [](const QString &) {}, nullptr);
        QVERIFY(otherManager.importFrom(file));
        QCOMPARE(other.list(), exported);
        QVERIFY(!otherManager.importFrom(dir.path())); // a folder is no bookmark file
        // A new object for the same path reads the three bookmarks back. The import was therefore
        // stored at once, and the failed one after it has changed nothing.
        QCOMPARE(ui::Bookmarks(QStringLiteral("/another/library/")).list(), exported);
    }

    // Entry n of the back menu goes n + 1 steps back, so the second entry asks for -2; the first
    // entry of the forward menu asks for 1. A page without a title is listed by its address.
    void backAndForward_listThePagesByTitle()
    {
        viewer().back = {{data::Utf8ToCp1251Lossy("Закон о суде"), lawUrl("docs/sud.htm")}, {"", lawUrl("index.html")}};
        QMenu *menu = w().NavigatorForm->BackCtrl->menu();
        QVERIFY(menu);
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Закон о суде"));
        QCOMPARE(menu->actions().at(1)->text(), QString::fromStdString(lawUrl("index.html"))); // no title
        menu->actions().at(1)->trigger();
        QCOMPARE(viewer().calls.back(), std::string("history -2"));
        viewer().forward = {{"x", lawUrl("docs/nk.htm")}};
        emit w().NavigatorForm->FrwrdCtrl->menu()->aboutToShow();
        w().NavigatorForm->FrwrdCtrl->menu()->actions().at(0)->trigger();
        QCOMPARE(viewer().calls.back(), std::string("history 1"));

        // The address list shows each page's title beside its address.
        viewer().reportNavigation(lawUrl("docs/nk.htm"));
        viewer().reportTitle(data::Utf8ToCp1251Lossy("Налоговый кодекс"));
        QComboBox *addresses = w().NavigatorForm->ComboBoxEx1;
        QCOMPARE(addresses->currentText(), QString::fromStdString(lawUrl("docs/nk.htm")));
        QCOMPARE(addresses->itemData(addresses->currentIndex(), Qt::UserRole + 1).toString(),
                 QStringLiteral("Налоговый кодекс"));
    }

    void pageMenuSearch_putsTheSelectionInTheEditBoxAndSearches_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("found");
        // Spaces and the comma around a single word are dropped, and it is searched as an exact
        // word. Two words, here parted by a line break, are joined with "&" and searched as a
        // logical query, which only one document meets.
        QTest::newRow("one word: exact") << QStringLiteral(" налог, ") << QStringLiteral("налог") << 0 << 2;
        QTest::newRow("two words: logical")
            << QStringLiteral("Налоговый\nкодекс") << QStringLiteral("Налоговый&кодекс") << 2 << 1;
    }

    void pageMenuSearch_putsTheSelectionInTheEditBoxAndSearches()
    {
        QFETCH(QString, selection);
        QFETCH(QString, query);
        QFETCH(int, type);
        QFETCH(int, found);
        w().MainForm->m_scopeButtons->button(0)->click(); // titles: the search is in the text all the same
        emit viewer().SearchAsked(browser::FromQString(selection));
        QCOMPARE(w().MainForm->Edit1->text(), query);
        QCOMPARE(w().MainForm->m_scopeButtons->checkedId(), 2);
        QCOMPARE(w().MainForm->m_typeButtons->checkedId(), type);
        QCOMPARE(w().RubForm->ListView1->model()->rowCount(), found);
    }

    void searchChoicesAndQueries_areRememberedAndOfferedNotRun()
    {
        // The type is clicked before the title scope below, because that scope disables the group
        // of types and a disabled button ignores a click.
        w().MainForm->m_typeButtons->button(1)->click();
        w().MainForm->WordForms->setChecked(true);
        w().MainForm->m_scopeButtons->button(0)->click();
        search(QStringLiteral("кодекс"));
        search(QStringLiteral("закон"));

        restart();
        QCOMPARE(w().MainForm->m_scopeButtons->checkedId(), 0);
        QCOMPARE(w().MainForm->m_typeButtons->checkedId(), 1);
        QVERIFY(w().MainForm->WordForms->isChecked());
        QVERIFY(!w().MainForm->RadioGroup2->isEnabled()); // as after a click on the scope
        QLineEdit *edit = w().MainForm->Edit1;
        QCOMPARE(edit->text(), QString());
        activate(w().MainForm, edit);
        // The box starts empty after the restart, and Up walks back from the newest query: "закон"
        // first, then "кодекс". Down returns towards the newer one.
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QStringLiteral("закон"));
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QStringLiteral("кодекс"));
        QTest::keyClick(edit, Qt::Key_Up); // the oldest stays
        QCOMPARE(edit->text(), QStringLiteral("кодекс"));
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), QStringLiteral("закон"));
        QCOMPARE(w().RubForm->ListView1->model()->rowCount(), 0); // offered, not run
        QCOMPARE(w().DictForm->ListBox1->model()->rowCount(), 1); // the index follows the text
    }

    void resultRows_showTheirSectionsSnippetsAndHitsWhenAskedFor()
    {
        QAbstractItemModel *rows = w().RubForm->ListView1->model();
        // The rows are first checked with the extra lines off, which gives the plain row height to
        // compare with and shows that no section is handed out unasked.
        search(QStringLiteral("налог"));
        QCOMPARE(w().RubForm->RubSP->tabText(w().RubForm->resultsPageIndex()), QStringLiteral("&Найдено: 2"));
        QVERIFY(!rows->index(1, 0).data(ui::SectionRole).isValid()); // titles alone, as always
        const int plainHeight = w().RubForm->ListView1->sizeHintForRow(0);

        w().RubForm->ShowSnippets->click();
        QVERIFY(ui::ReaderSettings().showSnippets());
        QVERIFY(w().RubForm->ListView1->sizeHintForRow(0) > plainHeight);
        QCOMPARE(rows->index(1, 0).data().toString(), QStringLiteral("Налоговый кодекс"));
        QCOMPARE(rows->index(1, 0).data(ui::SectionRole).toString(), QStringLiteral("Кодексы"));
        QCOMPARE(rows->index(0, 0).data(ui::SectionRole).toString(), QStringLiteral("Законы › Налоговые законы"));
        // The snippets come from a reader's thread, as they are made.
        QTRY_COMPARE(rows->index(1, 0).data(ui::SnippetTextRole).toString(),
                     QStringLiteral("Налоговый кодекс Налог и сбор. Налоговый кодекс."));
        // A mark is a start and a length: "Налоговый кодекс " takes 17 characters, and the five of
        // "Налог" follow. "Налоговый" is neither marked nor counted, since the search is for the
        // exact word, so there is one hit.
        QCOMPARE(rows->index(1, 0).data(ui::SnippetMarksRole).value<QList<QPoint>>(), (QList<QPoint>{QPoint(17, 5)}));
        QCOMPARE(rows->index(1, 0).data(ui::HitsRole).toInt(), 1);
        QCOMPARE(rows->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Кодексы. Налоговый кодекс Налог и сбор. Налоговый кодекс."));
        // Painting the list into a picture makes the rows draw their sections and marks once,
        // which reading the model alone would not do.
        QCOMPARE(w().RubForm->ListView1->grab().isNull(), false);

        // A title search shows where the rows stand, no text.
        w().MainForm->m_scopeButtons->button(0)->click();
        search(QStringLiteral("кодекс"));
        // First the background work must end, then its queued results must be delivered. Only
        // after both does an empty snippet mean that none is made, and not that it is still on its
        // way.
        w().RubForm->details().waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(rows->rowCount() > 0);
        QVERIFY(rows->index(0, 0).data(ui::SectionRole).isValid());
        QVERIFY(rows->index(0, 0).data(ui::SnippetTextRole).toString().isEmpty());
    }

    void orderSwitch_putsTheResultsBestFirstAndBackAndIsRemembered()
    {
        // Asks for the model again at each call instead of keeping it, so the same lambda also
        // works on the new program after the restart.
        const auto titles = [this] {
            QStringList rows;
            QAbstractItemModel *model = w().RubForm->ListView1->model();
            for (int i = 0; i < model->rowCount(); ++i)
                rows << model->index(i, 0).data().toString();
            return rows;
        };
        w().MainForm->m_typeButtons->button(2)->click();
        search(QStringLiteral("суд | право"));
        // Kept to show that the switch reorders the results already found, without a new search:
        // going back to 0 has to give exactly this list.
        const QStringList byTitle = titles();
        QCOMPARE(byTitle.size(), 3);
        // No file of frequencies in this library: by the words held, a title's word a little higher.
        w().RubForm->ResultOrder->setCurrentIndex(1);
        QCOMPARE(titles(), (QStringList{QStringLiteral("Закон о суде"), QStringLiteral("Уголовный кодекс"),
                                        QStringLiteral("авторское право")}));
        // The hint names the file of frequencies, so the reader can learn what the ranking lacks
        // in this library.
        QVERIFY(w().RubForm->ResultOrder->toolTip().contains(QStringLiteral("Dict.freq")));
        w().RubForm->ResultOrder->setCurrentIndex(0);
        QCOMPARE(titles(), byTitle);
        // Best first is chosen again because the order by title, which the program starts with,
        // could not show that the choice was remembered.
        w().RubForm->ResultOrder->setCurrentIndex(1);

        restart();
        QCOMPARE(w().RubForm->ResultOrder->currentIndex(), 1);
        w().MainForm->m_typeButtons->button(2)->click();
        search(QStringLiteral("суд | право"));
        QCOMPARE(titles().first(), QStringLiteral("Закон о суде"));
    }
};

LEXARIUM_QTEST_MAIN(ReaderTest)
#include "reader_test.moc"
