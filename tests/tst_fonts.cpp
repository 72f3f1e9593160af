// SPDX-License-Identifier: MIT
// The game's typeface where "MS Sans Serif" is missing: Liberation Sans, in real regular and bold
// faces.
#include "platform/typeface.h"
#include "support/xtools.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

namespace {

// Set where the test runs under a font setup that hides Liberation Sans.
bool liberationHidden()
{
    return !qEnvironmentVariableIsEmpty("MORVELT_LIBERATION_HIDDEN");
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void fallsBackToLiberationSans_data();
    void fallsBackToLiberationSans();
    void withoutLiberationAnySansSerifServes_data();
    void withoutLiberationAnySansSerifServes();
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
    if (liberationHidden())
        QSKIP("Liberation Sans is hidden in this run");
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

void TestFonts::withoutLiberationAnySansSerifServes_data()
{
    fallsBackToLiberationSans_data();
}

void TestFonts::withoutLiberationAnySansSerifServes()
{
    if (!liberationHidden())
        QSKIP("runs where the font setup hides Liberation Sans");
    QVERIFY2(!QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")),
             "the font setup hides Liberation Sans");
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    // The face fontconfig gives for "sans-serif" on this machine.
    const QString sansSerif = xtools::run(
        QStringLiteral("fc-match"),
        {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QStringLiteral("sans-serif")},
        30000);
    QVERIFY(!sansSerif.isEmpty());

    const QFontInfo info(morvelt::MorveltFont(pixelSize, bold));
    QCOMPARE(info.family(), sansSerif);
    QCOMPARE(info.pixelSize(), pixelSize);
    QCOMPARE(info.bold(), bold);
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
