#include "splash.h"

#include "resources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace lexarium::ui {

TForm1::TForm1() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), Image1(new QLabel(this))
{
    UseResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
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

} // namespace lexarium::ui
