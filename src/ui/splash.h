#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace lexarium::ui {

// The disc-shaped splash window shown while the windows are created.
class TForm1 final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Side = 447;
    TForm1();
    // The window's shape: the disc less its centre hole.
    static QRegion DiscRegion();

private:
    void FormCreate();
    QLabel *Image1;
};

// Shows the splash window and runs `start` once its picture has been painted on the screen (or
// after half a second, should the window never be painted), from the event loop.
void ShowSplashThen(QWidget &splash, std::function<void()> start);

} // namespace lexarium::ui
