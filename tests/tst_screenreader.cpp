// SPDX-License-Identifier: MIT
// End to end for screen readers: the real morvelt binary in an accessibility session of its own
// (tests/with-a11y), read through AT-SPI as a screen reader reads it (tests/atspi-probe), and
// heard through Orca, whose speech with-a11y --orca writes to a file.
#include "support/fakedesktop.h"
#include "support/fakehost.h"
#include "support/faketimer.h"
#include "support/gametools.h"
#include "support/xtools.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace xtools;

namespace {

QString probePath()
{
    return qEnvironmentVariable("MORVELT_ATSPI_PROBE");
}

// One object of the tree as atspi-probe prints it.
struct Node {
    int depth = 0;
    QString role, name, description, text, run;
};

QVector<Node> readTree()
{
    const Ended e = runToEnd(probePath(), {"tree", "Morvelt"}, 30000);
    if (!e.finished || e.exitCode != 0)
        qWarning("atspi-probe tree failed: %s", qPrintable(e.printed()));
    QVector<Node> nodes;
    // Names may hold line breaks (the help texts): a line that does not begin with a depth
    // goes on the one before.
    static const QRegularExpression head(QStringLiteral("^\\d+\\t"));
    QStringList lines;
    for (const QString& line : e.out.split('\n')) {
        if (head.match(line).hasMatch() || lines.isEmpty())
            lines << line;
        else
            lines.last() += '\n' + line;
    }
    for (const QString& line : std::as_const(lines)) {
        const QStringList f = line.split('\t');
        if (f.size() < 4)
            continue;
        nodes << Node{f[0].toInt(), f[1], f[2], f[3], f.value(4), f.value(5)};
    }
    return nodes;
}

bool has(const QVector<Node>& tree, int depth, const QString& role, const QString& name)
{
    return std::any_of(tree.begin(), tree.end(), [&](const Node& n) {
        return (depth < 0 || n.depth == depth) && n.role == role && n.name == name;
    });
}

QString dump(const QVector<Node>& tree)
{
    QStringList lines;
    for (const Node& n : tree)
        lines << QString(n.depth * 2, ' ') + n.role + " \"" + n.name + "\" " + n.text;
    return lines.join('\n');
}

// The events a screen reader hears from the game, one a line, from the moment it listens.
class Listener : public OwnedProcess {
public:
    // Late: each event read that many milliseconds after it came.
    explicit Listener(int lateMs = 0)
    {
        process.start(probePath(), {"listen", "Morvelt", QString::number(lateMs)});
        QElapsedTimer waited;
        waited.start();
        while (!lines().contains(QStringLiteral("listening")) && !waited.hasExpired(30000))
            process.waitForReadyRead(100);
    }
    QStringList lines()
    {
        heard_ += QString::fromUtf8(process.readAllStandardOutput());
        return heard_.split('\n', Qt::SkipEmptyParts);
    }
    // The index of the first line from `from` on that holds all the parts; -1 if none.
    int find(const QStringList& parts, int from = 0)
    {
        const QStringList all = lines();
        for (int i = from; i < all.size(); ++i)
            if (std::all_of(parts.begin(), parts.end(),
                            [&](const QString& part) { return all[i].contains(part); }))
                return i;
        return -1;
    }

private:
    QString heard_;
};

// A notification shown, as the probe prints it: Orca speaks its name.
QStringList notification(const QString& text)
{
    return {"object:state-changed:showing\t1\tnotification\t" + text};
}

// What Orca said so far, one utterance a line.
QStringList spoken()
{
    QFile log(qEnvironmentVariable("MORVELT_SPEECH_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QString& line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts))
        texts << line.section('\t', 1);
    return texts;
}

// Everything Orca said, for a failure message.
QByteArray said()
{
    return ("Orca said: " + spoken().join(" | ")).toUtf8();
}

// The index of the first utterance from `from` on that holds the text; -1 if none.
int spokenAt(const QString& text, int from = 0)
{
    const QStringList all = spoken();
    for (int i = from; i < all.size(); ++i)
        if (all[i].contains(text))
            return i;
    return -1;
}

// The game's sanitizer options. Qt 6.4 hands every key event to the accessibility bus's
// listeners (Orca's) and keeps a copy until the answer comes; one whose answer never came stays
// until exit, which LeakSanitizer reports (Qt's own leak, in a Qt frame that the fast unwinder
// cannot get past, and the full unwinder would slow the game down too far for Orca). The game's
// leaks are checked in every other test; here its memory errors are.
QString sanitizerOptions()
{
    return qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0";
}

// The game under test as xtools starts it, with those options in a sanitizer build.
QStringList gameEnvironment()
{
    if (!qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        return {};
    return {"ASAN_OPTIONS=" + sanitizerOptions()};
}

// A second of the day (UTC) at which a new game puts its food on the snake's row ahead of it, as
// the game's own rules place it; -1 if none.
int secondWithFoodAhead()
{
    using namespace morvelt;
    for (int second = 12 * 3600; second < 24 * 3600; ++second) {
        test::FakeHost host;
        test::FakeDesktop desktop;
        test::FakeTimer timer;
        desktop.timeOfDay = second * 1000;
        Game g(host, desktop, timer);
        g.NewGame();
        const QVector<QPoint> food = test::cellsOf(g, FoodColor);
        if (food.size() == 1 && food[0].y() == g.HeadY && food[0].x() >= 5 * Game::CellSize)
            return second;
    }
    return -1;
}

// The game with its wall clock standing still at such a second: every food lands on that cell
// (the second one under the head, which paints over it), so the snake eats once at level 6 and
// runs on into the wall with 6 points, no key needed. The monotonic clock runs on.
class GameWithFoodAhead : public OwnedProcess {
public:
    GameWithFoodAhead()
    {
        const QTime at = QTime(0, 0).addSecs(secondWithFoodAhead());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("TZ", "UTC");
        // In a sanitizer build libfaketime comes before the sanitizer's runtime.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", sanitizerOptions() + ":verify_asan_link_order=0");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start("faketime",
                      {"-f", "--exclude-monotonic", "2024-01-01 " + at.toString("hh:mm:ss"),
                       qEnvironmentVariable("MORVELT_BINARY")});
    }
};

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rolesAndNames();
    void eatingAndGameOverAreHeard();
    void quickTextsKeepTheirOwnForALateReader();
    void endOfTextIsAnswered_data();
    void endOfTextIsAnswered();
    void orcaSaysTheFoodAndTheGameOver();
    void orcaReadsTheLevelWhole();
};

void TestScreenReader::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("MORVELT_BINARY"),
             "MORVELT_BINARY names the program under test");
    QVERIFY2(QFile::exists(probePath()), "MORVELT_ATSPI_PROBE names tests/atspi-probe");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "a session bus of the test's own (tests/with-a11y)");
}

void TestScreenReader::rolesAndNames()
{
    if (!qEnvironmentVariableIsEmpty("MORVELT_SPEECH_LOG"))
        QSKIP("read without Orca, in tst_screenreader");
    Morvelt game(gameEnvironment());
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(xdo({"key", "p"}));
    const QVector<Node> tree = readTree();
    struct Expected {
        int depth;
        const char* role;
        const char* name;
    };
    // The windows are a frame and two dialogs (hidden ones are in the tree too), the controls
    // have names.
    const Expected expected[] = {
        {1, "frame", "Morvelt V1.6"},
        {1, "dialog", "Einstellungen"},
        {1, "dialog", "Link zur Highscore"},
        {2, "frame", "Spielfeld"},
        {3, "filler", "Spielfeld"},
        {2, "progress bar", "Länge"},
        {2, "text", "Link"},
        {4, "push button", "Höher"},
        {4, "push button", "Niedriger"},
        {3, "text", "Schwierigkeit"},
    };
    for (const Expected& e : expected)
        QVERIFY2(has(tree, e.depth, e.role, QString::fromUtf8(e.name)),
                 qPrintable(QStringLiteral("%1 \"%2\" in\n%3")
                                .arg(e.role, QString::fromUtf8(e.name), dump(tree))));
    for (const Node& n : tree)
        QVERIFY2(n.depth != 1 || n.role != "filler", qPrintable("a window as a filler: " + n.name));

    // The level field holds the level whole, in one attribute run.
    QVERIFY(xdo({"key", "e"}));
    QVERIFY(!findWindow(QStringLiteral("Einstellungen")).isEmpty());
    QVector<Node> shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shown = readTree();
            return std::any_of(shown.begin(), shown.end(), [](const Node& n) {
                return n.role == "text" && n.name == "Schwierigkeit" && n.text == "6";
            });
        }(),
        20000);
    for (const Node& n : shown)
        if (n.role == "text" && n.name == "Schwierigkeit")
            QCOMPARE(n.run, QStringLiteral("0-1"));
    quitWithB(game.process, main);
}

void TestScreenReader::eatingAndGameOverAreHeard()
{
    if (!qEnvironmentVariableIsEmpty("MORVELT_SPEECH_LOG"))
        QSKIP("read without Orca, in tst_screenreader");
    QVERIFY(secondWithFoodAhead() >= 0);
    GameWithFoodAhead game;
    QVERIFY2(game.process.waitForStarted(), "the program starts");
    const QString box = findWindow(QStringLiteral("Information"));
    QVERIFY2(!box.isEmpty(), "the start-up message appears");
    Listener listener;
    QVERIFY2(listener.find({"listening"}) >= 0, "the probe listens");
    const QString main = closeStartupMessage(box);
    QVERIFY(!main.isEmpty());
    // The first game, the food ahead, the game over with its 6 points; then the question.
    const QString asked = QStringLiteral("Bestätigung");
    QTRY_VERIFY_WITH_TIMEOUT(listener.find({asked}) >= 0, 30000);
    const int heard[] = {listener.find(notification("Neues Spiel")),
                         listener.find(notification("Punkte: 6, Länge 11")),
                         listener.find(notification("GAME OVER, 6 Punkte")),
                         listener.find({asked})};
    QVERIFY2(std::is_sorted(std::begin(heard), std::end(heard)) && heard[0] >= 0,
             qPrintable(listener.lines().join('\n')));
    const QString question = findWindow(asked);
    QVERIFY(xdo({"windowfocus", "--sync", question}));
    QVERIFY(xdo({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(asked), 10000);
    quitWithB(game.process, main);
}

// P three times in quick succession, heard by a reader that gets to each event a second late, as
// Orca does when it is busy (just after a window appeared): each text as it was announced.
void TestScreenReader::quickTextsKeepTheirOwnForALateReader()
{
    if (!qEnvironmentVariableIsEmpty("MORVELT_SPEECH_LOG"))
        QSKIP("read without Orca, in tst_screenreader");
    Morvelt game(gameEnvironment());
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
    Listener late(1000);
    QVERIFY2(late.find({"listening"}) >= 0, "the probe listens");
    QVERIFY(xdo({"key", "p", "p", "p"}));
    const auto shown = [&] {
        QStringList texts;
        for (const QString& line : late.lines())
            if (line.startsWith("object:state-changed:showing\t1\tnotification\t"))
                texts << line.section('\t', 3);
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown().size(), 3, 20000);
    QCOMPARE(shown(), QStringList({"Pause", "Weiter", "Pause"}));
    quitWithB(game.process, main);
}

void TestScreenReader::endOfTextIsAnswered_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("lastWord");
    QTest::newRow("level field") << "Schwierigkeit"
                                 << "'6' 0-1";
    QTest::newRow("link field") << "Link"
                                << "'php' 47-50";
}

// The word and the sentence at the end of the text, which Qt 6.4 looks for for ever, and the
// other boundaries, each answered within a second; the game goes on.
void TestScreenReader::endOfTextIsAnswered()
{
    if (!qEnvironmentVariableIsEmpty("MORVELT_SPEECH_LOG"))
        QSKIP("read without Orca, in tst_screenreader");
    QFETCH(QString, field);
    QFETCH(QString, lastWord);
    Morvelt game(gameEnvironment());
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
    if (field == "Link") {
        QVERIFY(chooseManualLink(main));
        QVERIFY(xdo({"key", "h"}));
        QVERIFY(!findWindow(QStringLiteral("Link zur Highscore")).isEmpty());
    } else {
        QVERIFY(xdo({"key", "e"}));
        QVERIFY(!findWindow(QStringLiteral("Einstellungen")).isEmpty());
    }
    const Ended e = runToEnd(probePath(), {"text-at-end", "Morvelt", field}, 60000);
    QVERIFY2(e.finished && e.exitCode == 0, qPrintable(e.printed()));
    const QStringList answers = e.out.split('\n');
    QCOMPARE(answers.size(), 6);
    for (const QString& answer : answers) {
        const QStringList f = answer.split('\t');
        QCOMPARE(f.size(), 3);
        QVERIFY2(f[2] != "timeout" && f[1].toInt() < 1000, qPrintable(answer));
        if (f[0] == "word start")
            QCOMPARE(f[2], lastWord);
    }
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    quitWithB(game.process, main);
}

void TestScreenReader::orcaSaysTheFoodAndTheGameOver()
{
    if (qEnvironmentVariableIsEmpty("MORVELT_SPEECH_LOG"))
        QSKIP("Orca runs in tst_screenreader_orca (tests/with-a11y --orca)");
    QVERIFY(secondWithFoodAhead() >= 0);
    const int started = spoken().size(); // the session may have heard other games before
    GameWithFoodAhead game;
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
    int food = -1, over = -1;
    // As long as Orca may be busy with the new program (see orcaReadsTheLevelWhole).
    QTRY_VERIFY2_WITH_TIMEOUT((food = spokenAt("notification Punkte: 6, Länge 11", started)) >= 0,
                              said().constData(), 90000);
    QTRY_VERIFY2_WITH_TIMEOUT((over = spokenAt("notification GAME OVER, 6 Punkte", food)) >= 0,
                              said().constData(), 30000);
    // The question, read after it.
    QTRY_VERIFY2_WITH_TIMEOUT(
        spokenAt("Soll deine Punktzahl in die Online Highscore eingetragen werden?", over) >= 0,
        said().constData(), 30000);
    const QString box = findWindow(QStringLiteral("Bestätigung"));
    QVERIFY(xdo({"windowfocus", "--sync", box}));
    QVERIFY(xdo({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(QStringLiteral("Bestätigung")), 10000);
    quitWithB(game.process, main);
}

void TestScreenReader::orcaReadsTheLevelWhole()
{
    if (qEnvironmentVariableIsEmpty("MORVELT_SPEECH_LOG"))
        QSKIP("Orca runs in tst_screenreader_orca (tests/with-a11y --orca)");
    Morvelt game(gameEnvironment());
    QString main;
    openMainWindow(game.process, main);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(xdo({"key", "p"}));
    const int before = spoken().size();
    QVERIFY(xdo({"key", "e"}));
    const QString settings = findWindow(QStringLiteral("Einstellungen"));
    QVERIFY(!settings.isEmpty());
    // On opening, the field and then its value; Up says the new level. Orca under load can be
    // busy with a new program's tree for half a minute before it speaks again.
    int field = -1;
    QTRY_VERIFY2_WITH_TIMEOUT((field = spokenAt("Schwierigkeit text", before)) >= 0,
                              said().constData(), 90000);
    QTRY_VERIFY2_WITH_TIMEOUT(spoken().value(field + 1) == "6.", said().constData(), 30000);
    QVERIFY(xdo({"windowfocus", "--sync", settings}));
    QVERIFY(xdo({"key", "Up"}));
    QTRY_VERIFY2_WITH_TIMEOUT(spokenAt("notification 7", field) >= 0, said().constData(), 30000);
    QVERIFY(xdo({"windowfocus", "--sync", main}));
    quitWithB(game.process, main);
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
