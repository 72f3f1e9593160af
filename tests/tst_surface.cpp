// SPDX-License-Identifier: MIT
// Tests of the playfield surface: rectangles, pixel reads and text.
#include "game/surface.h"
#include "platform/typeface.h"

#include <QFontMetrics>
#include <QtTest>

using namespace morvelt;

namespace {

// Colour of every pixel, for comparing whole pictures.
std::vector<Color> snapshot(const Surface& s)
{
    // Pixels are pushed row by row from the top, so two snapshots of equal-sized surfaces compare
    // equal only when every pixel matches at the same place.
    std::vector<Color> v;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            v.push_back(s.GetPixel(x, y));
    return v;
}

// Pen and brush get the same colour so outline and fill agree, and since the right and bottom
// bounds are exclusive, the rectangle from (0, 0) to (Width, Height) covers every pixel.
void clear(Surface& s, Color c)
{
    s.BrushColor = c;
    s.PenColor = c;
    s.Style = BrushStyle::bsSolid;
    s.Rectangle(0, 0, s.Width(), s.Height());
}

} // namespace

// Each private slot runs as a Qt Test case, and a slot ending in _data supplies the rows that its
// same-named test fetches with QFETCH.
class TestSurface : public QObject {
    Q_OBJECT
private slots:
    void everyColourReadsBack();
    void outsideReadsNoColor_data();
    void outsideReadsNoColor();
    void rectangle_data();
    void rectangle();
    void rectangleWhollyOutsideChangesNothing_data();
    void rectangleWhollyOutsideChangesNothing();
    void textIsUnsmoothedAndClearBrushKeepsBackground();
    void heldCopyOfThePictureDoesNotSplitIt();
    void drawingNotifies();
};

void TestSurface::everyColourReadsBack()
{
    Surface s;
    // A spread of 24-bit colours, the game's three among them.
    const Color colours[] = {BackgroundColor, SnakeColor, FoodColor, 0x123456,
                             0xFF0000,        0x0000FF,   0x010101,  0xFEFEFE};
    // Each colour gets its own 3 by 3 block, side by side from x = 0, so the eight colours fill
    // columns 0 to 23 and none overwrites another; pen and brush are equal, so the centre (x + 1,
    // 1) reads c whichever of them painted it.
    int x = 0;
    for (Color c : colours) {
        s.BrushColor = c;
        s.PenColor = c;
        s.Rectangle(x, 0, x + 3, 3);
        QCOMPARE(s.GetPixel(x + 1, 1), c);
        x += 3;
    }
    // NoColor has to differ from the game's three colours, or a read outside the field could not
    // be told from a real pixel.
    QVERIFY(NoColor != BackgroundColor && NoColor != SnakeColor && NoColor != FoodColor);
}

void TestSurface::outsideReadsNoColor_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("left of the field") << -1 << 0;
    QTest::newRow("above the field") << 0 << -1;
    // Width and height are one past the last pixel, so x = 270 and y = 200 already lie outside the
    // field.
    QTest::newRow("right edge x = W") << 270 << 5;
    QTest::newRow("bottom edge y = H") << 5 << 200;
    QTest::newRow("sentinel corner") << 270 << 200;
    QTest::newRow("far away") << 100000 << -100000;
}

void TestSurface::outsideReadsNoColor()
{
    QFETCH(int, x);
    QFETCH(int, y);
    Surface s;
    clear(s, BackgroundColor);
    QCOMPARE(s.GetPixel(x, y), NoColor);
}

void TestSurface::rectangle_data()
{
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<bool>("solid");
    QTest::newRow("cell solid") << 10 << 20 << 20 << 30 << true;
    QTest::newRow("frame hollow") << 3 << 40 << 267 << 160 << false;
    QTest::newRow("clipped at left and top") << -5 << -5 << 5 << 5 << true;
    QTest::newRow("clipped at right and bottom") << 265 << 195 << 280 << 210 << true;
    QTest::newRow("hollow clipped on right") << 260 << 10 << 300 << 20 << false;
    QTest::newRow("one pixel") << 7 << 7 << 8 << 8 << true;
    QTest::newRow("whole field") << 0 << 0 << 270 << 200 << true;
}

void TestSurface::rectangle()
{
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(bool, solid);
    // Three distinct colours, so a wrong pixel shows whether the pen, the brush or nothing painted
    // it.
    const Color before = 0x202020, pen = 0xFFFFFF, brush = 0x00FF00;
    Surface s;
    clear(s, before);
    s.BrushColor = brush;
    s.PenColor = pen;
    s.Style = solid ? BrushStyle::bsSolid : BrushStyle::bsClear;
    s.Rectangle(x1, y1, x2, y2);

    // Every pixel of the surface against the rule: outline in the pen colour, inside in the
    // brush colour (or untouched when hollow), column x2 and row y2 and all else untouched.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            // For "cell solid" (10, 20, 20, 30), in covers x 10 to 19 and y 20 to 29, so (15, 25)
            // must read brush 0x00FF00 and (20, 25) must keep 0x202020.
            const bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
            // The edge is taken from x1, y1, x2 and y2, not from the field border, so with x1 = -5
            // the outline lies off the surface and column 0 must read the brush colour, not the
            // pen colour.
            const bool edge = in && (x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1);
            // A hollow rectangle leaves its inside at the earlier colour, so only the one-pixel
            // outline changes.
            const Color want = !in ? before : edge ? pen : solid ? brush : before;
            if (s.GetPixel(x, y) != want)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, wanted %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(s.GetPixel(x, y), 6, 16)
                                     .arg(want, 6, 16)));
        }
}

void TestSurface::rectangleWhollyOutsideChangesNothing_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("the sentinel cell") << 270 << 200;
    QTest::newRow("right of the field") << 270 << 50;
    QTest::newRow("below the field") << 50 << 200;
    QTest::newRow("left of the field") << -10 << 50;
    QTest::newRow("above the field") << 50 << -10;
}

void TestSurface::rectangleWhollyOutsideChangesNothing()
{
    QFETCH(int, x);
    QFETCH(int, y);
    Surface s;
    clear(s, 0x336699);
    const auto before = snapshot(s);
    // BackgroundColor differs from 0x336699, so any pixel the rectangle wrongly wrote would change
    // the snapshot.
    s.BrushColor = s.PenColor = BackgroundColor;
    // Starting at 270 or 200 puts the whole rectangle past the last column or row, and from -10 it
    // ends at 0, which is exclusive, so every case touches no pixel.
    s.Rectangle(x, y, x + 10, y + 10);
    QVERIFY(snapshot(s) == before);
}

void TestSurface::textIsUnsmoothedAndClearBrushKeepsBackground()
{
    Surface s;
    clear(s, BackgroundColor);
    s.Font = MorveltFont(32, true);
    s.FontColor = FoodColor;
    const QFontMetrics fm(s.Font);
    const int width = fm.horizontalAdvance(QStringLiteral("GAME OVER"));
    // White stripes run across the text's cell; a clear brush must keep them between the letters.
    for (int y = 50; y < 50 + fm.height(); y += 4) {
        s.BrushColor = s.PenColor = SnakeColor;
        s.Rectangle(30, y, 30 + width, y + 1);
    }
    // copy() gives an image of its own, so the later PutText cannot alter this reference picture.
    const QImage before = s.Image().copy();
    s.BrushColor = 0x123456; // would show wherever the brush filled
    s.Style = BrushStyle::bsClear;
    s.PutText(30, 50, QStringLiteral("GAME OVER"));

    int lime = 0, keptWhite = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const Color c = s.GetPixel(x, y);
            QVERIFY2(
                c == BackgroundColor || c == SnakeColor || c == FoodColor,
                qPrintable(QStringLiteral("smoothed or filled pixel at (%1, %2)").arg(x).arg(y)));
            // Glyph pixels may only appear at or right of x = 30 and at or below y = 50, which
            // makes the PutText origin the top-left corner of the text.
            if (c == FoodColor) {
                ++lime;
                QVERIFY2(x >= 30 && y >= 50, "text drawn above or left of its origin");
            } else {
                // QImage::pixel carries an alpha byte, so it is masked to 24 bits before being
                // compared with a Color.
                QCOMPARE(c, before.pixel(x, y) & 0xFFFFFF); // untouched where no glyph is
                keptWhite += c == SnakeColor;
            }
        }
    QVERIFY2(lime > 200, "the text was not drawn");
    QVERIFY2(keptWhite > 0, "the stripes between the letters were painted over");

    // With a solid brush the text's cell is filled first.
    s.Style = BrushStyle::bsSolid;
    s.PutText(30, 50, QStringLiteral("GAME OVER"));
    // The cell's top-left pixel reads the brush colour, so the solid fill was drawn before the
    // glyphs and no glyph covers that corner.
    QCOMPARE(s.GetPixel(30, 50), Color(0x123456));
}

void TestSurface::heldCopyOfThePictureDoesNotSplitIt()
{
    Surface s;
    clear(s, BackgroundColor);
    // This QImage shares its data with the surface's picture, and the text must still land in the
    // pixels GetPixel reads, not in a detached duplicate.
    const QImage held = s.Image(); // a copy, as a paint engine may keep
    s.Font = MorveltFont(32, true);
    s.FontColor = FoodColor;
    s.Style = BrushStyle::bsClear;
    s.PutText(30, 50, QStringLiteral("GAME OVER"));
    int lime = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            lime += s.GetPixel(x, y) == FoodColor;
    // Counting food-coloured pixels through GetPixel checks that the text reached what the game
    // reads while the copy was held.
    QVERIFY2(lime > 200, "the text went into a copy instead of the pixels the game reads");
    // What is shown is what is read.
    QCOMPARE(s.Image().pixel(40, 60) & 0xFFFFFF, s.GetPixel(40, 60));
}

void TestSurface::drawingNotifies()
{
    Surface s;
    int calls = 0;
    // Changed is a callback, and the counter shows how many times drawing invoked it.
    s.Changed = [&] { ++calls; };
    s.Rectangle(0, 0, 10, 10);
    s.PutText(0, 0, QStringLiteral("x"));
    // One notification each for the Rectangle and the PutText call.
    QCOMPARE(calls, 2);
    s.Rectangle(300, 300, 310, 310); // outside: nothing to repaint
    QCOMPARE(calls, 2);
}

QTEST_MAIN(TestSurface)
#include "tst_surface.moc"
