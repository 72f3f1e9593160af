// SPDX-License-Identifier: MIT
// Tests of the highscore hand-over: tokens, addresses, the H command and the submission at game over.
#include "support/fakehost.h"
#include "support/faketimer.h"
#include "support/gametools.h"

#include "generated/buildsettings.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

using namespace morvelt;
using namespace morvelt::test;

namespace {

QByteArray salt()
{
    return QByteArray(build::ScoreSaltBytes, sizeof build::ScoreSaltBytes);
}

// The token as an independent MD5 computes it.
QString expectedToken(const QByteArray& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(salt() + text, QCryptographicHash::Md5).toHex());
}

// Plays a game that eats the food under the start cell, then runs into the right edge.
void endWithPoints(Game& g)
{
    g.NewGame();
    moveFoodTo(g, 0, 100);
    g.Timer1Timer();
    moveFoodTo(g, 250, 180);
    while (g.GameRunning)
        g.Timer1Timer();
}

struct Mode { bool ask, manual; };

} // namespace

class TestHighscore : public QObject {
    Q_OBJECT
private slots:
    void buildSettings();
    void tokens_data();
    void tokens();
    void submissionAddress();
    void gameOverWithoutPointsOffersNothing();
    void modes_data();
    void modes();
};

void TestHighscore::buildSettings()
{
    QCOMPARE(salt().size(), 9);
    for (char c : salt())
        QVERIFY(c >= 0x20 && c <= 0x7E);
    const QUrl page(Game::HighscorePageUrl());
    QCOMPARE(page.scheme(), QStringLiteral("http"));
    QCOMPARE(page.path(), QStringLiteral("/morvelt/index.php"));
    QVERIFY(!page.host().isEmpty());
}

void TestHighscore::tokens_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("bodyCount");
    QTest::addColumn<QByteArray>("percent");
    const QLocale en(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    QTest::newRow("shortest snake with points, English") << en << 6 << 11 << QByteArray("2.04");
    QTest::newRow("shortest snake with points, German") << de << 6 << 11 << QByteArray("2,04");
    QTest::newRow("whole percentage, German") << de << 153 << 27 << QByteArray("5");
    QTest::newRow("long game, English") << en << 2304 << 300 << QByteArray("55.56");
    QTest::newRow("long game, German") << de << 2304 << 300 << QByteArray("55,56");
    QTest::newRow("full field, German") << de << 4770 << 540 << QByteArray("100");
    // The progress bar stops at the full field; the percentage is read from it.
    QTest::newRow("beyond the full field, German") << de << 4779 << 541 << QByteArray("100");
    QTest::newRow("longest record, English") << en << 4851 << 549 << QByteArray("100");
}

void TestHighscore::tokens()
{
    QFETCH(QLocale, locale);
    QFETCH(int, score);
    QFETCH(int, bodyCount);
    QFETCH(QByteArray, percent);
    const DefaultLocale locale_(locale);
    FakeHost host;
    FakeTimer timer;
    Game g(host, timer);
    g.Score = score;
    g.BodyCount = bodyCount;
    const QString scoreToken = g.ScoreToken(), percentToken = g.PercentToken();

    QCOMPARE(scoreToken, expectedToken(QByteArray::number(score)));
    QCOMPARE(percentToken, expectedToken(percent));
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY(hex.match(scoreToken).hasMatch());
    QVERIFY(hex.match(percentToken).hasMatch());
}

void TestHighscore::submissionAddress()
{
    const DefaultLocale locale_(QLocale(QLocale::German, QLocale::Germany));
    FakeHost host;
    FakeTimer timer;
    Game g(host, timer);
    g.Score = 6;
    g.BodyCount = 11;
    const QString url = g.SubmissionUrl();
    QCOMPARE(url, Game::HighscorePageUrl() + "?mod=add&punkte=" + expectedToken("6")
                      + "&prozent=" + expectedToken("2,04"));
    // Neither the score nor the percentage travels in clear.
    QVERIFY(!url.contains(QStringLiteral("=6")) && !url.contains(QStringLiteral("2,04")));
}

void TestHighscore::gameOverWithoutPointsOffersNothing()
{
    for (Mode mode : {Mode{true, false}, Mode{false, true}, Mode{false, false}}) {
        FakeHost host;
        host.answer = true;
        FakeTimer timer;
    Game g(host, timer);
        g.AskToSubmit = mode.ask;
        g.ShowManualLink = mode.manual;
        g.NewGame();
        moveFoodTo(g, 250, 0);
        while (g.GameRunning)
            g.Timer1Timer();
        QCOMPARE(host.questions, 0);
        QVERIFY(host.opened.isEmpty());
        QVERIFY(host.links.isEmpty());
    }
}

void TestHighscore::modes_data()
{
    QTest::addColumn<bool>("ask");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("opensSubmission");
    QTest::addColumn<bool>("showsSubmission");
    QTest::addColumn<bool>("hOpensPage"); // otherwise H shows the page in the link dialog
    QTest::newRow("ask, answered Ja") << true << false << true << 1 << true << false << true;
    QTest::newRow("ask, answered Nein") << true << false << false << 1 << false << false << true;
    QTest::newRow("manual link") << false << true << true << 0 << false << true << false;
    QTest::newRow("switched off") << false << false << true << 0 << false << false << false;
}

void TestHighscore::modes()
{
    QFETCH(bool, ask);
    QFETCH(bool, manual);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(bool, opensSubmission);
    QFETCH(bool, showsSubmission);
    QFETCH(bool, hOpensPage);
    FakeHost host;
    host.answer = answer;
    FakeTimer timer;
    Game g(host, timer);
    g.AskToSubmit = ask;
    g.ShowManualLink = manual;

    endWithPoints(g);
    QVERIFY(g.Score > 0);
    QVERIFY(!g.GameRunning);
    const QString submission = g.SubmissionUrl();
    QCOMPARE(host.questions, questions);
    QCOMPARE(host.opened, opensSubmission ? QStringList{submission} : QStringList{});
    QCOMPARE(host.links, showsSubmission ? QStringList{submission} : QStringList{});

    // H in a running game pauses it and hands over the bare page address.
    host.opened.clear();
    host.links.clear();
    g.NewGame();
    g.FormKeyPress('h');
    QVERIFY(!g.Timer1.Enabled());
    QVERIFY(g.GameRunning);
    const QStringList page{Game::HighscorePageUrl()};
    QCOMPARE(host.opened, hOpensPage ? page : QStringList{});
    QCOMPARE(host.links, hOpensPage ? QStringList{} : page);
    // H after game over keeps the game over.
    while (g.GameRunning) {
        g.Timer1.SetEnabled(true);
        g.Timer1Timer();
    }
    g.FormKeyPress('H');
    QVERIFY(!g.GameRunning);
    QVERIFY(!g.Timer1.Enabled());
}

QTEST_MAIN(TestHighscore)
#include "tst_highscore.moc"
