// SPDX-License-Identifier: MIT
// End-to-end test of the window icons: what each window of the real program hands to the X server.
#include "support/xtools.h"

#include <QDir>
#include <QtTest>

using namespace xtools;

namespace {

// The images of a window's _NET_WM_ICON property, as xprop reads them.
QList<QImage> windowIcons(const QString& id)
{
    const QString out = run(QStringLiteral("xprop"), {"-id", id, "-notype", "32c", "_NET_WM_ICON"});
    const QStringList values = out.section('=', 1).split(',', Qt::SkipEmptyParts);
    QList<QImage> icons;
    for (qsizetype i = 0; i + 2 <= values.size();) {
        const int w = values[i].trimmed().toInt(), h = values[i + 1].trimmed().toInt();
        i += 2;
        if (w <= 0 || h <= 0 || i + qsizetype(w) * h > values.size())
            return {}; // not a list of icons: fails every comparison
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, values[i++].trimmed().toUInt());
        icons << image;
    }
    return icons;
}

// Transparent pixels compare equal whatever colour they carry.
QImage normalised(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                image.setPixel(x, y, 0);
    return image;
}

QImage iconFile(const QString& name)
{
    return normalised(QImage(QDir(qEnvironmentVariable("MORVELT_ICON_DIR")).filePath(name)));
}

// The window's one icon; a null image when it has none or more than one.
QImage iconOf(const QString& id)
{
    const QList<QImage> icons = windowIcons(id);
    return icons.size() == 1 ? normalised(icons.first()) : QImage();
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsShowTheGameIcons();
};

void TestIcons::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
    QVERIFY2(!run("xdotool", {"version"}).isNull(), "xdotool is needed");
    QVERIFY2(!run("xprop", {"-version"}).isNull(), "xprop (x11-utils) is needed");
    for (const char* name : {"morvelt-16.png", "morvelt-64.png"})
        QVERIFY2(!iconFile(name).isNull(),
                 qPrintable(QStringLiteral("%1 in MORVELT_ICON_DIR").arg(name)));
}

void TestIcons::windowsShowTheGameIcons()
{
    const QImage programIcon = iconFile("morvelt-64.png"), windowIcon = iconFile("morvelt-16.png");
    QCOMPARE(programIcon.size(), QSize(64, 64));
    QCOMPARE(windowIcon.size(), QSize(16, 16));

    Morvelt game;
    QVERIFY(game.process.waitForStarted());

    // The start-up message has no icon of its own: it shows the program's.
    const QString box = findWindow(QStringLiteral("Information"));
    QVERIFY(!box.isEmpty());
    QCOMPARE(iconOf(box), programIcon);

    const QString main = closeStartupMessage(box);
    QVERIFY(!main.isEmpty());
    // The main window's own icon is the small one; task bars and switchers get the program's icon
    // in the installed sizes beside it, and a name for it.
    const QList<QImage> mainIcons = windowIcons(main);
    QStringList sizes;
    for (const QImage& icon : mainIcons)
        sizes << QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height());
    sizes.sort();
    QCOMPARE(sizes.join(' '), QStringLiteral("128x128 16x16 32x32 48x48 64x64"));
    for (const QImage& icon : mainIcons) {
        const QImage installed = iconFile(QStringLiteral("morvelt-%1.png").arg(icon.width()));
        QVERIFY2(normalised(icon) == installed,
                 qPrintable(QStringLiteral("size %1").arg(icon.width())));
    }
    QCOMPARE(run("xprop", {"-id", main, "-notype", "_NET_WM_ICON_NAME"}),
             QStringLiteral("_NET_WM_ICON_NAME = \"Morvelt\""));

    // Settings: the small icon too. Choosing "manuellen Link anzeigen" there makes H show the
    // link dialog, which carries the program's icon.
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "e"}));
    const QString settings = findWindow(QStringLiteral("Einstellungen"));
    QVERIFY(!settings.isEmpty());
    QCOMPARE(iconOf(settings), windowIcon);
    QVERIFY(xdo({"windowfocus", "--sync", settings}));
    QVERIFY(xdo({"key", "Tab", "Down", "Tab", "space"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(QStringLiteral("Einstellungen")), 10000);

    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "h"}));
    const QString link = findWindow(QStringLiteral("Link zur Highscore"));
    QVERIFY2(!link.isEmpty(), "H shows the link dialog in the mode \"manuellen Link anzeigen\"");
    QCOMPARE(iconOf(link), programIcon);

    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
    QCOMPARE(game.process.exitCode(), 0);
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
