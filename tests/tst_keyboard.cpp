// SPDX-License-Identifier: MIT
// How a key event is read for the rules: its virtual-key code, the letter the commands see (from
// what it typed and what the same key means in the keyboard's other groups), and whether and
// when the window system repeats it. A core application owns the keyboard device that a key event
// makes.
#include "app/keypress.h"
#include "game/virtualkeys.h"

#include <QKeyEvent>
#include <QtTest>

using namespace morvelt;

// Two data-driven tests: one feeds CommandLetter a typed text with the same key's meanings across
// layout groups, the other builds QKeyEvents and checks what ReadKey makes of them.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void commandLetter_data();
    void commandLetter();
    void readKey_data();
    void readKey();
};

void TestKeyboard::commandLetter_data()
{
    QTest::addColumn<QString>("typed");
    // What the key means in the keyboard's groups, in the order of Qt's shortcut matching: the
    // active group's key first.
    QTest::addColumn<QList<int>>("sameKey");
    QTest::addColumn<int>("expected");

    // Key values for letters outside Qt's named Latin keys, as the sameKey lists carry them; Shift
    // shows as a modifier bit ORed into an entry.
    const int cyrillicZe = 0x417, greekPi = 0x3a0;
    QTest::newRow("Latin letter as typed") << "p" << QList<int>{} << int('p');
    QTest::newRow("Latin capital as typed") << "P" << QList<int>{} << int('P');
    // The typed Latin letter wins even though the key's first group entry is A and another is Q:
    // the lookup applies only when the typed text is not a Latin letter.
    QTest::newRow("a Latin letter is not looked up on its key (AZERTY)")
        << "a" << QList<int>{Qt::Key_A, Qt::Key_Q} << int('a');
    QTest::newRow("Latin-1 letter as typed") << QString::fromUtf8("ä") << QList<int>{} << 0xE4;
    // Typed "з" is not Latin, so the list is searched; its first Latin entry, Key_P, gives the
    // letter, and it comes out lower case to match the lower-case text typed.
    QTest::newRow("Cyrillic: the key's Latin letter")
        << QString::fromUtf8("з") << QList<int>{cyrillicZe, Qt::Key_P} << int('p');
    QTest::newRow("Cyrillic capital: the Latin capital")
        << QString::fromUtf8("З")
        << QList<int>{cyrillicZe | int(Qt::ShiftModifier), Qt::Key_P | int(Qt::ShiftModifier)}
        << int('P');
    QTest::newRow("Greek: the key's Latin letter")
        << QString::fromUtf8("π") << QList<int>{greekPi, Qt::Key_P} << int('p');
    // With no Latin entry in any group there is nothing to fall back on, so the result is 0.
    QTest::newRow("no Latin group") << QString::fromUtf8("з") << QList<int>{cyrillicZe} << 0;
    // The list's Key_3 does not stand in for a typed sign that is no letter: the result stays 0.
    QTest::newRow("a sign outside Latin-1 is no letter")
        << QString::fromUtf8("№") << QList<int>{0x2116, Qt::Key_3} << 0;
    QTest::newRow("nothing typed") << "" << QList<int>{Qt::Key_P} << 0;
}

void TestKeyboard::commandLetter()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, sameKey);
    QFETCH(int, expected);
    // The result goes through unsigned char so that a Latin-1 letter such as ä compares as 0xE4
    // (228) instead of a negative char value.
    QCOMPARE(int(static_cast<unsigned char>(CommandLetter(typed, sameKey))), expected);
}

void TestKeyboard::readKey_data()
{
    // The event as the window system gives it ...
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<quint64>("time");
    // ... and as the rules take it.
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<int>("letter");

    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
              ctrl = Qt::ControlModifier, super = Qt::MetaModifier;
    // Each case is written as one line of this table, then turned into test rows by the loop
    // below.
    struct Row {
        const char* name;
        int key, modifiers;
        const char* text;
        bool autoRepeat;
        quint64 time;
        int virtualKey, letter;
    };
    // Letters give their upper-case character as virtual key whatever the Shift state; F12 as
    // vk::F1 + 11 requires the function keys to be numbered in sequence. With Alt or Super the
    // virtual key stays but the letter is 0; AltGr, as Ctrl+Alt or as the group switch, keeps '@'
    // as the letter with no virtual key.
    const Row rows[] = {
        {"left arrow", Qt::Key_Left, none, "", false, 0, vk::Left, 0},
        {"up arrow", Qt::Key_Up, none, "", false, 0, vk::Up, 0},
        {"right arrow", Qt::Key_Right, none, "", false, 0, vk::Right, 0},
        {"down arrow", Qt::Key_Down, none, "", false, 0, vk::Down, 0},
        {"letter", Qt::Key_P, none, "p", false, 0, 'P', 'p'},
        {"letter with Shift", Qt::Key_P, shift, "P", false, 0, 'P', 'P'},
        {"digit", Qt::Key_7, none, "7", false, 0, '7', '7'},
        {"space bar", Qt::Key_Space, none, " ", false, 0, vk::Space, ' '},
        {"F1", Qt::Key_F1, none, "", false, 0, vk::F1, 0},
        {"F12", Qt::Key_F12, none, "", false, 0, vk::F1 + 11, 0},
        {"Tab", Qt::Key_Tab, none, "\t", false, 0, vk::Tab, '\t'},
        {"Shift with Tab", Qt::Key_Backtab, shift, "", false, 0, vk::Tab, 0},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, "\r", false, 0, vk::Return,
         '\r'},
        {"Shift alone", Qt::Key_Shift, shift, "", false, 0, vk::Shift, 0},
        {"Escape", Qt::Key_Escape, none, "\x1b", false, 0, vk::Escape, 27},
        {"a key without a code", Qt::Key_VolumeUp, none, "", false, 0, 0, 0},
        {"Alt with a letter is a shortcut", Qt::Key_P, alt, "p", false, 0, 'P', 0},
        {"Super with a letter is a shortcut", Qt::Key_B, super, "b", false, 0, 'B', 0},
        {"Super with Shift and a letter", Qt::Key_N, super | shift, "N", false, 0, 'N', 0},
        {"AltGr (Ctrl with Alt) types", Qt::Key_At, ctrl | alt, "@", false, 0, 0, '@'},
        {"AltGr as X gives it (group switch) types", Qt::Key_At, Qt::GroupSwitchModifier, "@",
         false, 0, 0, '@'},
        {"a held key's repeat, with its time", Qt::Key_H, none, "h", true, 4242, 'H', 'h'},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.key << r.modifiers << QString::fromLatin1(r.text) << r.autoRepeat
                              << r.time << r.virtualKey << r.letter;
}

void TestKeyboard::readKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QFETCH(quint64, time);
    QFETCH(int, virtualKey);
    QFETCH(int, letter);
    // A key-down and its key-up read alike.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), text, autoRepeat);
        // The timestamp is set separately because the constructor takes none; the repeat row's
        // 4242 checks that Time is copied from it.
        event.setTimestamp(time);
        const KeyPress read = ReadKey(event);
        QCOMPARE(read.VirtualKey, virtualKey);
        // Same unsigned char conversion as in commandLetter, so Escape compares as 27.
        QCOMPARE(int(static_cast<unsigned char>(read.Letter)), letter);
        QCOMPARE(read.Repeat, autoRepeat);
        QCOMPARE(read.Time, time);
    }
}

// The events are built and read directly, never delivered to a widget, so no windows are needed.
QTEST_GUILESS_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
