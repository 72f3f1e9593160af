// SPDX-License-Identifier: MIT
// The playfield surface: pixel storage, rectangles and text.
#include "game/surface.h"

#include <QPainter>

#include <algorithm>

namespace morvelt {

Surface::Surface(int width, int height)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFFFFFFFFu),
      // The image wraps our own buffer: painting on it writes straight into pixels_.
      image_(reinterpret_cast<uchar*>(pixels_.data()), width, height,
             static_cast<qsizetype>(width) * 4, QImage::Format_RGB32)
{
}

void Surface::fill(int x1, int y1, int x2, int y2, Color c)
{
    const std::uint32_t v = 0xFF000000u | c;
    for (int y = y1; y < y2; ++y) {
        std::uint32_t* row =
            pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        std::fill(row + x1, row + x2, v);
    }
}

void Surface::Rectangle(int X1, int Y1, int X2, int Y2)
{
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    if (X2 <= X1 || Y2 <= Y1)
        return;
    // Inclusive corners of the rectangle, then its part that lies on the surface.
    const int left = X1, top = Y1, right = X2 - 1, bottom = Y2 - 1;
    const int cl = std::max(left, 0), ct = std::max(top, 0);
    const int cr = std::min(right, width_ - 1), cb = std::min(bottom, height_ - 1);
    if (cl > cr || ct > cb)
        return;

    if (Style == BrushStyle::bsSolid)
        fill(cl, ct, cr + 1, cb + 1, BrushColor);
    // Outline: each edge only where it lies inside the surface.
    if (top >= 0 && top < height_)
        fill(cl, top, cr + 1, top + 1, PenColor);
    if (bottom >= 0 && bottom < height_)
        fill(cl, bottom, cr + 1, bottom + 1, PenColor);
    if (left >= 0 && left < width_)
        fill(left, ct, left + 1, cb + 1, PenColor);
    if (right >= 0 && right < width_)
        fill(right, ct, right + 1, cb + 1, PenColor);
    notify();
}

void Surface::PutText(int X, int Y, const QString& Text)
{
    QFont font = Font;
    font.setStyleStrategy(QFont::NoAntialias);
    // Paint through a fresh image over our buffer, never through image_: should anyone hold a
    // copy of image_, painting on it would detach it from the pixels the game reads.
    QImage canvas(reinterpret_cast<uchar*>(pixels_.data()), width_, height_,
                  static_cast<qsizetype>(width_) * 4, QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    const QFontMetrics fm(font);
    if (Style == BrushStyle::bsSolid)
        p.fillRect(QRect(X, Y, fm.horizontalAdvance(Text), fm.height()),
                   QColor::fromRgb(0xFF000000u | BrushColor));
    p.setPen(QColor::fromRgb(0xFF000000u | FontColor));
    p.drawText(X, Y + fm.ascent(), Text);
    p.end();
    notify();
}

} // namespace morvelt
