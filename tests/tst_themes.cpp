// SPDX-License-Identifier: MIT
// The main window under light and dark themes: the real program on an X server of its own, each
// label's text read against the window behind it from a screenshot.
#include "support/xtools.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace xtools;

namespace {

// Relative luminance and contrast ratio as the WCAG define them.
double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of an area: what lies behind the text.
QRgb mostFrequent(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[rgb(image, x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// The text colour: of all the area's colours the one that stands out most from the background.
QRgb textColour(const QImage& image, const QRect& area, QRgb background)
{
    QRgb best = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(rgb(image, x, y), background) > contrast(best, background))
                best = rgb(image, x, y);
    return best;
}

// A colour scheme of KDE's Breeze Dark, as KDE writes it to kdeglobals.
const char* const BreezeDark = R"([General]
ColorScheme=BreezeDark

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:View]
BackgroundNormal=27,30,32
BackgroundAlternate=35,38,41
ForegroundNormal=252,252,252
ForegroundLink=29,153,243
ForegroundVisited=155,89,182

[Colors:Window]
BackgroundNormal=42,46,50
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
)";

} // namespace

class TestThemes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void labelsReadable_data();
    void labelsReadable();
};

void TestThemes::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
}

void TestThemes::labelsReadable_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("dark");

    QTest::newRow("default") << QStringList{} << false;
    QTest::newRow("Adwaita style") << QStringList{"QT_STYLE_OVERRIDE=Adwaita"} << false;
    QTest::newRow("KDE Breeze Dark (kdeglobals)")
        << QStringList{"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5", "KDEGLOBALS"} << true;
    QTest::newRow("GTK Adwaita:dark")
        << QStringList{"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"} << true;
    QTest::newRow("Adwaita-Dark style") << QStringList{"QT_STYLE_OVERRIDE=Adwaita-Dark"} << true;
}

void TestThemes::labelsReadable()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, dark);

    // A home of the program's own, so that no theme of the machine's user takes part.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
    QStringList env = {"HOME=" + home.path(),  "XDG_CONFIG_HOME=" + home.path() + "/.config",
                       "XDG_CURRENT_DESKTOP=", "QT_QPA_PLATFORMTHEME=",
                       "QT_STYLE_OVERRIDE=",   "GTK_THEME="};
    for (const QString& setting : environment) {
        if (setting == QLatin1String("KDEGLOBALS")) {
            QFile f(home.path() + "/.config/kdeglobals");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(BreezeDark);
        } else {
            env << setting;
        }
    }

    Morvelt game(env);
    QVERIFY(game.process.waitForStarted());
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY2(!main.isEmpty(), "the start-up message and then the main window appear");
    // The labels are there once the first tick has drawn the snake's head.
    const QRect window = windowGeometry(main);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = screenshot(), findPlayfield(shot, window).x() >= 0
                                  && !readField(shot, findPlayfield(shot, window)).snake.isEmpty()),
        10000);
    const QImage image = shot.copy(window);
    if (const QString dir = qEnvironmentVariable("MORVELT_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png"));

    // The window's face: dark under a dark theme, as the theme wants it.
    const QRgb face = mostFrequent(image, QRect(2, 2, 20, 70));
    QVERIFY2((luminance(face) < 0.2) == dark,
             qPrintable(QStringLiteral("window face #%1").arg(face, 6, 16, QLatin1Char('0'))));

    // The first line of each label (Label2, Label4, Label5, Label3, Label1).
    const QList<QPoint> labels = {{56, 8}, {158, 32}, {88, 288}, {202, 288}, {120, 328}};
    for (const QPoint& at : labels) {
        const QRect area(at, QSize(30, 13));
        const QRgb background = mostFrequent(image, area);
        const QRgb text = textColour(image, area, background);
        const double ratio = contrast(text, background);
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("label at (%1, %2): text #%3 on #%4, %5 : 1")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(text, 6, 16, QLatin1Char('0'))
                                .arg(background, 6, 16, QLatin1Char('0'))
                                .arg(ratio, 0, 'f', 2)));
    }

    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
}

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
