// SPDX-License-Identifier: MIT
// The game's typeface where "MS Sans Serif" is missing: Liberation Sans, in real regular and bold faces.
#include "game/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void fallsBackToLiberationSans_data();
    void fallsBackToLiberationSans();
};

void TestFonts::fallsBackToLiberationSans_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("style");
    QTest::newRow("labels, 11 px") << 11 << false << QStringLiteral("Regular");
    QTest::newRow("game over, 32 px bold") << 32 << true << QStringLiteral("Bold");
}

void TestFonts::fallsBackToLiberationSans()
{
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif")))
        QSKIP("MS Sans Serif is installed, and it comes first");
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QString, style);

    const QFont font = morvelt::MorveltFont(pixelSize, bold);
    const QFontInfo info(font);
    QCOMPARE(info.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(info.pixelSize(), pixelSize);
    QCOMPARE(info.bold(), bold);
    // The face that draws the glyphs: for bold the bold file, not the regular one made heavier.
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("Liberation Sans"));
    QCOMPARE(raw.styleName(), style);
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
