// SPDX-License-Identifier: MIT
// What a screen reader hears from the game, read in the program itself: every accessibility event
// the windows send reaches the test (QAccessible's update handler), and the line edits answer
// for the end of their text. Runs on X with accessibility switched on (tests/with-a11y).
#include "app/program.h"
#include "platform/accessibility.h"
#include "support/fakedesktop.h"
#include "support/gametools.h"

#include <QAccessible>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace morvelt;
using namespace morvelt::test;

namespace {

// The names of the notification objects as they were shown, in order: what Orca speaks.
QStringList heard;

void listen(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface* shown = event->accessibleInterface();
    if (shown && shown->role() == QAccessible::Notification)
        heard << shown->text(QAccessible::Name);
}

// What a row does with the program after its start-up.
using Steps = std::function<void(Program&)>;

Game& gameOf(Program& p)
{
    return p.Form1.game();
}

// The snake eats the food put under its head, in one tick; the game timer stays off, so that
// no tick of its own comes between.
void eat(Program& p)
{
    Game& g = gameOf(p);
    g.Timer1.SetEnabled(false);
    moveFoodTo(g, g.HeadX, g.HeadY);
    g.Timer1Timer();
}

void runIntoTheWall(Program& p)
{
    Game& g = gameOf(p);
    g.Timer1.SetEnabled(false);
    removeFood(g);
    while (g.GameRunning)
        g.Timer1Timer();
}

void type(Program& p, Qt::Key key)
{
    QTest::keyClick(&p.Form1, key);
}

// The settings dialog, opened with E, its level field holding the game's level.
TForm2& settings(Program& p)
{
    type(p, Qt::Key_E);
    return p.Form2;
}

QToolButton* arrow(TForm2& dialog, Qt::ArrowType type)
{
    for (QToolButton* b : dialog.UpDown1->findChildren<QToolButton*>())
        if (b->arrowType() == type)
            return b;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void announcements_data();
    void announcements();
    void lineEditsAnswerForTheEnd_data();
    void lineEditsAnswerForTheEnd();
};

void TestAccessibility::initTestCase()
{
    QAccessible::installUpdateHandler(listen);
    // The bridge switches itself on once the accessibility bus says so.
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "accessibility is on (tests/with-a11y)",
                              20000);
}

void TestAccessibility::announcements_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");    // after the start-up's "Neues Spiel"
    QTest::addColumn<QString>("heardAtQuestion"); // the last text when the question came

    const QString none;
    QTest::newRow("start-up") << Steps([](Program&) {}) << QStringList() << none;
    QTest::newRow("new game") << Steps([](Program& p) { type(p, Qt::Key_N); })
                              << QStringList{"Neues Spiel"} << none;
    QTest::newRow("food at level 6") << Steps(eat) << QStringList{"Punkte: 6, Länge 11"} << none;
    QTest::newRow("two foods at level 9") << Steps([](Program& p) {
        gameOf(p).Level = 9;
        eat(p);
        eat(p);
    }) << QStringList{"Punkte: 9, Länge 11", "Punkte: 18, Länge 12"}
                                          << none;
    QTest::newRow("game over with points, before the question") << Steps([](Program& p) {
        eat(p);
        runIntoTheWall(p);
    }) << QStringList{"Punkte: 6, Länge 11", "GAME OVER, 6 Punkte"}
                                                                << "GAME OVER, 6 Punkte";
    QTest::newRow("game over without points")
        << Steps(runIntoTheWall) << QStringList{"GAME OVER, 0 Punkte"} << none;
    QTest::newRow("game over with points in the mode Ausschalten") << Steps([](Program& p) {
        gameOf(p).AskToSubmit = false;
        eat(p);
        runIntoTheWall(p);
    }) << QStringList{"Punkte: 6, Länge 11", "GAME OVER, 6 Punkte"} << none;
    QTest::newRow("pause") << Steps([](Program& p) { type(p, Qt::Key_P); }) << QStringList{"Pause"}
                           << none;
    QTest::newRow("pause and go on") << Steps([](Program& p) {
        type(p, Qt::Key_P);
        type(p, Qt::Key_P);
    }) << QStringList{"Pause", "Weiter"}
                                     << none;
    QTest::newRow("P after game over says nothing") << Steps([](Program& p) {
        runIntoTheWall(p);
        type(p, Qt::Key_P);
    }) << QStringList{"GAME OVER, 0 Punkte"} << none;
    QTest::newRow("level up by the arrow key")
        << Steps([](Program& p) { QTest::keyClick(settings(p).Edit1, Qt::Key_Up); })
        << QStringList{"7"} << none;
    QTest::newRow("level down by the spinner's arrow")
        << Steps([](Program& p) { arrow(settings(p), Qt::DownArrow)->click(); }) << QStringList{"5"}
        << none;
    QTest::newRow("level at the top stays and says so") << Steps([](Program& p) {
        TForm2& dialog = settings(p);
        dialog.Edit1->setText(QStringLiteral("9"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Up);
    }) << QStringList{"9"} << none;
    QTest::newRow("level typed says nothing (the screen reader echoes the key)")
        << Steps([](Program& p) {
               TForm2& dialog = settings(p);
               dialog.Edit1->selectAll();
               QTest::keyClicks(dialog.Edit1, QStringLiteral("3"));
           })
        << QStringList() << none;
    QTest::newRow("mode by the arrow key")
        << Steps([](Program& p) { QTest::keyClick(settings(p).ComboBox1, Qt::Key_Down); })
        << QStringList{"manuellen Link anzeigen"} << none;
}

void TestAccessibility::announcements()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);
    QFETCH(QString, heardAtQuestion);

    FakeDesktop desktop;
    QString lastAtQuestion;
    desktop.onQuestion = [&](const QString&, const QString&) {
        lastAtQuestion = heard.value(heard.size() - 1);
        return false;
    };
    heard.clear();
    Program p(desktop);
    // The first game begins before the main window shows; it is heard as the window shows.
    QCOMPARE(heard, QStringList{"Neues Spiel"});
    heard.clear();
    steps(p);
    QCOMPARE(heard, expected);
    QCOMPARE(lastAtQuestion, heardAtQuestion);
}

void TestAccessibility::lineEditsAnswerForTheEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastWord");
    QTest::addColumn<QString>("lastSentence");
    QTest::newRow("level") << "6"
                           << "6"
                           << "6";
    QTest::newRow("address") << "http://highscore.morvelt.example/morvelt/index.php"
                             << "php"
                             << "http://highscore.morvelt.example/morvelt/index.php";
    QTest::newRow("two sentences") << "Eins zwei. Drei vier"
                                   << "vier"
                                   << "Drei vier";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

// What an assistive tool asks for the word or the sentence at the end of the text (Qt 6.4 never
// returns from it): the last one, ending at the end. The attribute run at the start spans the
// whole text (Qt's empty one makes Orca drop the last character).
void TestAccessibility::lineEditsAnswerForTheEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, lastWord);
    QFETCH(QString, lastSentence);
    QWidget window;
    AccessibleLineEdit edit(&window);
    edit.setText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QAccessibleTextInterface* t = accessible->textInterface();
    QVERIFY(t);
    const int length = int(text.size());
    for (int offset : {length, -1}) {
        int start = -2, end = -2;
        QCOMPARE(t->textAtOffset(offset, QAccessible::WordBoundary, &start, &end), lastWord);
        if (!text.isEmpty())
            QCOMPARE(end, length);
        QCOMPARE(t->textAtOffset(offset, QAccessible::SentenceBoundary, &start, &end),
                 lastSentence);
        if (!text.isEmpty())
            QCOMPARE(end, length);
    }
    int start = -1, end = -1;
    t->attributes(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, length);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
