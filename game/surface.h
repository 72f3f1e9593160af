// SPDX-License-Identifier: MIT
// The playfield surface: a 270 x 200 pixel picture with the drawing operations the game uses.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace morvelt {

// A 24-bit colour, 0xRRGGBB.
using Color = std::uint32_t;

inline constexpr Color BackgroundColor = 0x000000;
inline constexpr Color SnakeColor = 0xFFFFFF;
inline constexpr Color FoodColor = 0x00FF00;
// What a read outside the surface returns; no 24-bit colour equals it.
inline constexpr Color NoColor = 0xFFFFFFFF;

enum class BrushStyle { bsSolid, bsClear };

class Surface {
public:
    static constexpr int DefaultWidth = 270;
    static constexpr int DefaultHeight = 200;

    explicit Surface(int width = DefaultWidth, int height = DefaultHeight);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Drawing state; stays as last set.
    Color BrushColor = SnakeColor;
    Color PenColor = BackgroundColor;
    BrushStyle Style = BrushStyle::bsSolid;
    QFont Font;
    Color FontColor = BackgroundColor;

    // Outline of (X1, Y1)..(X2 - 1, Y2 - 1) in the pen colour, inside filled with the brush
    // colour when the style is solid. Column X2 and row Y2 are not touched; clipped to the surface.
    void Rectangle(int X1, int Y1, int X2, int Y2);

    // The colour at (X, Y), or NoColor outside the surface.
    Color GetPixel(int X, int Y) const
    {
        if (X < 0 || Y < 0 || X >= width_ || Y >= height_)
            return NoColor;
        return pixels_[static_cast<std::size_t>(Y) * static_cast<std::size_t>(width_)
                       + static_cast<std::size_t>(X)]
               & 0xFFFFFF;
    }

    // Text with the top-left of its first character cell at (X, Y), in the font colour and without
    // smoothing. With a clear brush the pixels between the letters stay as they were; with a solid
    // brush the text's cell is filled with the brush colour first.
    void PutText(int X, int Y, const QString& Text);

    // The picture, for showing it on screen. It shares the surface's memory.
    const QImage& Image() const { return image_; }

    // Called after every drawing operation, so the window can schedule a repaint.
    std::function<void()> Changed;

private:
    void notify()
    {
        if (Changed)
            Changed();
    }
    void fill(int x1, int y1, int x2, int y2, Color c); // half-open, already clipped

    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    QImage image_;
};

} // namespace morvelt
