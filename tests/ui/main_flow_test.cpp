/*
 * Drives the program's windows through simulated typing, key chords, clicks and searches, then
 * checks what the lists, tree, tabs, status texts and fake viewer hold afterwards. A fresh program
 * on the small law library stands ready before a test slot runs, with the recorded dialogs and the
 * stored settings cleared first, so that no slot depends on another. Slots that need damaged or
 * very large data write a temporary library and build further programs beside that one; these
 * share its dialog recorder and browser factory, so recorded boxes have to be cleared or counted
 * with that in mind.
 */
#include "ui_support.h"

#include "ui/about.h"
#include "ui/dict.h"
#include "ui/main_win.h"
#include "ui/navigator.h"
#include "ui/rub.h"
#include "ui/startup.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <sstream>

using namespace lexarium;
using test::qs;

namespace {

// Reads column 0 of the top-level rows that the model reports at this moment. For a model that
// hands out its rows in portions this is only the part fetched so far, so the long-list tests ask
// the model directly instead.
QStringList rowsOf(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i)
        rows << model->index(i, 0).data().toString();
    return rows;
}

// A library of the two index files and a home page in `dir`; its path.
std::string writeLibrary(const QTemporaryDir &dir, const std::string &rub, const std::string &dict)
{
    // The streams below are temporaries: each is flushed and closed at the end of its own
    // statement, so the files are complete before the path is returned. The caller's QTemporaryDir
    // removes the folder when it dies and therefore has to outlive the programs started on it.
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/index");
    std::ofstream(root + "/index.html") << "<html></html>";
    // Binary mode keeps the CR LF pairs that the callers put in their strings exactly as given.
    std::ofstream(root + "/index/Rub.txt", std::ios::binary) << rub;
    std::ofstream(root + "/index/Dict.txt", std::ios::binary) << dict;
    return root;
}

} // namespace

// The windows as a person uses them, on the small law library, with a fake browser.
class MainFlowTest final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_program, because members are destroyed in reverse order: the program goes
    // first and the browsers made for it after, the same order that cleanup keeps.
    std::unique_ptr<test::FakeBrowsers> m_browsers;
    std::unique_ptr<ui::Program> m_program;
    const ui::Windows &w() const { return m_program->windows(); }
    // Found by position: the second browser in the list of those made. at() throws when fewer than
    // two exist, instead of reading past the end.
    test::FakeBrowser &viewer() const { return *m_browsers->made.at(1); }
    // The viewer is handed file: URLs of the library's pages.
    std::string folder() const { return "file://" + std::filesystem::canonical(test::lawLibrary()).string() + "/"; }

    // Clearing first makes the typed text the whole content of the box; otherwise it would be
    // added to what an earlier step left there.
    void type(const QString &text)
    {
        w().MainForm->Edit1->clear();
        test::typeText(w().MainForm->Edit1, text);
    }
    // The scope is 0 for titles, 1 for sections and 2 for the text; the type is 0 for the exact
    // word, 1 for a word's beginning and 2 for a logical query such as "налог | суд". The scope is
    // clicked so that its handler runs and switches RadioGroup2 on or off. The type is set with
    // setChecked, which works on a disabled button too, where click() would do nothing.
    void searchFor(const QString &text, int scope, int type = 0)
    {
        w().MainForm->m_scopeButtons->button(scope)->click();
        w().MainForm->m_typeButtons->button(type)->setChecked(true);
        this->type(text);
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_P, Qt::ControlModifier);
    }

private slots:
    // The recorder and the settings are cleared before the program is built, not after: the
    // program starts without remembered choices, and whatever start-up reports stays recorded. A
    // later check that no message or error was shown thus covers start-up as well.
    void init()
    {
        test::dialogs().clear();
        test::forgetSettings();
        m_browsers = std::make_unique<test::FakeBrowsers>();
        m_program = std::make_unique<ui::Program>(test::lawLibrary(), test::dialogs(), m_browsers->factory());
        m_program->showWindows();
        QApplication::setActiveWindow(w().MainForm);
        w().MainForm->Edit1->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(w().MainForm));
    }
    // The program is destroyed while the fake browsers it was given still exist; the other way
    // round it would be left with dangling ones.
    void cleanup()
    {
        m_program.reset();
        m_browsers.reset();
    }

    // Follows one query through the filter: "на" leaves the two words that begin with it, although
    // it is typed in lower case and the index is in capitals.
    void typing_refillsTheWordListFromTheIndex()
    {
        QCOMPARE(w().DictForm->ListBox1->model()->rowCount(), 9); // every word at start
        type(QStringLiteral("на"));
        QCOMPARE(rowsOf(w().DictForm->ListBox1->model()),
                 (QStringList{QStringLiteral("НАЛОГ"), QStringLiteral("НАЛОГОВЫЙ")}));
        // The box now holds "наx", with a Latin letter at the end. No word begins so, and the list
        // becomes empty rather than keeping its last matches.
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_X);
        QCOMPARE(w().DictForm->ListBox1->model()->rowCount(), 0);
        w().MainForm->Edit1->clear();
        QCOMPARE(w().DictForm->ListBox1->model()->rowCount(), 0); // an empty box does not bring all words back
        QVERIFY(test::dialogs().errors.empty());
    }

    // The lower-case query matches "Кодекс чести" as well as "Налоговый кодекс", so neither letter
    // case nor the place in the title matters, and the three rows come in alphabetical order.
    void titleSearch_listsSortedRowsWithStatusAndProgress()
    {
        searchFor(QStringLiteral("кодекс"), 0);
        // A title search has no use for the search type, so that group is disabled; the click on
        // scope 2 at the end of the test has to enable it again.
        QVERIFY(!w().MainForm->RadioGroup2->isEnabled());
        QCOMPARE(rowsOf(w().RubForm->ListView1->model()),
                 (QStringList{QStringLiteral("Кодекс чести"), QStringLiteral("Налоговый кодекс"),
                              QStringLiteral("Уголовный кодекс")}));
        QCOMPARE(w().RubForm->ListView1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Результаты поиска"));
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 3"));
        QCOMPARE(w().RubForm->RubSP->currentIndex(), w().RubForm->resultsPageIndex());
        // After the search the bar is back at 0 while its range stays as the search set it.
        QCOMPARE(w().MainForm->ProgressBar1->maximum(), 9);
        QCOMPARE(w().MainForm->ProgressBar1->value(), 0);
        QVERIFY(test::dialogs().messages.empty());
        w().MainForm->m_scopeButtons->button(2)->click();
        QVERIFY(w().MainForm->RadioGroup2->isEnabled());
    }

    // "закон" is found in "Законы" and in "Налоговые законы" inside it, which makes the count 2.
    // The inner one ends up as the current node, so the nodes above it have to be open, while a
    // branch without a match is left closed.
    void sectionSearch_expandsAndSelectsTheMatchingSections()
    {
        searchFor(QStringLiteral("закон"), 1);
        QTreeView *tree = w().RubForm->TreeView1;
        QCOMPARE(w().RubForm->RubSP->currentIndex(), w().RubForm->treePageIndex());
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Налоговые законы"));
        // The catalog has one top node. Its children used here are row 0, Кодексы, and row 1,
        // Законы.
        const QModelIndex root = tree->model()->index(0, 0);
        const QModelIndex laws = tree->model()->index(1, 0, root);
        QCOMPARE(laws.data().toString(), QStringLiteral("Законы"));
        QVERIFY(tree->isExpanded(root) && tree->isExpanded(laws));
        QVERIFY(!tree->isExpanded(tree->model()->index(0, 0, root))); // Кодексы stays collapsed
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено разделов: 2"));
        // A section search answers in the tree alone and leaves the list of documents empty.
        QCOMPARE(w().RubForm->ListView1->model()->rowCount(), 0);

        // A search without a match must not leave the earlier one on view: the box appears, the
        // count goes to 0 and the top node is closed again.
        searchFor(QStringLiteral("нет такого"), 1);
        QCOMPARE(test::dialogs().messages, (std::vector<std::string>{"Разделы не найдены"}));
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено разделов: 0"));
        QVERIFY(!tree->isExpanded(tree->model()->index(0, 0)));
    }

    // Each handler that reads the index meets the damage itself: the error box, then the
    // program answers the next question as if nothing had happened.
    void damagedIndex_eachHandlerShowsTheErrorBoxAndTheProgramGoesOn()
    {
        QTemporaryDir dir;
        // The catalog holds the folder R and, inside it, the document D. In the word index
        // "BAD=1|x" has an entry that is no number, while "GOOD=1" can be read, so one file serves
        // both the failing and the working question.
        const std::string root = writeLibrary(dir, "0|0|ai_Folder|R|\r\n1|0|htm|D|d.htm\r\n", "BAD=1|x\r\nGOOD=1\r\n");
        ui::Program damaged(root, test::dialogs(), m_browsers->factory());
        const ui::Windows &d = damaged.windows();
        test::dialogs().clear(); // (it has no adverts, which start-up says)
        // Does for the second program what searchFor does for the first, but starts the search
        // with Enter. A QVERIFY that fails inside a lambda marks the test as failed but leaves
        // only the lambda.
        const auto search = [&](const QString &text) {
            d.MainForm->m_scopeButtons->button(2)->click();
            d.MainForm->m_typeButtons->button(0)->setChecked(true);
            d.MainForm->Edit1->clear();
            test::typeText(d.MainForm->Edit1, text);
            // Typing alone must not raise the error, only the search. In the "good" round the box
            // from the "bad" search is still recorded, so the check lets that round pass.
            QVERIFY(test::dialogs().errors.empty() || text == QStringLiteral("good"));
            QTest::keyClick(d.MainForm->Edit1, Qt::Key_Return);
        };
        // Compared as a whole list, so it stands for exactly one box. When it still matches after
        // a later step, that step has added no error.
        const std::vector<std::string> theBox{"'x' is not a valid integer value."};

        search(QStringLiteral("bad")); // the search command
        QCOMPARE(test::dialogs().errors, theBox);
        search(QStringLiteral("good"));
        QCOMPARE(rowsOf(d.RubForm->ListView1->model()), QStringList{QStringLiteral("D")});

        test::dialogs().clear();
        QListView *words = d.DictForm->ListBox1; // the index window's choice of a word
        // The row is looked up by its text, because its number depends on what the filter has left
        // in the list. The word has to be listed already, which is why lookUp comes before each
        // click.
        const auto click = [words](const QString &word) {
            const int row = static_cast<int>(rowsOf(words->model()).indexOf(word));
            QVERIFY(row >= 0);
            QTest::mouseClick(words->viewport(), Qt::LeftButton, {},
                              words->visualRect(words->model()->index(row, 0)).center());
        };
        const auto lookUp = [&](const QString &text) {
            d.MainForm->Edit1->clear();
            test::typeText(d.MainForm->Edit1, text);
        };
        // The typed letter narrows the list to the words that begin with it, here BAD; the click
        // then reads its damaged entry in the index window's handler instead of the search
        // command's.
        lookUp(QStringLiteral("b"));
        click(QStringLiteral("BAD"));
        QCOMPARE(test::dialogs().errors, theBox);
        lookUp(QStringLiteral("g"));
        click(QStringLiteral("GOOD"));
        // Still the one box that BAD caused: choosing GOOD adds none and lists its document as
        // usual.
        QCOMPARE(test::dialogs().errors, theBox);
        QCOMPARE(rowsOf(d.RubForm->ListView1->model()), QStringList{QStringLiteral("D")});
        QCOMPARE(d.RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 1"));
    }

    // What the index window shows depends on the type: a logical search lists the words of the
    // query as they were typed, in lower case, and a search by beginning lists the index words it
    // matched, in capitals.
    void wordSearches_showTheirWordsAndTheNotFoundBox()
    {
        searchFor(QStringLiteral("налог | суд"), 2, 2);
        QCOMPARE(rowsOf(w().DictForm->ListBox1->model()),
                 (QStringList{QStringLiteral("налог"), QStringLiteral("суд")}));
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 4"));
        // "кот" is not in the index. The reader gets a box, and the status keeps the 4 of the
        // search before, since no new result has replaced it.
        searchFor(QStringLiteral("кот"), 2, 0);
        QCOMPARE(test::dialogs().messages, (std::vector<std::string>{"Нет такого слова"}));
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 4"));
        searchFor(QStringLiteral("чест"), 2, 1);
        QCOMPARE(rowsOf(w().DictForm->ListBox1->model()),
                 (QStringList{QStringLiteral("ЧЕСТНЫЙ"), QStringLiteral("ЧЕСТЬ")}));
    }

    void selectingAWord_listsItsDocumentsWithoutShowingAHiddenCatalog()
    {
        // Ctrl+R hides the catalog first, so that the test can tell filling its result list from
        // bringing its window up.
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!w().RubForm->isVisible());
        QListView *list = w().DictForm->ListBox1;
        // Row 6 holds good only for the full list of nine words, the state in which nothing has
        // been typed yet.
        const QModelIndex sud = list->model()->index(6, 0); // СУД
        // A row outside the visible part has a rectangle outside the viewport, and a click at its
        // centre would miss it.
        list->scrollTo(sud);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sud).center());
        QCOMPARE(rowsOf(w().RubForm->ListView1->model()),
                 (QStringList{QStringLiteral("Закон о суде"), QStringLiteral("Уголовный кодекс")}));
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 2"));
        QVERIFY(!w().RubForm->isVisible());
        // Type-ahead moves the current word without a click, and that has to list the documents
        // too: the count changes from 2 to 1.
        list->keyboardSearch(QStringLiteral("ч"));
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("ЧЕСТНЫЙ"));
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 1"));
    }

    void indexWindow_choosesNoWordByItself()
    {
        // Right after start-up, and after hiding and showing the index window, no word is
        // chosen: whatever the reader found stays.
        QCOMPARE(w().RubForm->ListView1->model()->rowCount(), 0);
        QCOMPARE(w().RubForm->StatusBar1->text(), QString());
        searchFor(QStringLiteral("кодекс"), 0);
        const QStringList found = rowsOf(w().RubForm->ListView1->model());
        QVERIFY(!found.isEmpty());
        // Two presses hide the window and show it again. The short waits let the events of hiding
        // and showing be handled before the next step.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(w().MainForm->Edit1, Qt::Key_D, Qt::ControlModifier);
            QTest::qWait(20);
        }
        QVERIFY(w().DictForm->isVisible());
        // A Qt item view without a current item makes one current when it receives the focus. That
        // must not pass for the reader's choice of a word, or the results found by the search
        // would be replaced.
        w().DictForm->ListBox1->setFocus();
        QTest::qWait(20);
        QCOMPARE(rowsOf(w().RubForm->ListView1->model()), found);
    }

    void aLongWordList_growsAsItIsScrolledAndTypeAheadReachesEveryWord()
    {
        // 25,000 words: more than the view is given at first.
        std::ostringstream dict;
        // The words run from W100000 to W124999. All have six digits, so alphabetical order is
        // also number order and row n holds W(100000 + n).
        for (int i = 0; i < 25000; ++i)
            dict << 'W' << (100000 + i) << "=1\r\n";
        QTemporaryDir dir;
        const std::string root = writeLibrary(dir, "0|0|ai_Folder|R|\r\n1|0|htm|D|d.htm\r\n", dict.str());
        ui::Program big(root, test::dialogs(), m_browsers->factory());
        QListView *list = big.windows().DictForm->ListBox1;
        QAbstractItemModel *words = list->model();
        QVERIFY(words->rowCount() < 25000);
        // The limit of ten rounds ends the loop even when scrolling fetches nothing; the count
        // after it then fails instead of the test hanging.
        for (int scrolls = 0; words->canFetchMore({}) && scrolls < 10; ++scrolls) {
            list->scrollToBottom(); // the view asks for more when it reaches the end
            QTest::qWait(1);
        }
        QCOMPARE(words->rowCount(), 25000);
        QCOMPARE(words->index(24999, 0).data().toString(), QStringLiteral("W124999"));

        // A new program starts again with only the first portion of rows, so the word typed here,
        // at row 24998, has not been handed to the view yet. It is typed in lower case to show
        // that case does not matter.
        ui::Program fresh(root, test::dialogs(), m_browsers->factory());
        QListView *typed = fresh.windows().DictForm->ListBox1;
        typed->setFocus();
        QTest::keyClicks(typed, QStringLiteral("w124998"));
        QCOMPARE(typed->currentIndex().data().toString(), QStringLiteral("W124998"));

        // End reaches the last word with one press, not the last of the rows handed out.
        ui::Program ended(root, test::dialogs(), m_browsers->factory());
        QListView *keyed = ended.windows().DictForm->ListBox1;
        // End has to start from a known row, so the first one is made current.
        keyed->setCurrentIndex(keyed->model()->index(0, 0));
        QTest::keyClick(keyed, Qt::Key_End);
        QCOMPARE(keyed->currentIndex().data().toString(), QStringLiteral("W124999"));
    }

    void aLongResultList_growsAsItIsScrolledAndEndAndTypeAheadReachEveryRow()
    {
        // 3,000 documents found: more than the view is given at first.
        std::ostringstream rub;
        rub << "0|0|ai_Folder|R|\r\n";
        // Titles run against the order of the file: document 1 is "Doc 6999" and document 3000 is
        // "Doc 4000". Finding "Doc 4000" in row 0 therefore shows that all the results were sorted
        // before the first portion was handed out.
        for (int i = 1; i <= 3000; ++i)
            rub << i << "|0|htm|Doc " << (7000 - i) << "|d" << i << ".htm\r\n";
        QTemporaryDir dir;
        const std::string root = writeLibrary(dir, rub.str(), "W=1\r\n");
        // These programs are not shown by showWindows, so the catalog window is shown here;
        // without a visible list there would be no scrolling to fetch more rows. The list returned
        // belongs to the program passed in and is valid only as long as that program lives.
        auto search = [&](ui::Program &program) {
            program.windows().MainForm->m_scopeButtons->button(0)->click();
            program.windows().MainForm->Edit1->setText(QStringLiteral("doc"));
            program.windows().MainForm->Search->trigger();
            program.windows().RubForm->show();
            return program.windows().RubForm->ListView1;
        };
        ui::Program big(root, test::dialogs(), m_browsers->factory());
        QTreeView *list = search(big);
        QAbstractItemModel *rows = list->model();
        QVERIFY(rows->rowCount() < 3000);
        QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("Doc 4000"));
        for (int scrolls = 0; rows->canFetchMore({}) && scrolls < 10; ++scrolls) {
            list->scrollToBottom(); // the view asks for more when it reaches the end
            QTest::qWait(1);
        }
        QCOMPARE(rows->rowCount(), 3000);
        QCOMPARE(rows->index(2999, 0).data().toString(), QStringLiteral("Doc 6999"));

        ui::Program ended(root, test::dialogs(), m_browsers->factory());
        QTreeView *keyed = search(ended);
        keyed->setCurrentIndex(keyed->model()->index(0, 0)); // the first result clicked
        QTest::keyClick(keyed, Qt::Key_End);
        QCOMPARE(keyed->currentIndex().data().toString(), QStringLiteral("Doc 6999"));

        ui::Program typed(root, test::dialogs(), m_browsers->factory());
        QTreeView *typedIn = search(typed);
        typedIn->setFocus();
        // The whole title is needed, space included: up to "doc 699" ten titles still match, and
        // only the last digit singles out row 2998.
        QTest::keyClicks(typedIn, QStringLiteral("doc 6998"));
        QCOMPARE(typedIn->currentIndex().data().toString(), QStringLiteral("Doc 6998"));
    }

    void aLongCountOnTheResultsTab_leavesTheCatalogWindowItsSize()
    {
        std::ostringstream rub;
        rub << "0|0|ai_Folder|R|\r\n";
        for (int i = 1; i <= 30000; ++i)
            rub << i << "|0|htm|Doc " << i << "|d" << i << ".htm\r\n";
        QTemporaryDir dir;
        ui::Program big(writeLibrary(dir, rub.str(), "W=1\r\n"), test::dialogs(), m_browsers->factory());
        big.showWindows();
        QVERIFY(QTest::qWaitForWindowExposed(big.windows().RubForm));
        // Taken once the window is on the screen and before the search, so that the long tab text
        // is the only thing that can change it.
        const QSize before = big.windows().RubForm->size();
        big.windows().MainForm->m_scopeButtons->button(0)->click();
        big.windows().MainForm->Edit1->setText(QStringLiteral("doc"));
        big.windows().MainForm->Search->trigger();
        QCOMPARE(big.windows().RubForm->RubSP->tabText(1), QStringLiteral("&Найдено: 30000"));
        QTest::qWait(50); // a window that grew would be laid out again by now
        QCOMPARE(big.windows().RubForm->size(), before);
        // The count is read whole; the catalog tab gives up its room instead.
        const QTabBar *tabs = big.windows().RubForm->RubSP->tabBar();
        // Serves as the measure of the width that the text needs. It is given the same style
        // sheet, icons and texts, does not stretch its tabs, and at 1000 pixels has no need to
        // squeeze them. The real results tab must be at least as wide, or its count would be cut.
        QTabBar whole; // the same tabs with all the room they ask for
        whole.setStyleSheet(big.windows().RubForm->RubSP->styleSheet());
        for (int i = 0; i < tabs->count(); ++i)
            whole.addTab(tabs->tabIcon(i), tabs->tabText(i));
        whole.setDocumentMode(true);
        whole.setExpanding(false);
        whole.resize(1000, 40);
        QVERIFY(tabs->tabRect(1).width() >= whole.tabRect(1).width());
    }

    // No scope or type is chosen here, so Enter searches with the choices that a start without
    // remembered settings gives.
    void enterInTheEditBox_searches()
    {
        w().MainForm->Edit1->clear();
        test::typeText(w().MainForm->Edit1, QStringLiteral("налог"));
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_Return);
        QCOMPARE(w().RubForm->StatusBar1->text(), QStringLiteral("Найдено документов: 2"));
    }

    void choosingARowOrADocumentNode_opensItInTheViewer()
    {
        searchFor(QStringLiteral("кодекс"), 0);
        QTreeView *list = w().RubForm->ListView1;
        // Forgets the pages opened before, so that the comparison below holds only what the two
        // selections cause.
        viewer().navigations.clear();
        // Row 1 is docs/nk.htm and row 2 is docs/uk.htm. The second selection reports the row it
        // leaves as well as the one it reaches, hence nk, nk, uk.
        test::selectRow(list, 1);
        test::selectRow(list, 2); // the row that loses the selection opens its document first
        QCOMPARE(viewer().navigations, (std::vector<std::string>{folder() + "docs/nk.htm", folder() + "docs/nk.htm",
                                                                 folder() + "docs/uk.htm"}));

        viewer().navigations.clear();
        QTreeView *tree = w().RubForm->TreeView1;
        const QModelIndex root = tree->model()->index(0, 0);
        tree->setCurrentIndex(tree->model()->index(1, 0, root)); // a section opens nothing
        QVERIFY(viewer().navigations.empty());
        tree->setCurrentIndex(tree->model()->index(2, 0, root)); // Кодекс чести, found as Docs/Honor.htm
        QCOMPARE(viewer().navigations, (std::vector<std::string>{folder() + "Docs/Honor.htm"}));
    }

    // Closing the viewer only hides it: the window object lives on, and choosing a document shows
    // the same one again.
    void aViewerClosedByItsFrame_comesBackWhenADocumentIsChosen()
    {
        searchFor(QStringLiteral("кодекс"), 0);
        w().NavigatorForm->show();
        w().NavigatorForm->close(); // the window manager's close button
        QVERIFY(w().NavigatorForm->isHidden());
        viewer().navigations.clear();
        test::selectRow(w().RubForm->ListView1, 1);
        QVERIFY(!viewer().navigations.empty());
        QVERIFY(w().NavigatorForm->isVisible());
    }

    void restingThePointerOnARow_selectsIt()
    {
        searchFor(QStringLiteral("кодекс"), 0);
        QTreeView *list = w().RubForm->ListView1;
        w().RubForm->RubSP->setCurrentIndex(w().RubForm->resultsPageIndex());
        QVERIFY(QTest::qWaitForWindowExposed(w().RubForm));
        viewer().navigations.clear();
        // The pointer is moved without a click. The selection comes after a delay, so the next
        // line keeps checking for a while instead of looking once.
        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
        QTRY_COMPARE(list->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(viewer().navigations.back(), folder() + "Docs/Honor.htm");
        QCOMPARE(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    }

    // Changing the page by hand empties the status text. A search changes the page too, yet its
    // count has to remain, as the title search test checks.
    void switchingPages_clearsTheStatusButSearchesDoNot()
    {
        searchFor(QStringLiteral("кодекс"), 0);
        w().RubForm->RubSP->setCurrentIndex(w().RubForm->treePageIndex());
        QCOMPARE(w().RubForm->StatusBar1->text(), QString());
    }

    void toggles_hideAndShowTheWindowsWithCheckMarks()
    {
        struct Toggle {
            Qt::Key key;
            QAction *action;
            QWidget *window;
        };
        // The check mark and the window are tested together in all three states, since the same
        // key has to hide, show and keep the menu in step. The keys go to the edit box of the main
        // window, not to the window being toggled.
        for (const Toggle &t : {Toggle{Qt::Key_D, w().MainForm->Dictionary, w().DictForm},
                                Toggle{Qt::Key_R, w().MainForm->Rubricator, w().RubForm},
                                Toggle{Qt::Key_N, w().MainForm->Viewing, w().NavigatorForm}}) {
            QVERIFY(t.action->isChecked() && t.window->isVisible());
            QTest::keyClick(w().MainForm->Edit1, t.key, Qt::ControlModifier);
            QVERIFY(!t.action->isChecked());
            QVERIFY(!t.window->isVisible());
            QTest::keyClick(w().MainForm->Edit1, t.key, Qt::ControlModifier);
            QVERIFY(t.action->isChecked() && t.window->isVisible());
        }
        // A hidden window keeps its state.
        type(QStringLiteral("су"));
        // One press hides the index window and the next shows it; the filter typed before, "су",
        // must still leave only СУД.
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(rowsOf(w().DictForm->ListBox1->model()), QStringList{QStringLiteral("СУД")});
    }

    void ctrlA_inTheEditBox_opensTheAboutWindowAndAClickClosesIt()
    {
        type(QStringLiteral("налог"));
        QString shown;
        // The about window is modal, so the key press further down does not return until it is
        // closed. The timer is therefore set beforehand and fires inside the window's own event
        // loop, where it reads the version and clicks. If another window or none is on top, the
        // text stays empty and the comparison fails.
        QTimer::singleShot(300, [&] {
            auto *about = qobject_cast<ui::TAboutBox *>(QApplication::activeModalWidget());
            if (!about)
                return;
            shown = about->Version->text();
            QTest::mouseClick(about->Version, Qt::LeftButton);
        });
        QTest::keyClick(w().MainForm->Edit1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(shown, QStringLiteral("Версия 1.0.0.0"));
        // Ctrl+A normally selects everything in a line edit; here the shortcut has to win, with
        // the typed text left unselected.
        QVERIFY(!w().MainForm->Edit1->hasSelectedText());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void helpContents_isEnabledOnceIdleAndDoesNothing()
    {
        // The entry is enabled only when the event loop has run, so the test waits for it instead
        // of checking at once.
        QTRY_VERIFY(w().MainForm->HelpContents1->isEnabled());
        w().MainForm->HelpContents1->trigger();
        QVERIFY(test::dialogs().errors.empty());
    }
};

LEXARIUM_QTEST_MAIN(MainFlowTest)
#include "main_flow_test.moc"
