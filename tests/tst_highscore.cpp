// SPDX-License-Identifier: MIT
// Tests of the highscore hand-over: tokens, addresses, the H command and the submission at game
// over.
#include "support/gametools.h"
#include "support/rig.h"
#include "support/vectors.h"

#include <QRegularExpression>
#include <QtTest>

using namespace morvelt;
using namespace morvelt::test;

namespace {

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

struct Mode {
    bool ask, manual;
};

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
    void burstOfHandOversStartsOneBrowser();
};

void TestHighscore::buildSettings()
{
    QCOMPARE(buildSalt().size(), 9);
    for (char c : buildSalt())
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
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("scoreToken");   // with the table's salt
    QTest::addColumn<QString>("percentToken"); // with the table's salt
    // Every body count from the start length to the longest record, beyond the full field too
    // (the progress bar stops there; the percentage is read from it), in each locale form.
    QVERIFY2(!vectors().rows.isEmpty(), "tests/data/vectors.tsv is read");
    for (const Vector& v : vectors().rows)
        for (std::size_t i = 0; i < percentForms().size(); ++i)
            QTest::addRow("body %d, %s", v.body, percentForms()[i].name)
                << percentForms()[i].locale << v.score << v.body << v.percent[i] << v.scoreToken
                << v.percentToken[i];
}

void TestHighscore::tokens()
{
    QFETCH(QLocale, locale);
    QFETCH(int, score);
    QFETCH(int, bodyCount);
    QFETCH(QString, percent);
    QFETCH(QString, scoreToken);
    QFETCH(QString, percentToken);
    const DefaultLocale locale_(locale);
    Rig r;
    Game& g = r.g;
    g.Score = score;
    g.BodyCount = bodyCount;

    QCOMPARE(g.PercentText(), percent);
    const std::string_view salt(vectors().salt.constData(), vectors().salt.size());
    QCOMPARE(Token(salt, QString::number(score)), scoreToken);
    QCOMPARE(Token(salt, g.PercentText()), percentToken);
    // The game's own tokens are made with the build's salt.
    QCOMPARE(g.ScoreToken(), token(QByteArray::number(score)));
    QCOMPARE(g.PercentToken(), token(percent));
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY(hex.match(g.ScoreToken()).hasMatch());
    QVERIFY(hex.match(g.PercentToken()).hasMatch());
}

void TestHighscore::submissionAddress()
{
    const DefaultLocale locale_(QLocale(QLocale::German, QLocale::Germany));
    Rig r;
    Game& g = r.g;
    g.Score = 6;
    g.BodyCount = 11;
    const QString url = g.SubmissionUrl();
    QCOMPARE(url, Game::HighscorePageUrl() + "?mod=add&punkte=" + token(QByteArray("6"))
                      + "&prozent=" + token(QByteArray("2,04")));
    // Neither the score nor the percentage travels in clear.
    QVERIFY(!url.contains(QStringLiteral("=6")) && !url.contains(QStringLiteral("2,04")));
}

void TestHighscore::gameOverWithoutPointsOffersNothing()
{
    for (Mode mode : {Mode{true, false}, Mode{false, true}, Mode{false, false}}) {
        Rig r;
        Game& g = r.g;
        r.desktop.answer = true;
        g.AskToSubmit = mode.ask;
        g.ShowManualLink = mode.manual;
        g.NewGame();
        moveFoodTo(g, 250, 0);
        while (g.GameRunning)
            g.Timer1Timer();
        QCOMPARE(r.desktop.questions, 0);
        QVERIFY(r.desktop.opened.isEmpty());
        QVERIFY(r.host.links.isEmpty());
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
    Rig r;
    Game& g = r.g;
    r.desktop.answer = answer;
    g.AskToSubmit = ask;
    g.ShowManualLink = manual;

    endWithPoints(g);
    QVERIFY(g.Score > 0);
    QVERIFY(!g.GameRunning);
    const QString submission = g.SubmissionUrl();
    QCOMPARE(r.desktop.questions, questions);
    QCOMPARE(r.desktop.opened, opensSubmission ? QStringList{submission} : QStringList{});
    QCOMPARE(r.host.links, showsSubmission ? QStringList{submission} : QStringList{});

    // H in a running game pauses it and hands over the bare page address.
    r.desktop.opened.clear();
    r.host.links.clear();
    g.NewGame();
    g.FormKeyPress('h');
    QVERIFY(!g.Timer1.Enabled());
    QVERIFY(g.GameRunning);
    const QStringList page{Game::HighscorePageUrl()};
    QCOMPARE(r.desktop.opened, hOpensPage ? page : QStringList{});
    QCOMPARE(r.host.links, hOpensPage ? QStringList{} : page);
    // H after game over keeps the game over.
    while (g.GameRunning) {
        g.Timer1.SetEnabled(true);
        g.Timer1Timer();
    }
    g.FormKeyPress('H');
    QVERIFY(!g.GameRunning);
    QVERIFY(!g.Timer1.Enabled());
}

void TestHighscore::burstOfHandOversStartsOneBrowser()
{
    // Presses of H less than a second after the one that started the browser start none (the
    // key events' times decide); the submission is no part of the burst.
    Rig r;
    Game& g = r.g;
    r.desktop.answer = true;
    const QString page = Game::HighscorePageUrl();
    for (quint64 at = 1000; at < 1500; at += 100)
        g.FormKeyPress('h', false, at);
    QCOMPARE(r.desktop.opened, QStringList{page});

    endWithPoints(g);
    const QString submission = g.SubmissionUrl();
    QCOMPARE(r.desktop.opened, (QStringList{page, submission}));
    g.FormKeyPress('h', false, 1900);
    QCOMPARE(r.desktop.opened.size(), 2);
    g.FormKeyPress('h', false, 2000);
    QCOMPARE(r.desktop.opened, (QStringList{page, submission, page}));
}

QTEST_MAIN(TestHighscore)
#include "tst_highscore.moc"
