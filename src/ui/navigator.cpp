/*
 * Shows library pages in an embedded browser and keeps an address list, a status line and a
 * catalog link in step with it. Buttons, keys and the list only ask the browser to move; what
 * follows comes back as signals. BeforeNavigate2 records or reselects the address, TitleChange
 * puts the title on that entry, and PageShown reports library pages to the catalog. The history
 * vector and the combo box hold the same entries at the same indexes, so both must grow together.
 * Call FormCreate after construction: it places the window and opens the home page.
 */
#include "navigator.h"

#include "find_bar.h"
#include "icons.h"
#include "layout.h"
#include "resources.h"
#include "settings.h"

#include "browser/text_bridge.h"
#include "browser/web_browser.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace lexarium::ui {

namespace {

// Subtracts 32, the distance between lower and upper case Latin letters: 'a' (97) becomes 'A'
// (65). Bytes outside a to z pass unchanged, Cyrillic ones included.
unsigned char foldLatin(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// One above Qt::UserRole, which QComboBox itself uses for an item's user data.
// WebBrowser1TitleChange writes under this role and the delegate below reads it.
constexpr int kTitleRole = Qt::UserRole + 1;

// The address list's entries show their page's title beside the address; the edit line
// keeps the address alone.
class HistoryItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills option->text with the address, so it has to run before the title is
        // put in front. An entry without a title yet shows the bare address.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString title = index.data(kTitleRole).toString();
        if (!title.isEmpty())
            option->text = title + QStringLiteral("  —  ") + option->text;
    }
};

} // namespace

// Builds the controls first, then the browser, then whatever needs the browser. The order matters:
// the browser's slots write to the status label, the address list and the buttons, and the find
// bar takes a reference to the browser. No page is opened here.
TNavigatorForm::TNavigatorForm(data::LibraryFolder folder, const BrowserFactory &makeBrowser)
    : QMainWindow(nullptr, static_cast<Qt::WindowFlags>(ToolWindowFlags())), m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("NavigatorForm"));
    setWindowTitle(QStringLiteral(" Навигатор"));

    ToolBar1 = addToolBar(QString());
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ComboBoxEx1 = new QComboBox(ToolBar1);
    ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
    ComboBoxEx1->setEditable(true);
    // Entries are added by WebBrowser1BeforeNavigate2 alone. If the combo box inserted typed text
    // by itself, its indexes would no longer match m_history.
    ComboBoxEx1->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxEx1->setMaxVisibleItems(8);
    ComboBoxEx1->setIconSize(QSize(16, 16));
    ComboBoxEx1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ComboBoxEx1->setFixedHeight(22);
    // The filter swallows Enter in the edit line; see eventFilter.
    ComboBoxEx1->lineEdit()->installEventFilter(this);
    ToolBar1->addWidget(ComboBoxEx1);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. That is why
    // selectHistoryEntry can move the selection without starting another navigation.
    connect(ComboBoxEx1, &QComboBox::activated, this, &TNavigatorForm::ComboBoxEx1Select);
    ComboBoxEx1->setItemDelegate(new HistoryItemDelegate(ComboBoxEx1));

    addToolBarBreak();
    ToolBar2 = addToolBar(QStringLiteral("Кнопки"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMinimumHeight(38);
    BackCtrl = addButton(QStringLiteral("Назад"), "go-previous", {}, &TNavigatorForm::BackCtrlClick);
    FrwrdCtrl = addButton(QStringLiteral("Вперед"), "go-next", {}, &TNavigatorForm::FrwrdCtrlClick);
    StopCtrl =
        addButton(QStringLiteral("Стоп"), "process-stop", QStringLiteral("Стоп"), &TNavigatorForm::StopCtrlClick);
    ToolButton5 = addButton(QStringLiteral("Обновить"), "view-refresh", QStringLiteral("Обновить"),
                            &TNavigatorForm::ToolButton5Click);
    ToolButton6 =
        addButton(QStringLiteral("Домой"), "go-home", QStringLiteral("Домой"), &TNavigatorForm::ToolButton6Click);
    ToolButton1 = addButton(QStringLiteral("Печать"), "document-print", {}, &TNavigatorForm::ToolButton1Click);
    BackCtrl->setObjectName(QStringLiteral("BackCtrl"));
    FrwrdCtrl->setObjectName(QStringLiteral("FrwrdCtrl"));
    StopCtrl->setObjectName(QStringLiteral("StopCtrl"));
    addHistoryMenu(BackCtrl, false);
    addHistoryMenu(FrwrdCtrl, true);

    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusBar1, 1);

    m_browser = makeBrowser(this, m_folder);
    setCentralWidget(m_browser->widget());
    connect(m_browser, &browser::WebBrowser::StatusTextChange, this, &TNavigatorForm::WebBrowser1StatusTextChange);
    connect(m_browser, &browser::WebBrowser::TitleChange, this, &TNavigatorForm::WebBrowser1TitleChange);
    connect(m_browser, &browser::WebBrowser::CommandStateChange, this, &TNavigatorForm::WebBrowser1CommandStateChange);
    connect(m_browser, &browser::WebBrowser::BeforeNavigate2, this, &TNavigatorForm::WebBrowser1BeforeNavigate2);
    connect(m_browser, &browser::WebBrowser::PageShown, this, &TNavigatorForm::onPageShown);
    // Each step is a tenth of the natural size: 2 steps add 0.2, and -1 takes 0.1 away.
    connect(m_browser, &browser::WebBrowser::ZoomStepped, this, [this](int steps) { zoomBy(0.1 * steps); });
    connect(m_browser, &browser::WebBrowser::SearchAsked, this,
            [this](const std::string &text) { emit searchAsked(browser::ToQString(text)); });

    SavePdfButton = addButton(QStringLiteral("В PDF"), "document-save-as", QStringLiteral("Сохранить страницу в PDF"),
                              &TNavigatorForm::SavePdfClick);
    SavePdfButton->setObjectName(QStringLiteral("SavePdfButton"));
    // The path is decoded as UTF-8 because SavePdfClick passed it to the browser in that encoding.
    // Page titles and addresses go through ToQString instead.
    connect(m_browser, &browser::WebBrowser::PdfSaved, this, [this](const std::string &path, bool ok) {
        const QString file = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
        StatusBar1->setText(ok ? QStringLiteral("Страница сохранена в PDF: ") + file
                               : QStringLiteral("Не удалось сохранить PDF: ") + file);
    });
    m_followCatalog = new QAction(icons::Named("edit-find"), QStringLiteral("В каталоге"), this);
    m_followCatalog->setObjectName(QStringLiteral("FollowCatalog"));
    m_followCatalog->setCheckable(true);
    // Set before the toggled signal is connected, so loading the stored choice does not write it
    // back to the settings.
    m_followCatalog->setChecked(ReaderSettings().catalogFollowsPage());
    m_followCatalog->setToolTip(QStringLiteral("Показывать открытую страницу в каталоге"));
    connect(m_followCatalog, &QAction::toggled, this, [](bool on) { ReaderSettings().setCatalogFollowsPage(on); });
    auto *follow = new QToolButton(ToolBar2);
    follow->setDefaultAction(m_followCatalog);
    follow->setObjectName(QStringLiteral("FollowCatalogButton"));
    follow->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    follow->setMinimumSize(56, 36);
    follow->setFont(SavePdfButton->font());
    follow->setAutoRaise(true);
    ToolBar2->addWidget(follow);
    m_findBar = new FindBar(*m_browser, this);
    addToolBar(Qt::BottomToolBarArea, m_findBar);
    addReaderShortcuts();
    // The stored factor is applied directly rather than through zoomBy, which would save it again
    // and put a zoom message in the status line.
    m_browser->SetZoomFactor(ReaderSettings().zoom());
}

void TNavigatorForm::addShortcut(const QList<QKeySequence> &keys, const std::function<void()> &handler)
{
    // The keys work from every window: a hidden viewer is shown first.
    auto *action = new QAction(this);
    action->setShortcuts(keys);
    // Application scope lets a key pressed in another window of the program reach the viewer. Such
    // a key must therefore not be bound a second time elsewhere, or Qt finds it ambiguous and
    // triggers neither action.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [this, handler] {
        if (!isVisible())
            emit revealAsked();
        // Runs after revealAsked, so that a directly connected receiver has already shown the
        // window when, for example, the find bar opens.
        handler();
    });
    addAction(action);
    m_readerActions.append(action);
}

// Gives a button a drop-down list of the pages behind or ahead. MenuButtonPopup keeps the plain
// click on the button for a single step and opens the list from the arrow beside it.
void TNavigatorForm::addHistoryMenu(QToolButton *button, bool forward)
{
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, forward] {
        // The list is rebuilt at every opening, since the browser's history changes between
        // openings. Clearing also deletes the previous actions, which the menu owns, together with
        // their connections.
        menu->clear();
        const auto entries = forward ? m_browser->ForwardEntries() : m_browser->BackEntries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QString title = browser::ToQString(entries[i].title);
            QAction *entry = menu->addAction(title.isEmpty() ? browser::ToQString(entries[i].url) : title);
            entry->setToolTip(browser::ToQString(entries[i].url));
            // Entry 0 counts as one step away, so the third entry (i = 2) becomes GoHistory(3) in
            // the forward list and GoHistory(-3) in the back list.
            const int steps = static_cast<int>(i) + 1;
            connect(entry, &QAction::triggered, this,
                    [this, steps, forward] { m_browser->GoHistory(forward ? steps : -steps); });
        }
    });
}

// Compares canonical paths, in which links and ".." are resolved, so a page reached by another
// spelling of the folder still counts as inside. A fragment is not part of the local file path and
// is lost here; shownPage puts it back.
std::optional<std::string> TNavigatorForm::relativeOf(const std::string &url) const
{
    const QUrl address(browser::ToQString(url));
    if (!address.isLocalFile())
        return std::nullopt;
    const QString file = QFileInfo(address.toLocalFile()).canonicalFilePath();
    // The closing slash keeps a sibling folder from matching: "/lib2/a.html" does not start with
    // "/lib/". It also makes the cut below exact, as "/lib/x/a.html" without its first 5
    // characters is "x/a.html".
    const QString folder = QDir(QString::fromStdString(m_folder.path())).canonicalPath() + QLatin1Char('/');
    // canonicalFilePath is empty when the file does not exist, and such a page counts as outside
    // the library.
    if (file.isEmpty() || !file.startsWith(folder))
        return std::nullopt;
    return browser::FromQString(file.mid(folder.size()));
}

// Passes a library page on to the catalog unless following is switched off. Pages outside the
// folder, such as the help page, give no relative path and are not reported.
void TNavigatorForm::onPageShown(const std::string &url)
{
    // The page the viewer opens by itself at start is the library's home page, which no
    // catalog lists: looking it up would only add a pass over the catalog to every start.
    if (m_startPage) {
        const bool start = url == *m_startPage;
        // Dropped after the first page, whichever it was. A later return to the home page is then
        // reported like any other page.
        m_startPage.reset();
        if (start)
            return;
    }
    if (!m_followCatalog->isChecked())
        return;
    if (const auto path = relativeOf(url))
        emit libraryPageShown(*path);
}

// The result can be kept and handed to OpenAddress later. Library pages get a relative address,
// which does not depend on where the library folder lies.
TNavigatorForm::Page TNavigatorForm::shownPage() const
{
    const std::string url = m_browser->LocationURL();
    const QUrl address(browser::ToQString(url));
    if (const auto path = relativeOf(url)) {
        std::string relative = *path;
        // The fragment stays percent-encoded, because OpenAddress appends it to a finished URL
        // without encoding it again.
        if (address.hasFragment())
            relative += "#" + browser::FromQString(address.fragment(QUrl::FullyEncoded));
        return {windowTitle(), relative};
    }
    return {windowTitle(), url};
}

// Takes three routes: an address with a colon goes to the browser as it is, a path the library
// accepts becomes a URL, and a refused path goes to OpenLibraryPage for its status message.
void TNavigatorForm::OpenAddress(const std::string &address)
{
    if (address.find(':') != std::string::npos) {
        m_browser->Navigate(address);
        return;
    }
    // For "x/a.html#p3" hash is 8: the path is "x/a.html" and the tail "#p3" is appended after the
    // path has become a URL. Without a "#" hash is npos, and substr then returns the whole
    // address.
    const std::size_t hash = address.find('#');
    const std::string path = address.substr(0, hash);
    if (const auto url = m_folder.Url(path)) {
        m_browser->Navigate(hash == std::string::npos ? *url : *url + address.substr(hash));
        return;
    }
    OpenLibraryPage(path);
}

// What a reader expects of a viewer: find, zoom, back and forward from the keyboard.
void TNavigatorForm::addReaderShortcuts()
{
    addShortcut({QKeySequence::Find}, [this] { m_findBar->open(); });
    addShortcut({QKeySequence(Qt::Key_F3)}, [this] { stepMatches(false); });
    addShortcut({QKeySequence(Qt::SHIFT | Qt::Key_F3)}, [this] { stepMatches(true); });
    // Ctrl++ is Ctrl+Shift+= on most keyboards: one of the two only, or the press matches
    // twice and does nothing.
    addShortcut({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                [this] { zoomBy(0.1); });
    addShortcut({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomBy(-0.1); });
    addShortcut({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { zoomBy(0); });
    addShortcut({QKeySequence(Qt::ALT | Qt::Key_Left)}, [this] { m_browser->GoBack(); });
    addShortcut({QKeySequence(Qt::ALT | Qt::Key_Right)}, [this] { m_browser->GoForward(); });
}

// A step of exactly 0 means back to 100%; other values are added to the present factor.
void TNavigatorForm::zoomBy(double step)
{
    const double factor = step == 0 ? 1.0 : m_browser->ZoomFactor() + step;
    m_browser->SetZoomFactor(factor);
    // The factor is read back from the browser, so the setting and the message carry the value the
    // browser reports, not the one asked for.
    ReaderSettings().setZoom(m_browser->ZoomFactor());
    StatusBar1->setText(QStringLiteral("Масштаб: %1%").arg(qRound(m_browser->ZoomFactor() * 100)));
}

// F3: the next match of the find bar while it has a text, else the next found word.
void TNavigatorForm::stepMatches(bool backward)
{
    if (!m_findBar->step(backward))
        m_browser->StepHighlight(backward);
}

// Only starts the saving. The outcome arrives through the PdfSaved signal, whose handler in the
// constructor replaces the status text set here.
void TNavigatorForm::SavePdfClick()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = windowTitle().trimmed();
    // A slash in the page title would otherwise be read as a folder in the suggested path: "1/2"
    // is offered as "1-2.pdf".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить страницу в PDF"),
        folder + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("страница") : name) + QStringLiteral(".pdf"),
        QStringLiteral("Документы PDF (*.pdf)"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    StatusBar1->setText(QStringLiteral("Сохранение в PDF: ") + file);
    const QByteArray utf8 = file.toUtf8();
    m_browser->SaveAsPdf(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void TNavigatorForm::ShowHelp()
{
    UseResources();
    m_browser->Navigate("qrc:/lexarium/help/index.html");
    show();
    raise();
}

// The button goes to the end of ToolBar2, so the order of the calls is the order on screen, and
// ToolBar2 must exist before the first call. The toolbar owns the button.
QToolButton *TNavigatorForm::addButton(const QString &caption, const char *icon, const QString &hint,
                                       void (TNavigatorForm::*handler)())
{
    auto *button = new QToolButton(ToolBar2);
    button->setText(caption);
    button->setIcon(icons::Named(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumSize(56, 36);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    ToolBar2->addWidget(button);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

// The folder decides whether the path is acceptable; without a URL from it nothing is navigated
// and the present page stays.
void TNavigatorForm::OpenLibraryPage(std::string_view relative, const model::FoundWords *found)
{
    if (const auto url = m_folder.Url(relative)) {
        // The words are handed over before Navigate, so that the browser already has them when the
        // page loads. A null pointer or an empty word list leaves highlighting out.
        if (found && !found->words.empty())
            m_browser->HighlightNext(*url, found->words, found->fragments);
        m_browser->Navigate(*url);
        return;
    }
    StatusBar1->setText(QStringLiteral("Не открыто: путь ведёт за пределы библиотеки: ") +
                        browser::ToQString(m_folder.DisplayPath(relative)));
}

void TNavigatorForm::FormCreate()
{
    SetOuterGeometry(this, ScreenLayout::navigatorWindow(ScreenMetrics::primary()));
    StatusBar1->setText(browser::ToQString(m_folder.DisplayPath("index.html")));
    // Set before the page is opened, because onPageShown compares the first page shown with it.
    m_startPage = m_folder.Url("index.html");
    OpenLibraryPage("index.html");
}

// Closing only hides the window, so the page, the history and the find bar are still there when it
// is shown again.
void TNavigatorForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

bool TNavigatorForm::eventFilter(QObject *watched, QEvent *event)
{
    // A typed address and Enter open nothing: only a choice from the list does.
    if (watched == ComboBoxEx1->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true ends the event here, so neither the edit line nor the combo box sees
        // Enter. Key_Enter is the one on the numeric keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TNavigatorForm::BackCtrlClick() { m_browser->GoBack(); }
void TNavigatorForm::FrwrdCtrlClick() { m_browser->GoForward(); }
void TNavigatorForm::StopCtrlClick() { m_browser->Stop(); }
void TNavigatorForm::ToolButton5Click() { m_browser->Refresh(); }
void TNavigatorForm::ToolButton6Click() { OpenLibraryPage("index.html"); }

void TNavigatorForm::ToolButton1Click()
{
    // Printing never reports an error.
    try {
        m_browser->ExecWB(browser::WebBrowser::PrintCommand, 0);
    } catch (...) {
    }
}

// The index is checked against m_history, from which the address is taken, and not against the
// text in the edit line.
void TNavigatorForm::ComboBoxEx1Select(int index)
{
    if (index >= 0 && index < static_cast<int>(m_history.size()))
        m_browser->Navigate(m_history[static_cast<std::size_t>(index)]);
}

void TNavigatorForm::WebBrowser1StatusTextChange(const std::string &text)
{
    StatusBar1->setText(browser::ToQString(text));
}

// The title goes to the selected entry, which WebBrowser1BeforeNavigate2 chose for the page.
// Before the first navigation there is no entry, the index is -1 and only the window title
// changes.
void TNavigatorForm::WebBrowser1TitleChange(const std::string &text)
{
    setWindowTitle(browser::ToQString(text));
    const int current = ComboBoxEx1->currentIndex();
    if (current >= 0)
        ComboBoxEx1->setItemData(current, browser::ToQString(text), kTitleRole);
}

void TNavigatorForm::WebBrowser1CommandStateChange(int command, bool enable)
{
    switch (command) {
    // This notice says only that something may have changed, so the enable flag is not used and
    // the browser is asked whether it is still loading.
    case browser::WebBrowser::CommandStateMayHaveChanged: StopCtrl->setEnabled(m_browser->Busy()); break;
    case browser::WebBrowser::CommandForward: FrwrdCtrl->setEnabled(enable); break;
    case browser::WebBrowser::CommandBack: BackCtrl->setEnabled(enable); break;
    default: break;
    }
}

bool TNavigatorForm::HistoryEqual(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts to unsigned char keep bytes above 127 from turning negative where char is
        // signed.
        if (foldLatin(static_cast<unsigned char>(a[i])) != foldLatin(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A known address is selected again where it stands instead of being added twice. The comparison
// ignores Latin case, so "A.html" finds "a.html" and the first spelling stays in the list.
void TNavigatorForm::WebBrowser1BeforeNavigate2(const std::string &url)
{
    const auto found = std::find_if(m_history.begin(), m_history.end(),
                                    [&](const std::string &entry) { return HistoryEqual(entry, url); });
    if (found != m_history.end()) {
        selectHistoryEntry(static_cast<int>(found - m_history.begin()));
        return;
    }
    m_history.push_back(url);
    ComboBoxEx1->addItem(icons::Named("text-x-generic"), browser::ToQString(url));
    // The new entry is the last one, so count() - 1 is also its index in m_history.
    selectHistoryEntry(ComboBoxEx1->count() - 1);
}

void TNavigatorForm::selectHistoryEntry(int index)
{
    // The selected entry shows a black page, the others a grey one.
    const QIcon page = icons::Named("text-x-generic");
    const QIcon grey(page.pixmap(16, 16, QIcon::Disabled));
    // Read before setCurrentIndex replaces it. It is -1 when nothing was selected, and it equals
    // index when the page is already the current entry; neither case needs a grey icon.
    const int previous = ComboBoxEx1->currentIndex();
    if (previous >= 0 && previous != index)
        ComboBoxEx1->setItemIcon(previous, grey);
    ComboBoxEx1->setItemIcon(index, page);
    ComboBoxEx1->setCurrentIndex(index);
}

} // namespace lexarium::ui
