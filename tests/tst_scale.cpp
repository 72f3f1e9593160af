// SPDX-License-Identifier: MIT
// End-to-end test at screen scale 2: the windows double and every game pixel is a sharp 2 x 2
// block.
#include "support/xtools.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

using namespace xtools;

namespace {

constexpr int Scale = 2;
constexpr int FieldWidth = 270 * Scale, FieldHeight = 200 * Scale, CellSize = 10 * Scale;
// The first block of the field, of the given size, that is not one game colour throughout;
// an empty string when every block is whole.
QString firstBrokenBlock(const QImage& shot, QPoint origin, int block)
{
    for (int by = 0; by < FieldHeight; by += block)
        for (int bx = 0; bx < FieldWidth; bx += block) {
            const QRgb c = rgb(shot, origin.x() + bx, origin.y() + by);
            bool whole = gameColour(c);
            for (int dy = 0; dy < block && whole; ++dy)
                for (int dx = 0; dx < block && whole; ++dx)
                    whole = rgb(shot, origin.x() + bx + dx, origin.y() + by + dy) == c;
            if (!whole)
                return QStringLiteral("%1 x %1 block at (%2, %3) of the field")
                    .arg(block)
                    .arg(bx)
                    .arg(by);
        }
    return {};
}

} // namespace

class TestScale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void playfieldStaysSharpAtScaleTwo();

private:
    QImage shot_; // the last screenshot, kept for a look when the test fails
};

void TestScale::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
    QVERIFY2(!run("xdotool", {"version"}).isNull(), "xdotool is needed");
}

void TestScale::cleanup()
{
    // Kept for a look, under a name of its own, so runs side by side keep theirs.
    if (QTest::currentTestFailed() && !shot_.isNull()) {
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("tst_scale-screen-XXXXXX.png")));
        file.setAutoRemove(false);
        if (file.open() && shot_.save(&file, "PNG"))
            qInfo("The screen as the test saw it: %s", qPrintable(file.fileName()));
    }
}

void TestScale::playfieldStaysSharpAtScaleTwo()
{
    Morvelt game({QStringLiteral("QT_SCALE_FACTOR=%1").arg(Scale)});
    QVERIFY(game.process.waitForStarted());
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY2(!main.isEmpty(), "the start-up message and then the main window appear");

    const QRect window = windowGeometry(main);
    QCOMPARE(window.size(), QSize(320 * Scale, 348 * Scale));

    // Once the snake is on the field, pause, long before it meets the wall.
    QImage& shot = shot_;
    QPoint origin(-1, -1);
    QTRY_VERIFY2_WITH_TIMEOUT(
        (shot = screenshot(), origin = findPlayfield(shot, window, Scale), origin.x() >= 0),
        "a 540 x 400 playfield is on the screen", 20000);
    const auto snakeOnField = [&] {
        const QImage now = screenshot();
        for (int x = 0; x < FieldWidth; x += CellSize)
            if (rgb(now, origin.x() + x, origin.y() + 100 * Scale) == White)
                return true;
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(snakeOnField(), "the snake is on the field", 20000);
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "p"}));
    QImage last;
    QTRY_VERIFY2_WITH_TIMEOUT((last = shot, shot = screenshot(), shot == last),
                              "the paused field stays as it is", 20000);
    QCOMPARE(origin - window.topLeft(), QPoint(25 * Scale, 81 * Scale));

    // Every game pixel is a 2 x 2 block of one game colour, and every cell a 20 x 20 one.
    QCOMPARE(firstBrokenBlock(shot, origin, Scale), QString());
    QCOMPARE(firstBrokenBlock(shot, origin, CellSize), QString());

    // One food cell, 20 x 20 device pixels on the cell grid; and the snake.
    QRect food;
    int limePixels = 0, whitePixels = 0;
    for (int y = 0; y < FieldHeight; ++y)
        for (int x = 0; x < FieldWidth; ++x) {
            const QRgb c = rgb(shot, origin.x() + x, origin.y() + y);
            if (c == Lime) {
                ++limePixels;
                food |= QRect(x, y, 1, 1);
            }
            whitePixels += c == White;
        }
    QCOMPARE(food.size(), QSize(CellSize, CellSize));
    QCOMPARE(limePixels, CellSize * CellSize);
    QCOMPARE(food.x() % CellSize, 0);
    QCOMPARE(food.y() % CellSize, 0);
    QVERIFY2(whitePixels > 0, "the snake is on the field");
    QCOMPARE(whitePixels % (CellSize * CellSize), 0);

    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitCode(), 0);
}

QTEST_MAIN(TestScale)
#include "tst_scale.moc"
