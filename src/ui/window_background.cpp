#include "window_background.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace lexarium::ui {

namespace {

// Marks a window that has had its first show (and picture, where one could be made).
constexpr char kPictureProperty[] = "lexarium_firstPicture";

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void setBackgroundPixel(xcb_connection_t *connection, const QWidget &window)
{
    // The colour with its alpha opaque: the pixel of a 24-bit visual and of a 32-bit one alike.
    const std::uint32_t pixel = window.palette().color(QPalette::Window).rgb();
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window.internalWinId()), XCB_CW_BACK_PIXEL,
                                 &pixel);
}

// Whether pixels of `depth` are sent as the 32-bit words of a QImage: a little-endian server
// whose format for that depth has 32 bits a pixel, as every X server on a PC has.
bool takesImageWords(xcb_connection_t *connection, std::uint8_t depth)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

std::uint8_t windowDepth(xcb_connection_t *connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return geometry ? geometry->depth : 0;
}

// A server pixmap holding `image`, sent in strips each within the server's request size.
xcb_pixmap_t sendPixmap(xcb_connection_t *connection, xcb_window_t window, std::uint8_t depth, const QImage &image)
{
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, pixmap, window, static_cast<std::uint16_t>(image.width()),
                      static_cast<std::uint16_t>(image.height()));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    const auto line = static_cast<std::size_t>(image.bytesPerLine());
    // The maximum length is counted in four-byte units; the request's own fields take 24 bytes.
    const std::size_t most = std::size_t{xcb_get_maximum_request_length(connection)} * 4 - 64;
    const int strip = static_cast<int>(std::max<std::size_t>(1, most / line));
    for (int y = 0; y < image.height(); y += strip) {
        const int rows = std::min(strip, image.height() - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(image.width()),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth,
                      static_cast<std::uint32_t>(line * static_cast<std::size_t>(rows)), image.constScanLine(y));
    }
    xcb_free_gc(connection, gc);
    return pixmap;
}

} // namespace

void FillBeforeFirstPaint(QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.internalWinId())
        return;
    setBackgroundPixel(connection, window);
}

bool OnTheScreen(const QWindow &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return true;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId())), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

QEvent::Type FirstPictures::aheadEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void FirstPictures::windowShown(QWidget &window)
{
    // A window shown off the screen is not mapped: its picture waits for the show that maps it.
    if (!window.testAttribute(Qt::WA_DontShowOnScreen))
        picture(window);
}

void FirstPictures::picture(QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.internalWinId() || window.property(kPictureProperty).isValid())
        return;
    window.setProperty(kPictureProperty, true); // once: a later show keeps its colour
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    const std::uint8_t depth = windowDepth(connection, id);
    if ((depth != 24 && depth != 32) || !takesImageWords(connection, depth))
        return;
    // Drawn now, laid out at its size, before the window is mapped.
    const QImage image = window.grab().toImage().convertToFormat(depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                                                             : QImage::Format_RGB32);
    if (image.isNull() || image.width() > 0x7FFF || image.height() > 0x7FFF)
        return;
    const xcb_pixmap_t pixmap = sendPixmap(connection, id, depth, image);
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(connection, pixmap); // the window keeps it while it is its background
    m_waiting.emplace_back(&window);
}

void FirstPictures::painted(QWidget &widget)
{
    if (m_waiting.empty())
        return;
    std::erase(m_waiting, nullptr); // windows gone before their first paint: none is left waiting
    QWidget *window = widget.window();
    const auto waiting = std::find(m_waiting.begin(), m_waiting.end(), window);
    if (waiting == m_waiting.end())
        return;
    m_waiting.erase(waiting);
    if (xcb_connection_t *connection = x11Connection(); connection && window->internalWinId())
        setBackgroundPixel(connection, *window);
}

} // namespace lexarium::ui
