#include "splash.h"

#include "resources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace lexarium::ui {

TForm1::TForm1() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), Image1(new QLabel(this))
{
    UseResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Лексарий"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(Side, Side);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, Side, Side);
    Image1->setPixmap(QPixmap(QStringLiteral(":/lexarium/splash.png")));
    FormCreate();
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    move(desktop.center() - QPoint(Side / 2, Side / 2));
}

QRegion TForm1::DiscRegion()
{
    const QRegion disc(0, 0, Side, Side, QRegion::Ellipse);
    const QRegion hole(199, 199, 49, 49, QRegion::Ellipse);
    return disc.subtracted(hole);
}

void TForm1::FormCreate() { setMask(DiscRegion()); }

namespace {

// Runs the start once, at the first paint of the window it watches or at the timeout.
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget &window, std::function<void()> start)
        : QObject(&window), m_window(window), m_start(std::move(start))
    {
        window.installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, &AfterFirstPaint::run);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // The start comes after this paint has reached the screen: the next turn of the loop.
        // A paint before the window is exposed is a picture taken of it, not on the screen.
        const QWindow *native = m_window.windowHandle();
        if (event->type() == QEvent::Paint && !m_queued && native && native->isExposed()) {
            m_queued = true;
            QTimer::singleShot(0, this, &AfterFirstPaint::run);
        }
        return false;
    }

private:
    static constexpr int kLongestWaitMs = 500;

    void run()
    {
        if (!m_start)
            return;
        m_window.removeEventFilter(this);
        const std::function<void()> start = std::move(m_start);
        m_start = nullptr;
        start();
    }

    QWidget &m_window;
    std::function<void()> m_start;
    bool m_queued = false;
};

} // namespace

void ShowSplashThen(QWidget &splash, std::function<void()> start)
{
    new AfterFirstPaint(splash, std::move(start));
    splash.show();
}

} // namespace lexarium::ui
