#include "webengine_browser.h"

#include "library_guard.h"
#include "text_bridge.h"

#include <QDesktopServices>
#include <QPrintDialog>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace lexarium::browser {

namespace {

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

} // namespace

WebEngineBrowser::WebEngineBrowser(QWidget *parent, const data::LibraryFolder &library)
    : WebBrowser(parent), m_guard(new LibraryGuard(library, this)), m_view(new QWebEngineView(parent))
{
    auto *page = new Page(m_view, [this](const QUrl &url, bool userClick, bool mainFrame) {
        return acceptNavigation(url, userClick, mainFrame);
    });
    m_view->setPage(page);
    page->setUrlRequestInterceptor(m_guard);
    QWebEngineSettings *settings = page->settings();
    // Library pages often declare no character set: they are written in code page 1251.
    settings->setDefaultTextEncoding(QStringLiteral("windows-1251"));
    // Pages come from publishers: their scripts may read the library's own files (the guard
    // turns away every request for a file outside it) but reach no server with what they read.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString &title) { emit TitleChange(FromQString(title)); });
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        emit StatusTextChange(FromQString(url.isEmpty() ? readyText() : url));
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        setBusy(true);
        emit StatusTextChange(FromQString(QStringLiteral("Загрузка ") + m_view->url().toDisplayString()));
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        setBusy(false);
        // A refused page says so until the next page loads.
        emit StatusTextChange(FromQString(!ok && !m_refusal.isEmpty() ? m_refusal : readyText()));
        m_refusal.clear();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this] { reportCommandStates(); });
    // Printing is set up once; its outcome, like every print error, is dropped.
    connect(m_view, &QWebEngineView::printFinished, this, [this](bool) { m_printing = false; });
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
    if (url.scheme() != QLatin1String("file") && url.scheme() != QLatin1String("about") &&
        url.scheme() != QLatin1String("data")) {
        return false;
    }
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
    m_view->setUrl(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text));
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
    m_printing = true;
    m_view->print(&m_printer);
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
