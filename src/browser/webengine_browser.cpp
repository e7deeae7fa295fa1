#include "webengine_browser.h"

#include "library_guard.h"
#include "text_bridge.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

// Resources of a static library are made known by hand: nothing else refers to them.
static void initBrowserResources() { Q_INIT_RESOURCE(browser); }

namespace lexarium::browser {

namespace {

// The view with a context menu of what works here: no saving, no new windows, no inspector;
// select all, and a search of the library for the selected words. The wheel with Ctrl held
// zooms as the zoom keys do, so that the viewer knows the zoom and keeps it.
class View final : public QWebEngineView
{
public:
    View(QWidget *parent, WebBrowser &browser) : QWebEngineView(parent), m_browser(browser) {}

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu *menu = createStandardContextMenu();
        if (!menu)
            return;
        RemoveIdleEntries(*menu, *page());
        addReaderEntries(*menu);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    // The page is drawn by a child widget made with the page; the wheel reaches that one.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        return QWebEngineView::event(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                const int delta = wheel->angleDelta().y();
                if (delta != 0)
                    emit m_browser.ZoomStepped(delta > 0 ? 1 : -1);
                return true;
            }
        }
        return QWebEngineView::eventFilter(watched, event);
    }

private:
    void addReaderEntries(QMenu &menu)
    {
        QAction *selectAll = page()->action(QWebEnginePage::SelectAll);
        selectAll->setText(QStringLiteral("Выделить всё"));
        if (!menu.actions().contains(selectAll))
            menu.addAction(selectAll);
        if (QAction *copyLink = page()->action(QWebEnginePage::CopyLinkToClipboard); menu.actions().contains(copyLink))
            copyLink->setText(QStringLiteral("Копировать адрес ссылки"));
        const QString selected = page()->selectedText().simplified();
        if (selected.isEmpty())
            return;
        menu.addSeparator();
        QAction *search = menu.addAction(QStringLiteral("Искать в библиотеке"));
        search->setObjectName(QStringLiteral("searchLibrary"));
        connect(search, &QAction::triggered, this,
                [this, selected] { emit m_browser.SearchAsked(FromQString(selected)); });
    }

    WebBrowser &m_browser;
};

} // namespace

void RemoveIdleEntries(QMenu &menu, QWebEnginePage &page)
{
    for (const QWebEnginePage::WebAction idle :
         {QWebEnginePage::SavePage, QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
          QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::OpenLinkInThisWindow,
          QWebEnginePage::DownloadLinkToDisk, QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
          QWebEnginePage::ViewSource, QWebEnginePage::InspectElement, QWebEnginePage::CopyImageUrlToClipboard,
          QWebEnginePage::CopyMediaUrlToClipboard, QWebEnginePage::ToggleMediaControls,
          QWebEnginePage::ToggleMediaLoop})
        menu.removeAction(page.action(idle));
    // Separators left at either end or in pairs go too.
    QAction *previous = nullptr;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu.removeAction(action);
        else
            previous = action;
    }
    if (previous && previous->isSeparator())
        menu.removeAction(previous);
}

namespace {

QString highlightScript()
{
    QFile file(QStringLiteral(":/lexarium/browser/highlight.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Reports every navigation, of the page and of each of its frames, before it begins.
class Page final : public QWebEnginePage
{
public:
    using Decide = std::function<bool(const QUrl &, bool userClick, bool mainFrame)>;
    Page(QObject *parent, Decide decide) : QWebEnginePage(parent), m_decide(std::move(decide)) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool mainFrame) override
    {
        return m_decide(url, type == NavigationTypeLinkClicked, mainFrame);
    }

private:
    Decide m_decide;
};

bool opensOutside(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The address as the windows show it: Unicode where code page 1251 holds it, else
// percent-encoded, so that an address taken back from the history still opens.
std::string addressText(const QUrl &url)
{
    const QString shown = url.toString();
    const std::string text = FromQString(shown);
    return ToQString(text) == shown ? text : FromQString(QString::fromLatin1(url.toEncoded()));
}

QString readyText() { return QStringLiteral("Готово"); }

// Whether a frame shows anything: a colour other than its corner's, sampled on a grid, away
// from the top left quarter (a renderer may first draw a frame at a small size there, before
// it has the view's own size).
bool showsSomething(const QImage &frame)
{
    constexpr int kStep = 8;
    if (frame.isNull())
        return false;
    const QRgb corner = frame.pixel(0, 0);
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; y += kStep) {
        for (int x = y < height / 4 ? width / 4 : 0; x < width; x += kStep) {
            if (frame.pixel(x, y) != corner)
                return true;
        }
    }
    return false;
}

} // namespace

WebEngineBrowser::WebEngineBrowser(QWidget *parent, const data::LibraryFolder &library)
    : WebBrowser(parent), m_guard(new LibraryGuard(library, this)), m_view(new View(parent, *this)),
      m_printer(QPrinter::HighResolution)
{
    initBrowserResources();
    auto *page = new Page(m_view, [this](const QUrl &url, bool userClick, bool mainFrame) {
        return acceptNavigation(url, userClick, mainFrame);
    });
    m_view->setPage(page);
    m_view->installEventFilter(this);
    m_flatPageWait.setSingleShot(true);
    m_flatPageWait.setInterval(kFlatPageWait);
    connect(&m_flatPageWait, &QTimer::timeout, this, [this] {
        if (m_drawPending)
            pageDrawn();
    });
    page->setUrlRequestInterceptor(m_guard);
    QWebEngineSettings *settings = page->settings();
    // Library pages often declare no character set: they are written in code page 1251.
    settings->setDefaultTextEncoding(QStringLiteral("windows-1251"));
    // Pages come from publishers: their scripts may read the library's own files (the guard
    // turns away every request for a file outside it) but reach no server with what they read.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    connect(page, &QWebEnginePage::titleChanged, this,
            [this](const QString &title) { emit TitleChange(FromQString(title)); });
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString &url) { emit StatusTextChange(FromQString(url.isEmpty() ? readyText() : url)); });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        m_drawPending = true;
        m_loadedUndrawn = false;
        m_blankFirstPage = false;
        ++m_loads;
        setBusy(true);
        emit StatusTextChange(FromQString(QStringLiteral("Загрузка ") + m_view->url().toDisplayString()));
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        setBusy(false);
        applyHighlight(ok);
        // A refused page says so until the next page loads.
        emit StatusTextChange(FromQString(!ok && !m_refusal.isEmpty() ? m_refusal : readyText()));
        m_refusal.clear();
        m_loadedUndrawn = true;
        m_framedSinceLoad = false;
        watchFrames();
        // A first page of one colour never shows anything: once loaded, it counts as drawn
        // after a while, or at once when it holds nothing to draw.
        if (m_drawPending && !m_everDrawn) {
            m_flatPageWait.start();
            askWhetherBlank();
        }
        emit DocumentComplete();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        reportCommandStates();
        if (!url.isEmpty())
            emit PageShown(addressText(url));
    });
    // Printing is set up once; its outcome, like every print error, is dropped.
    connect(m_view, &QWebEngineView::printFinished, this, [this](bool) { m_printing = false; });
    connect(page, &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &path, bool ok) {
        if (m_printingToFile) {
            // The print command's file: its outcome is dropped like every print error.
            m_printingToFile = false;
            m_printing = false;
            return;
        }
        const QByteArray utf8 = path.toUtf8();
        emit PdfSaved(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())), ok);
    });
    connect(page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult &result) {
        emit FindResult(result.activeMatch(), result.numberOfMatches());
    });
}

WebEngineBrowser::~WebEngineBrowser() = default;

QWidget *WebEngineBrowser::widget() { return m_view; }

bool WebEngineBrowser::acceptNavigation(const QUrl &url, bool userClick, bool mainFrame)
{
    if (opensOutside(url)) {
        // Links to the web and to mail open in the user's own programs; a page cannot
        // send the reader there by itself. A frame of a library page may show the web.
        if (userClick) {
            QDesktopServices::openUrl(url);
            return false;
        }
        return !mainFrame && url.scheme() != QLatin1String("mailto");
    }
    // qrc: the program's own pages (its help).
    if (url.scheme() != QLatin1String("file") && url.scheme() != QLatin1String("about") &&
        url.scheme() != QLatin1String("data") && url.scheme() != QLatin1String("qrc")) {
        return false;
    }
    if (mainFrame && url.adjusted(QUrl::RemoveFragment) != m_highlightUrl)
        m_highlightWords = {}; // the words were for another page
    if (!m_guard->allows(url)) {
        const QString refusal = QStringLiteral("Не открыто: страница вне библиотеки: ") + url.toString();
        if (mainFrame)
            m_refusal = refusal;
        emit StatusTextChange(FromQString(refusal));
        return false;
    }
    emit BeforeNavigate2(addressText(url));
    return true;
}

void WebEngineBrowser::Navigate(const std::string &target)
{
    const QString text = ToQString(target);
    // Pending from now: the page's load is reported only once the renderer has begun it.
    m_drawPending = true;
    m_loadedUndrawn = false;
    m_view->setUrl(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text));
}

// The page is drawn by a Qt Quick widget that the view makes with its page (and again after
// the renderer has gone): the frames its window renders are watched, once for each.
void WebEngineBrowser::watchFrames()
{
    auto *frames = m_view->findChild<QQuickWidget *>();
    if (!frames || frames == m_frames)
        return;
    m_frames = frames;
    connect(frames->quickWindow(), &QQuickWindow::afterRendering, this, &WebEngineBrowser::frameDrawn);
}

void WebEngineBrowser::askWhetherBlank()
{
    // Nothing to draw: no text, no picture or control, no background but the default white
    // (an empty body, as a library without a home page of its own has). A page of a colour of
    // its own waits, as its first frames may still be white. Asked in a world of its own,
    // which the page's scripts do not reach and which runs where they are turned off.
    static const QString blank = QStringLiteral(
        "(function () { var b = document.body; if (!b) return true;"
        " if (b.innerText.trim() !== '') return false;"
        " if (document.querySelector('img,svg,canvas,video,iframe,frame,object,embed,input,button,select,"
        "textarea,hr,table')) return false;"
        " return [b, document.documentElement].every(function (e) { var s = getComputedStyle(e);"
        " return s.backgroundImage === 'none' &&"
        " (s.backgroundColor === 'rgba(0, 0, 0, 0)' || s.backgroundColor === 'rgb(255, 255, 255)'); }); })()");
    const QPointer<WebEngineBrowser> self(this);
    const unsigned load = m_loads;
    m_view->page()->runJavaScript(blank, QWebEngineScript::ApplicationWorld, [self, load](const QVariant &answer) {
        if (!self || self->m_loads != load || !self->m_drawPending || self->m_everDrawn || !answer.toBool())
            return;
        self->m_blankFirstPage = true;
        // Its frame drawn since the load is all it shows; else the next one is.
        if (self->m_framedSinceLoad)
            self->pageDrawn();
    });
}

void WebEngineBrowser::frameDrawn()
{
    if (m_loadedUndrawn)
        m_framedSinceLoad = true;
    if (!m_drawPending || m_lookingAtFrame)
        return;
    // The view's first page is drawn when a frame shows it: loaded or not (a long page shows
    // its first screen long before it has loaded), and not the empty frames that may come
    // after its load. Later pages are drawn with the first frame once loaded: till then a
    // frame may still show the page before.
    if (m_everDrawn || m_blankFirstPage ? m_loadedUndrawn : firstFrameShowsSomething())
        pageDrawn();
}

void WebEngineBrowser::pageDrawn()
{
    m_flatPageWait.stop();
    m_loadedUndrawn = false;
    m_drawPending = false;
    m_everDrawn = true;
    emit PageDrawn();
}

bool WebEngineBrowser::firstFrameShowsSomething()
{
    if (!m_frames)
        return false;
    // Taking the picture renders the frame again, which reports it again.
    m_lookingAtFrame = true;
    const bool something = showsSomething(m_frames->grab().toImage());
    m_lookingAtFrame = false;
    return something;
}

bool WebEngineBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // The widget that draws the page is watched before it draws its first frame.
    if (watched == m_view && event->type() == QEvent::ChildPolished)
        watchFrames();
    return WebBrowser::eventFilter(watched, event);
}

void WebEngineBrowser::GoBack() { m_view->back(); }
void WebEngineBrowser::GoForward() { m_view->forward(); }
void WebEngineBrowser::Refresh() { m_view->reload(); }
void WebEngineBrowser::Stop() { m_view->stop(); }

void WebEngineBrowser::ExecWB(int command, int)
{
    if (command != PrintCommand || m_printing)
        return;
    QPrintDialog dialog(&m_printer, m_view);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintTo(m_printer);
}

void WebEngineBrowser::PrintTo(QPrinter &printer)
{
    m_printing = true;
    // Printing to a file gives a PDF with its text, fitted to the page; a printer gets the
    // pages drawn at its own resolution.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        m_printingToFile = true;
        m_view->page()->printToPdf(printer.outputFileName(), printer.pageLayout());
        return;
    }
    m_view->print(&printer);
}

void WebEngineBrowser::SaveAsPdf(const std::string &path)
{
    const QString file = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    m_view->page()->printToPdf(file, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                 QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

void WebEngineBrowser::Find(const std::string &text, bool backward)
{
    m_view->page()->findText(ToQString(text), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

double WebEngineBrowser::ZoomFactor() const { return m_view->zoomFactor(); }

void WebEngineBrowser::SetZoomFactor(double factor) { m_view->setZoomFactor(std::clamp(factor, 0.25, 5.0)); }

void WebEngineBrowser::HighlightNext(const std::string &url, const std::vector<std::string> &words, bool fragments)
{
    m_highlightUrl = QUrl(ToQString(url));
    m_highlightWords = QJsonArray();
    for (const std::string &word : words)
        m_highlightWords.append(ToQString(word));
    m_highlightFragments = fragments;
}

void WebEngineBrowser::applyHighlight(bool ok)
{
    if (m_highlightWords.isEmpty() || !ok || m_view->url().adjusted(QUrl::RemoveFragment) != m_highlightUrl)
        return;
    const QString call =
        highlightScript() + QStringLiteral("(%1, %2);")
                                .arg(QString::fromUtf8(QJsonDocument(m_highlightWords).toJson(QJsonDocument::Compact)),
                                     m_highlightFragments ? QStringLiteral("true") : QStringLiteral("false"));
    m_highlightWords = {};
    m_view->page()->runJavaScript(call);
}

void WebEngineBrowser::StepHighlight(bool backward)
{
    m_view->page()->runJavaScript(QStringLiteral("window.lexariumStep ? window.lexariumStep(%1) : 0")
                                      .arg(backward ? QStringLiteral("true") : QStringLiteral("false")));
}

namespace {

WebBrowser::HistoryEntry entryOf(const QWebEngineHistoryItem &item)
{
    return {FromQString(item.title()), addressText(item.url())};
}

} // namespace

std::vector<WebBrowser::HistoryEntry> WebEngineBrowser::BackEntries() const
{
    std::vector<HistoryEntry> entries;
    const QList<QWebEngineHistoryItem> items = m_view->history()->backItems(kHistoryMenuLength);
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        entries.push_back(entryOf(*item));
    return entries;
}

std::vector<WebBrowser::HistoryEntry> WebEngineBrowser::ForwardEntries() const
{
    std::vector<HistoryEntry> entries;
    for (const QWebEngineHistoryItem &item : m_view->history()->forwardItems(kHistoryMenuLength))
        entries.push_back(entryOf(item));
    return entries;
}

void WebEngineBrowser::GoHistory(int steps)
{
    QWebEngineHistory *history = m_view->history();
    const int target = history->currentItemIndex() + steps;
    if (steps != 0 && target >= 0 && target < history->count())
        history->goToItem(history->itemAt(target));
}

std::string WebEngineBrowser::LocationURL() const
{
    return m_view->url().isEmpty() ? std::string() : addressText(m_view->url());
}

void WebEngineBrowser::setBusy(bool busy)
{
    m_busy = busy;
    reportCommandStates();
}

void WebEngineBrowser::reportCommandStates()
{
    QWebEngineHistory *history = m_view->history();
    emit CommandStateChange(CommandForward, history->canGoForward());
    emit CommandStateChange(CommandBack, history->canGoBack());
    emit CommandStateChange(CommandStateMayHaveChanged, true);
}

} // namespace lexarium::browser
