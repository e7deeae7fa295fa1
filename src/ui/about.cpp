/*
 * Shows the About window: a 400 by 400 picture with the version label over it. The constructor
 * reads a JPEG from the program's resources, turns it into an image through DecodeJpeg and sets it
 * on a label. Each showing centres the window on the primary screen, and a left click closes it.
 */
#include "about.h"

#include "resources.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace lexarium::ui {

namespace {

struct JpegError {
    // Must stay first: libjpeg hands back a pointer to this member, and onJpegError casts it to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Leaves by a jump because libjpeg forbids error_exit to return, and its default one ends the
// process. Control comes back at the setjmp in DecodeJpeg, which then yields 1.
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1); }

} // namespace

QImage DecodeJpeg(const QByteArray &bytes)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    QImage *image = nullptr;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    jpeg_create_decompress(&info);
    // Reads straight from the caller's bytes, without a copy, so they must stay unchanged until
    // decoding ends.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set between the header and the start: reading the header resets it to a default, and
    // starting fixes it. Three bytes a pixel then match Format_RGB888.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image =
        new QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        // Asked for anew each row, since QImage pads lines to four bytes: 5 pixels take 15 bytes
        // but 16 in memory.
        JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    QImage result = std::move(*image);
    delete image;
    return result;
}

TAboutBox::TAboutBox(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ProgramIcon(new QLabel(this)), Version(new QLabel(this))
{
    UseResources();
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(400, 400);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(0, 0, 400, 400);
    ProgramIcon->setScaledContents(true);
    QFile picture(QStringLiteral(":/lexarium/about.jpg"));
    if (picture.open(QIODevice::ReadOnly))
        ProgramIcon->setPixmap(QPixmap::fromImage(DecodeJpeg(picture.readAll())));
    Version->setObjectName(QStringLiteral("Version"));
    Version->setText(QStringLiteral("Версия 1.0.0.0"));
    Version->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont font = Version->font();
    font.setPointSize(8);
    Version->setFont(font);
    Version->adjustSize();
    // In the picture's lower right corner, whole, whatever the font makes of its width.
    Version->move(width() - Version->width() - 6, height() - Version->height() - 3);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // On a 1920 by 1080 screen at the origin the centre is (959, 539), so the window goes to (759,
    // 339).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

void TAboutBox::mousePressEvent(QMouseEvent *event)
{
    // The picture and the version label pass their clicks on to the window.
    if (event->button() == Qt::LeftButton)
        ProgramIconClick();
}

void TAboutBox::ProgramIconClick() { accept(); }

} // namespace lexarium::ui
