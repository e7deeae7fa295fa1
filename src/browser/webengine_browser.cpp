#include "webengine_browser.h"

#include "text_bridge.h"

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
    Page(QObject *parent, std::function<void(const QUrl &)> onNavigation)
        : QWebEnginePage(parent), m_onNavigation(std::move(onNavigation))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        m_onNavigation(url);
        return true;
    }

private:
    std::function<void(const QUrl &)> m_onNavigation;
};

QString readyText() { return QStringLiteral("Готово"); }

} // namespace

WebEngineBrowser::WebEngineBrowser(QWidget *parent) : WebBrowser(parent), m_view(new QWebEngineView(parent))
{
    auto *page = new Page(m_view, [this](const QUrl &url) {
        emit BeforeNavigate2(FromQString(url.toString()));
    });
    m_view->setPage(page);
    // Library pages often declare no character set: they are written in code page 1251.
    page->settings()->setDefaultTextEncoding(QStringLiteral("windows-1251"));

    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString &title) { emit TitleChange(FromQString(title)); });
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        emit StatusTextChange(FromQString(url.isEmpty() ? readyText() : url));
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        setBusy(true);
        emit StatusTextChange(FromQString(QStringLiteral("Загрузка ") + m_view->url().toDisplayString()));
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        setBusy(false);
        emit StatusTextChange(FromQString(readyText()));
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this] { reportCommandStates(); });
    // Printing is set up once; its outcome, like every print error, is dropped.
    connect(m_view, &QWebEngineView::printFinished, this, [this](bool) { m_printing = false; });
}

WebEngineBrowser::~WebEngineBrowser() = default;

QWidget *WebEngineBrowser::widget() { return m_view; }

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
