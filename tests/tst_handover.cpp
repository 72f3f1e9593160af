// SPDX-License-Identifier: MIT
// The hand-over to the browser under key repeat and bursts: a held H hands over once, and a
// burst of requests for one address starts one browser.
#include "app/desktop.h"
#include "app/mmain.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QtTest>

using namespace morvelt;

namespace {

class RecordingDesktop : public Desktop {
public:
    QStringList opened;
    void Information(const QString&, const QString&) override {}
    bool Question(const QString&, const QString&) override { return false; }
    void OpenUrl(const QString& url) override { opened << url; }
    int MsecsOfDayUtc() override { return 4242; }
};

// Sends one key-down of H as the window system does, first or repeated.
void pressH(QWidget& window, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"), autoRepeat);
    QApplication::sendEvent(&window, &press);
}

void releaseH(QWidget& window)
{
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    QApplication::sendEvent(&window, &release);
}

} // namespace

// Takes the addresses that QDesktopServices hands to the http and https handlers.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

class TestHandOver : public QObject {
    Q_OBJECT
private slots:
    void heldHHandsOverOnce();
    void burstOfRequestsStartsOneBrowser();
};

void TestHandOver::heldHHandsOverOnce()
{
    RecordingDesktop desktop;
    TForm1 form1(desktop);
    form1.FormCreate();
    form1.show();
    QVERIFY(QTest::qWaitForWindowActive(&form1));
    Game& g = form1.game();
    QVERIFY(g.AskToSubmit);

    // Held for a while: one press, then the window system's repeats.
    pressH(form1, false);
    for (int i = 0; i < 30; ++i)
        pressH(form1, true);
    releaseH(form1);
    QCOMPARE(desktop.opened, QStringList{Game::HighscorePageUrl()});
    QVERIFY(!g.Timer1.Enabled());

    // Each separate press hands over again.
    pressH(form1, false);
    releaseH(form1);
    QCOMPARE(desktop.opened.size(), 2);

    // Repeats of other keys are keys as before: a held P toggles the pause with each repeat.
    QTest::keyClick(&form1, Qt::Key_P);
    QVERIFY(g.Timer1.Enabled());
    QKeyEvent repeatP(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), true);
    QApplication::sendEvent(&form1, &repeatP);
    QVERIFY(!g.Timer1.Enabled());
}

void TestHandOver::burstOfRequestsStartsOneBrowser()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    const QString page = QStringLiteral("http://highscore.example/morvelt/index.php");
    const QString submission = page + QStringLiteral("?mod=add&punkte=1&prozent=2");

    QtDesktop desktop;
    for (int i = 0; i < 200; ++i)
        desktop.OpenUrl(page);
    QCOMPARE(recorder.urls, QStringList{page});

    // Another address is no part of the burst.
    desktop.OpenUrl(submission);
    QCOMPARE(recorder.urls, (QStringList{page, submission}));

    // Once the requests have paused for longer than a burst lasts, the page is handed over again.
    QTest::qWait(QtDesktop::BurstMs + 200);
    desktop.OpenUrl(page);
    QCOMPARE(recorder.urls, (QStringList{page, submission, page}));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
