#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

namespace lexarium::ui {

// Decodes a JPEG picture with libjpeg; a null image for bytes that are no JPEG.
QImage DecodeJpeg(const QByteArray &bytes);

// The About window: a frameless picture with the version; a click closes it.
class TAboutBox final : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *owner);
    QLabel *ProgramIcon;
    QLabel *Version;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ProgramIconClick();
};

} // namespace lexarium::ui
