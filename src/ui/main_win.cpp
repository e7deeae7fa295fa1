/*
 * Builds the main window and turns its controls into searches and requests to the other windows.
 * The actions are made first because the menus, the tool bar and the shortcut filter share them. A
 * search or an edit of the text takes one path: readInputs() copies the controls into the
 * session's main state, then a search function works on the session. Window toggles, help and
 * library changes only go out as signals of m_events. FormCreate() is a separate step that places
 * the window and picks the page for the advert browser.
 */
#include "main_win.h"

#include "about.h"
#include "dict.h"
#include "icons.h"
#include "layout.h"
#include "navigator.h"
#include "rub.h"
#include "settings.h"

#include "browser/text_bridge.h"
#include "browser/web_browser.h"
#include "data/error.h"
#include "data/line_table.h"
#include "data/text.h"
#include "search/search_command.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <random>

namespace lexarium::ui {

namespace {

// How often a long search may repaint the progress bar.
constexpr int kRepaintIntervalMs = 40;
// After a search's results have been painted.
constexpr int kRememberQueryDelayMs = 300;

} // namespace

TMainForm::TMainForm(model::Session &session, Dialogs &dialogs, WindowEvents &events, const BrowserFactory &makeBrowser)
    : m_session(session), m_dialogs(dialogs), m_events(events)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral(" Лексарий"));
    Search = makeAction(QStringLiteral("&Поиск"), QStringLiteral("Поиск"), QKeySequence(QStringLiteral("Ctrl+P")),
                        "system-search", &TMainForm::SearchExecute);
    Dictionary =
        makeAction(QStringLiteral("&Указатель"), QStringLiteral("Указатель"), QKeySequence(QStringLiteral("Ctrl+D")),
                   "accessories-text-editor", &TMainForm::DictionaryExecute);
    Rubricator = makeAction(QStringLiteral("&Каталог"), QStringLiteral("Каталог"),
                            QKeySequence(QStringLiteral("Ctrl+R")), "folder", &TMainForm::RubricatorExecute);
    Viewing = makeAction(QStringLiteral("&Навигатор"), QStringLiteral("Навигатор"),
                         QKeySequence(QStringLiteral("Ctrl+N")), "internet-web-browser", &TMainForm::ViewingExecute);
    About = makeAction(QStringLiteral("&О программе..."), QStringLiteral("О программе..."),
                       QKeySequence(QStringLiteral("Ctrl+A")), nullptr, &TMainForm::AboutExecute);
    FileExit1 = makeAction(QStringLiteral("&Выход"), QStringLiteral("Выход"), {}, "system-log-out",
                           &TMainForm::FileExit1Execute);
    HelpContents1 = makeAction(QStringLiteral("&Вызов справки"), QStringLiteral("Вызов справки"),
                               QKeySequence(Qt::Key_F1), "help-browser", &TMainForm::HelpContents1Execute);
    OpenLibrary = makeAction(QStringLiteral("&Открыть библиотеку…"), QStringLiteral("Открыть другую библиотеку"),
                             QKeySequence(QStringLiteral("Ctrl+O")), "document-open", &TMainForm::OpenLibraryExecute);
    // A checkable action flips its own mark when triggered, before its handler runs. The marks
    // start set.
    for (QAction *toggle : {Dictionary, Rubricator, Viewing}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }
    OneWindow = new QAction(QStringLiteral("В &одном окне"), this);
    OneWindow->setObjectName(QStringLiteral("OneWindow"));
    OneWindow->setCheckable(true);
    OneWindow->setStatusTip(QStringLiteral("Указатель, каталог и навигатор — панелями главного окна"));
    // triggered comes from the user's choice and not from setChecked(), so code can set the mark
    // without asking for the layout to change.
    connect(OneWindow, &QAction::triggered, this, [this](bool on) { emit m_events.oneWindowToggled(on); });
    // Help counts as available once the program runs: enabled at the first idle moment.
    HelpContents1->setEnabled(false);
    QTimer::singleShot(0, this, [this] { HelpContents1->setEnabled(true); });

    buildMenu();
    // Made before buildPanels(), which puts the browser's widget in its last column.
    m_advert = makeBrowser(this, session.folder());
    auto *central = new QWidget;
    auto *rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(buildPanels(), 0);
    m_paneArea = new QSplitter(Qt::Horizontal);
    m_paneArea->setObjectName(QStringLiteral("PaneArea"));
    // The stretch of 1 against the panels' 0 gives the pane area all the height that is left.
    rows->addWidget(m_paneArea, 1);
    setCentralWidget(central);
    restoreSearchChoices();
    // The shortcuts come before the focused control's own use of the keys.
    qApp->installEventFilter(this);
    // The observer holds a bare pointer to this form, so the destructor has to take it back.
    m_session.main().setProgressObserver([this] { onProgress(); });
    Edit1->setFocus();

    // Single-shot and restarted by each search, so queries are written to the settings once, after
    // the last of a quick series.
    m_rememberQuery.setSingleShot(true);
    m_rememberQuery.setInterval(kRememberQueryDelayMs);
    connect(&m_rememberQuery, &QTimer::timeout, this, Guarded(m_dialogs, this, &TMainForm::rememberPendingQuery));
}

TMainForm::~TMainForm()
{
    // A query made less than 300 ms ago is still waiting and would be lost. Then the session and
    // the application are detached, so that neither calls a form that is gone.
    rememberPendingQuery();
    m_session.main().setProgressObserver({});
    qApp->removeEventFilter(this);
}

QAction *TMainForm::makeAction(const QString &caption, const QString &hint, const QKeySequence &shortcut,
                               const char *icon, void (TMainForm::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    // The shortcut works from whichever of the program's windows has the focus, not just from this
    // one.
    action->setShortcutContext(Qt::ApplicationShortcut);
    if (icon)
        action->setIcon(icons::Named(icon));
    connect(action, &QAction::triggered, this, Guarded(m_dialogs, this, handler));
    return action;
}

void TMainForm::buildMenu()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("&Файл"));
    // The recent libraries are listed anew each time the menu opens.
    buildFileMenu();
    connect(FileMenu, &QMenu::aboutToShow, this, Guarded(m_dialogs, this, &TMainForm::fillFileMenu));
    // Filled once now as well, so that the entries have their texts, and the spare ones are
    // hidden, before the menu first opens.
    fillFileMenu();
    ViewMenu = menuBar()->addMenu(QStringLiteral("&Вид"));
    ViewMenu->addActions({Dictionary, Rubricator, Viewing});
    ViewMenu->addSeparator();
    ViewMenu->addAction(OneWindow);
    BookmarksMenu = menuBar()->addMenu(QStringLiteral("&Закладки"));
    BookmarksMenu->setObjectName(QStringLiteral("BookmarksMenu"));
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Справка"));
    help->addAction(HelpContents1);
    help->addSeparator();
    help->addAction(About);
}

// The new button group is handed back through `group` and belongs to the box, so it goes when the
// box does. `selected` must be an index into `items`: its button is used without a null check.
QGroupBox *TMainForm::makeRadioGroup(const QString &caption, const QStringList &items, int selected,
                                     QButtonGroup *&group)
{
    auto *box = new QGroupBox(caption);
    box->setFixedSize(105, 73);
    // The groups are as narrow as the design's: their text is set a little smaller to fit.
    box->setFont(SmallerFont(box->font()));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(0);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i]);
        // The id is given outright, since ids that Qt assigns itself are negative and could not be
        // turned into the enums.
        group->addButton(button, i);
        layout->addWidget(button);
    }
    group->button(selected)->setChecked(true);
    return box;
}

void TMainForm::buildToolBar()
{
    ToolBar1 = new QToolBar;
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Seven buttons share a column 169 pixels wide.
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; border-top: 1px solid palette(mid);"
                                           " border-bottom: 1px solid palette(mid); }"
                                           " QToolButton { padding: 1px; margin: 0px; }"));
    ToolBar1->addAction(Search);
    ToolBar1->addSeparator();
    ToolBar1->addActions({Dictionary, Rubricator, Viewing});
    ToolBar1->addSeparator();
    ToolBar1->addAction(HelpContents1);
    ToolBar1->addSeparator();
    ToolBar1->addAction(FileExit1);
}

QWidget *TMainForm::buildPanels()
{
    auto *panel1 = new QWidget;
    auto *columns = new QHBoxLayout(panel1);
    columns->setContentsMargins(10, 4, 10, 4);
    columns->setSpacing(6);

    // Index 2, the text scope, and index 0 of the types below are the defaults;
    // restoreSearchChoices() passes them on for settings that hold no choice.
    RadioGroup1 = makeRadioGroup(
        QStringLiteral(" Искать: "),
        {QStringLiteral("в названии"), QStringLiteral("в разделе"), QStringLiteral("в тексте")}, 2, m_scopeButtons);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // idClicked follows a click, by the user or by click(), but not setChecked(). Code that only
    // sets a button has to call RadioGroup1Click() itself.
    connect(m_scopeButtons, &QButtonGroup::idClicked, this, Guarded(m_dialogs, this, &TMainForm::RadioGroup1Click));
    RadioGroup2 = makeRadioGroup(QStringLiteral(" Тип поиска: "),
                                 {QStringLiteral("точный"), QStringLiteral("по маске"), QStringLiteral("логический")},
                                 0, m_typeButtons);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    // Beside the types: exact and logical queries may find every form of a word.
    WordForms = new QCheckBox(QStringLiteral("все формы слова"));
    WordForms->setObjectName(QStringLiteral("WordForms"));
    WordForms->setToolTip(QStringLiteral("Точный и логический поиск находят и другие формы слова: "
                                         "налог — налога, налогов"));
    WordForms->setFont(SmallerFont(WordForms->font()));

    auto *panel4 = new QWidget;
    panel4->setFixedWidth(169);
    auto *stack = new QVBoxLayout(panel4);
    stack->setContentsMargins(3, 3, 3, 3);
    stack->setSpacing(2);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedHeight(21);
    Edit1->setAccessibleName(QStringLiteral("Текст для поиска"));
    // textChanged also follows setText(), so a query taken from the history or from searchText()
    // reaches the session just as typed text does.
    connect(Edit1, &QLineEdit::textChanged, this, Guarded(m_dialogs, this, &TMainForm::Edit1Change));
    // Enter searches, as the Search command does.
    connect(Edit1, &QLineEdit::returnPressed, this, Guarded(m_dialogs, this, &TMainForm::SearchExecute));
    buildToolBar();
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("Ход поиска"));
    stack->addWidget(Edit1);
    stack->addWidget(ToolBar1);
    stack->addWidget(ProgressBar1);

    QWidget *advert = m_advert->widget();
    // As tall as the radio groups beside it at the least; the stretch of 1 below gives it the
    // width they leave.
    advert->setMinimumHeight(73);
    advert->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    columns->addWidget(RadioGroup1, 0, Qt::AlignTop);
    columns->addWidget(RadioGroup2, 0, Qt::AlignTop);
    columns->addWidget(WordForms, 0, Qt::AlignTop);
    columns->addWidget(panel4, 0, Qt::AlignTop);
    columns->addWidget(advert, 1);
    return panel1;
}

void TMainForm::FormCreate()
{
    const QRect place = ScreenLayout::mainWindow(ScreenMetrics::primary());
    SetOuterGeometry(this, place);

    const data::LibraryFolder &folder = m_session.folder();
    const char *list = "Reclama\\Reclama.txt";
    const data::LineTable lines = data::LineTable::LoadLines(folder.ResolveFile(list), folder.DisplayPath(list));
    for (std::int32_t i = 0; i < lines.count(); ++i) {
        data::CheckLineLength(lines.line(i), static_cast<std::size_t>(i) + 1);
        m_reclamaList.emplace_back(lines.line(i));
    }

    // Every start draws anew; the last line is never drawn where there are two or more.
    std::mt19937 random(
        static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto count = static_cast<int>(m_reclamaList.size());
    // With five lines the draw is from 0 to 3, with two lines it is 0. One line or none skips the
    // draw and also gives 0.
    const int drawn = count >= 2 ? std::uniform_int_distribution<int>(0, count - 2)(random) : 0;
    // Reached only with an empty list, where 0 is drawn from a count of 0. A single line passes.
    if (drawn >= count)
        throw data::Error("List index out of bounds (" + std::to_string(drawn) + ")");
    // A page outside the library folder is not shown.
    if (const auto url = folder.Url(m_reclamaList[static_cast<std::size_t>(drawn)]))
        m_advert->Navigate(*url);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    m_reclamaList.clear();
    event->accept();
    // The other windows only hide when asked to close; the program ends all the same.
    QCoreApplication::exit(0);
}

// Installed on the application, so it sees the events of every object before they do. Returning
// true ends an event's delivery; whatever is not handled here goes on to the base class.
bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // stepQueryHistory() returns true even at the ends of the history, so the box itself gets
        // neither arrow key.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && stepQueryHistory(key))
            return true;
    }
    // Qt asks the focused control first whether it wants a key for itself. Ctrl+A in the search
    // box would select the text there; answered here, it opens the About box. A disabled form
    // leaves the question to the control.
    if (event->type() == QEvent::ShortcutOverride && isEnabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        // FileExit1 is not in this list because it is made with an empty shortcut.
        for (const QAction *action : {Search, Dictionary, Rubricator, Viewing, About, OpenLibrary, HelpContents1}) {
            if (action->shortcut() == pressed) {
                event->ignore(); // let the shortcut have the key
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Called before each search function, which sees the controls only through the session. The casts
// rely on one button of each group being checked: with none, checkedId() is -1.
void TMainForm::readInputs()
{
    model::MainState &main = m_session.main();
    main.setQueryText(browser::FromQString(Edit1->text()));
    // The buttons' ids are their places, in the order of the enums.
    main.setSearchScope(static_cast<model::MainState::Scope>(m_scopeButtons->checkedId()));
    main.setSearchType(static_cast<model::MainState::Type>(m_typeButtons->checkedId()));
    main.setWordForms(WordForms->isChecked());
}

void TMainForm::restoreSearchChoices()
{
    const ReaderSettings settings;
    const int scope = settings.searchScope(m_scopeButtons->checkedId());
    const int type = settings.searchType(m_typeButtons->checkedId());
    // A stored number that matches no button gives null here, and the button already checked stays
    // so.
    if (QAbstractButton *button = m_scopeButtons->button(scope))
        button->setChecked(true);
    if (QAbstractButton *button = m_typeButtons->button(type))
        button->setChecked(true);
    WordForms->setChecked(settings.wordForms());
    // setChecked() above sends no idClicked, so the type group and the word forms box are enabled
    // or disabled by hand.
    RadioGroup1Click(m_scopeButtons->checkedId());
    // Connected last: setting the word forms box above sends toggled, which would write the
    // choices back while they are being read.
    connect(m_scopeButtons, &QButtonGroup::idClicked, this, &TMainForm::rememberSearchChoices);
    connect(m_typeButtons, &QButtonGroup::idClicked, this, &TMainForm::rememberSearchChoices);
    connect(WordForms, &QCheckBox::toggled, this, &TMainForm::rememberSearchChoices);
}

void TMainForm::rememberSearchChoices()
{
    ReaderSettings().setSearchChoices(m_scopeButtons->checkedId(), m_typeButtons->checkedId(), WordForms->isChecked());
}

void TMainForm::rememberQueryLater(const QString &query)
{
    // A list and not a single string, so a second search within the delay does not push out the
    // first query. The timer fires only from the event loop, so the settings are not written while
    // the search keeps that loop waiting.
    m_pendingQueries.append(query);
    m_rememberQuery.start();
}

void TMainForm::rememberPendingQuery()
{
    // Stopped first because the destructor and stepQueryHistory() also call this, ahead of the
    // timer; it then has nothing left to do later.
    m_rememberQuery.stop();
    if (m_pendingQueries.isEmpty())
        return;
    ReaderSettings settings;
    for (const QString &query : std::as_const(m_pendingQueries))
        settings.rememberQuery(query);
    m_pendingQueries.clear();
}

// Moves m_queryStep through the stored queries, where -1 stands for an empty box. With three
// queries, Up from -1 gives 0, 1 and 2 and then changes nothing; Down from 0 empties the box, and
// a further Down is ignored.
bool TMainForm::stepQueryHistory(int key)
{
    // Written out first, so that a query just searched for is already in the list read below.
    rememberPendingQuery();
    const QStringList queries = ReaderSettings().queries();
    const int step = key == Qt::Key_Up ? m_queryStep + 1 : m_queryStep - 1;
    if (step < -1 || step >= queries.size())
        return true;
    m_queryStep = step;
    Edit1->setText(step < 0 ? QString() : queries[step]);
    return true;
}

void TMainForm::searchText(const QString &text)
{
    // The words of the text: a logical query joins them with "&".
    static const QRegularExpression notWord(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    // Runs of anything but letters, digits and underscores separate the words, so "налог, сбор"
    // becomes "налог&сбор". A text of punctuation alone gives no words, and the form is left
    // untouched.
    const QStringList words = text.split(notWord, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString query = words.join(QLatin1Char('&'));
    // The scope is clicked before the type: its handler enables the type group, and click() does
    // nothing on a disabled button. Clicking rather than checking also stores the choices.
    m_scopeButtons->button(static_cast<int>(model::MainState::Scope::Text))->click();
    const bool oneWord = words.size() == 1;
    m_typeButtons->button(static_cast<int>(oneWord ? model::MainState::Type::Exact : model::MainState::Type::Logical))
        ->click();
    // The text is set after both buttons, so the Edit1Change() it sets off already reads the new
    // scope and type.
    Edit1->setText(query);
    activateWindow();
    SearchExecute();
}

void TMainForm::SearchExecute()
{
    // Declared first, so it is destroyed last, after the search and its context are done.
    ViewRefresh refresh(m_events);
    readInputs();
    rememberQueryLater(Edit1->text());
    // The next Up starts again from the first stored query.
    m_queryStep = -1;
    // Started before the search, so the bar is not repainted in the first 40 ms and a quick search
    // costs no painting.
    m_sinceRepaint.start();
    search::SearchContext ctx(m_session, m_dialogs);
    search::SearchExecute(ctx);
}

void TMainForm::Edit1Change()
{
    // Same order as in SearchExecute(), but the query is not remembered: it would store each
    // half-typed word.
    ViewRefresh refresh(m_events);
    readInputs();
    search::SearchContext ctx(m_session, m_dialogs);
    search::Edit1Change(ctx);
}

void TMainForm::onProgress()
{
    // A long search repaints the bar a few dozen times a second, no more.
    if ((++m_progressCalls & 63) != 0)
        return;
    // The timer is invalid until the first search starts it; progress reported before that is
    // shown without a wait.
    if (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kRepaintIntervalMs)
        return;
    m_sinceRepaint.restart();
    syncProgress();
    // repaint() draws at once. update() would only queue the drawing until the event loop runs
    // again, which a search in progress holds up.
    ProgressBar1->repaint();
}

void TMainForm::syncProgress()
{
    const model::MainState &main = m_session.main();
    // A maximum below the minimum is raised to it: 5 and 3 give the range 5 to 5. The range comes
    // before the value, because the bar ignores a value outside its range.
    ProgressBar1->setRange(main.progressMin(), std::max(main.progressMin(), main.progressMax()));
    ProgressBar1->setValue(main.GetProgress());
}

// The search type and the word forms count only for a search in the text, so both are disabled for
// the other scopes. Their marks are kept and come back with the text scope.
void TMainForm::RadioGroup1Click(int item)
{
    const bool text = static_cast<model::MainState::Scope>(item) == model::MainState::Scope::Text;
    RadioGroup2->setEnabled(text);
    WordForms->setEnabled(text);
}

// The three toggles only send a signal: the form neither shows nor hides the other windows itself.
void TMainForm::DictionaryExecute() { emit m_events.indexWindowToggled(); }
void TMainForm::RubricatorExecute() { emit m_events.catalogWindowToggled(); }
void TMainForm::ViewingExecute() { emit m_events.viewerToggled(); }

void TMainForm::AboutExecute()
{
    TAboutBox box(this);
    box.exec();
}

// Goes through closeEvent(), so the menu command and the window's close button end the program the
// same way.
void TMainForm::FileExit1Execute() { close(); }

void TMainForm::HelpContents1Execute() { emit m_events.helpAsked(); }

void TMainForm::buildFileMenu()
{
    FileMenu->addAction(OpenLibrary);
    // The number of entries is fixed here; fillFileMenu() later changes only their texts and
    // visibility. Each entry keeps its place in the list, not a path, and looks the path up when
    // chosen.
    for (int i = 0; i < ReaderSettings::kRecentCount; ++i) {
        QAction *entry = FileMenu->addAction(QString());
        connect(entry, &QAction::triggered, this, Guarded(m_dialogs, [this, i] {
                    const QStringList recent = ReaderSettings().recentLibraries();
                    // The list is read afresh, so it may have become shorter since the menu was
                    // filled; an entry past its end does nothing.
                    if (i < recent.size())
                        emit m_events.libraryAsked(recent[i]);
                }));
        m_recentActions.push_back(entry);
    }
    FileMenu->addSeparator();
    FileMenu->addAction(Search);
    FileMenu->addSeparator();
    FileMenu->addAction(FileExit1);
}

void TMainForm::fillFileMenu()
{
    const QStringList recent = ReaderSettings().recentLibraries();
    for (int i = 0; i < static_cast<int>(m_recentActions.size()); ++i) {
        // With two recent libraries the entries 0 and 1 are shown as "&1 …" and "&2 …", the digit
        // being the key that picks them, and the rest are hidden.
        m_recentActions[static_cast<std::size_t>(i)]->setVisible(i < recent.size());
        if (i < recent.size())
            m_recentActions[static_cast<std::size_t>(i)]->setText(
                QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(recent[i])));
    }
}

void TMainForm::OpenLibraryExecute()
{
    // The dialog starts at the open library's folder, and an empty answer leaves that library
    // open. LibraryHost::open() puts off the exchange of windows, so this form still exists when
    // the signal returns.
    const QString folder = m_dialogs.ChooseLibraryFolder(QString::fromStdString(m_session.folder().path()));
    if (!folder.isEmpty())
        emit m_events.libraryAsked(folder);
}

} // namespace lexarium::ui
