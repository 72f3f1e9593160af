// SPDX-License-Identifier: MIT
// The character a key gives the command letters, from what it typed and what the same key means
// in the keyboard's other groups.
#include "app/commandletter.h"

#include <QtTest>

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void commandCharacter_data();
    void commandCharacter();
};

void TestKeyboard::commandCharacter_data()
{
    QTest::addColumn<QString>("typed");
    // What the key means in the keyboard's groups, in the order of Qt's shortcut matching: the
    // active group's key first.
    QTest::addColumn<QList<int>>("sameKey");
    QTest::addColumn<int>("expected");

    const int cyrillicZe = 0x417, greekPi = 0x3a0;
    QTest::newRow("Latin letter as typed") << "p" << QList<int>{} << int('p');
    QTest::newRow("Latin capital as typed") << "P" << QList<int>{} << int('P');
    QTest::newRow("a Latin letter is not looked up on its key (AZERTY)")
        << "a" << QList<int>{Qt::Key_A, Qt::Key_Q} << int('a');
    QTest::newRow("Latin-1 letter as typed") << QString::fromUtf8("ä") << QList<int>{} << 0xE4;
    QTest::newRow("Cyrillic: the key's Latin letter")
        << QString::fromUtf8("з") << QList<int>{cyrillicZe, Qt::Key_P} << int('p');
    QTest::newRow("Cyrillic capital: the Latin capital")
        << QString::fromUtf8("З")
        << QList<int>{cyrillicZe | int(Qt::ShiftModifier), Qt::Key_P | int(Qt::ShiftModifier)}
        << int('P');
    QTest::newRow("Greek: the key's Latin letter")
        << QString::fromUtf8("π") << QList<int>{greekPi, Qt::Key_P} << int('p');
    QTest::newRow("no Latin group") << QString::fromUtf8("з") << QList<int>{cyrillicZe} << 0;
    QTest::newRow("a sign outside Latin-1 is no letter")
        << QString::fromUtf8("№") << QList<int>{0x2116, Qt::Key_3} << 0;
    QTest::newRow("nothing typed") << "" << QList<int>{Qt::Key_P} << 0;
}

void TestKeyboard::commandCharacter()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, sameKey);
    QFETCH(int, expected);
    QCOMPARE(int(static_cast<unsigned char>(morvelt::CommandCharacter(typed, sameKey))), expected);
}

QTEST_APPLESS_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
