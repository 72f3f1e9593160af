// SPDX-License-Identifier: MIT
// End to end through a real browser: the real morvelt binary, built against a local highscore
// page (MORVELT_PAGE_URL) with this build's salt, hands its addresses to xdg-open (a recorder of
// the test's own on PATH); headless Chromium opens them, enters the score and reads the table
// back.
#include "support/vectors.h"
#include "support/xtools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtTest>

using namespace xtools;

namespace {

QString pageUrl()
{
    return qEnvironmentVariable("MORVELT_PAGE_URL");
}

// The time zone the page shows its dates in: the timezone line of its settings file.
QTimeZone pageZone()
{
    QFile f(qEnvironmentVariable("MORVELT_PAGE_SETTINGS"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("^timezone\\s*=\\s*(\\S+)\\s*$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? QTimeZone(m.captured(1).toLatin1()) : QTimeZone();
}

// Today's date where the page is, as the page writes it.
QString pageDate()
{
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(pageZone())
        .date()
        .toString(QStringLiteral("dd.MM.yyyy"));
}

// The submission address of a game with this score and percentage text ("." as separator).
QString submission(int score, const QString& percent)
{
    return pageUrl() + "?mod=add&punkte=" + morvelt::test::token(QByteArray::number(score))
           + "&prozent=" + morvelt::test::token(percent);
}

// The addresses xdg-open was called with so far.
QStringList opened()
{
    QFile f(QString::fromLocal8Bit(qgetenv("MORVELT_OPENED")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Runs the browser driver; returns its report, or an empty object on failure.
QJsonObject browse(const QStringList& args)
{
    QStringList all{QString::fromLocal8Bit(qgetenv("MORVELT_BROWSER"))};
    all << args;
    const QString out = run(QStringLiteral("/usr/bin/python3"), all, 180000);
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QStringList strings(const QJsonArray& a)
{
    QStringList out;
    for (const QJsonValue& v : a)
        out << v.toString();
    return out;
}

} // namespace

class TestHighscoreBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aScoreGoesFromTheGameIntoTheTable();
    void hOpensTheTable();

private:
    const QString name_ = QStringLiteral("Schlange Ä");
};

void TestHighscoreBrowser::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_OPENED"),
             "MORVELT_OPENED names the xdg-open record");
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BROWSER"),
             "MORVELT_BROWSER names the browser driver");
    QVERIFY2(pageUrl().startsWith("http://127.0.0.1:"),
             "MORVELT_PAGE_URL is the local page the game is built against");
    QVERIFY2(pageZone().isValid(),
             "MORVELT_PAGE_SETTINGS names the page's settings with its time zone");
}

void TestHighscoreBrowser::aScoreGoesFromTheGameIntoTheTable()
{
    Morvelt game;
    QVERIFY(game.process.waitForStarted());
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY(!main.isEmpty());
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    const int before = opened().size();

    // The snake runs into the food and on into the wall, with no steering to time.
    QVERIFY2(pauseWithFoodAhead(main), "a new game put its food ahead of the snake");
    QVERIFY(xdo({"key", "p"}));

    // Game over with points asks; Enter answers the default "Ja".
    const QString question = findWindow(QStringLiteral("Bestätigung"), 60000);
    QVERIFY2(!question.isEmpty(), "game over with points asks whether to submit");
    QVERIFY(xdo({"windowfocus", "--sync", question}));
    QVERIFY(xdo({"key", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), before + 1, 20000);
    const QString address = opened().last();

    // Which game it was: one or more foods at the default level 6, the percentage text of the
    // shared table with ".".
    const morvelt::test::Vector* played = nullptr;
    for (int k = 1; k <= 40 && !played; ++k) {
        const morvelt::test::Vector* v = morvelt::test::vectors().find(10 + k);
        QVERIFY2(v, "tests/data/vectors.tsv is read");
        if (address == submission(6 * k, v->percent[0]))
            played = v;
    }
    QVERIFY2(played, qPrintable("unexpected address " + address));
    const QString points = QString::number(6 * (played->body - 10));
    // The page shows every percentage with two decimals.
    const QString percent = played->table;

    // The entry is dated when the page stores it; midnight where the page is may pass meanwhile.
    const QString dayBefore = pageDate();
    const QJsonObject report =
        browse({"submit", address, name_, qEnvironmentVariable("MORVELT_SHOTS")});
    const QString dayAfter = pageDate();
    QVERIFY2(!report.isEmpty(), "the browser driver reported");
    QCOMPARE(strings(report["form"].toArray()), QStringList({points, percent}));
    const QStringList row = strings(report["row"].toArray());
    QCOMPARE(row.size(), 5);
    QCOMPARE(row[0], QStringLiteral("1"));
    QCOMPARE(row[1], name_);
    QCOMPARE(row[2], points);
    QCOMPARE(row[3], percent);
    QVERIFY2(row[4] == dayBefore || row[4] == dayAfter,
             qPrintable(row[4] + " is neither " + dayBefore + " nor " + dayAfter));

    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
}

void TestHighscoreBrowser::hOpensTheTable()
{
    // The entry the table is to show: one food at level 1, stored without the game.
    const QString seeded = QStringLiteral("Tabelle Ö");
    const QJsonObject stored = browse({"enter", submission(1, QStringLiteral("2.04")), seeded});
    QCOMPARE(stored["status"].toInt(), 303);

    Morvelt game;
    QVERIFY(game.process.waitForStarted());
    const QString main = closeStartupMessage(findWindow(QStringLiteral("Information")));
    QVERIFY(!main.isEmpty());
    const int before = opened().size();
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    QVERIFY(xdo({"key", "h"}));
    QTRY_COMPARE_WITH_TIMEOUT(opened().size(), before + 1, 20000);
    QCOMPARE(opened().last(), pageUrl());

    const QJsonObject report = browse({"table", opened().last()});
    QCOMPARE(report["heading"].toString(), QStringLiteral("Online Highscore"));
    QStringList names;
    for (const QJsonValue& row : report["rows"].toArray())
        names << row.toArray()[1].toString();
    QVERIFY2(names.contains(seeded), qPrintable("the table holds " + names.join(", ")));

    QVERIFY(xdo({"type", "b"}));
    QVERIFY(game.process.waitForFinished(10000));
}

QTEST_MAIN(TestHighscoreBrowser)
#include "tst_highscore_browser.moc"
