#pragma once

#include <QWidget>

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

} // namespace lexarium::ui
