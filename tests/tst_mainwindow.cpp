// SPDX-License-Identifier: MIT
// Tests of the main window: start-up, layout, keys and the hand-over to the dialogs.
#include "app/mmain.h"
#include "app/program.h"
#include "app/qtdesktop.h"
#include "dialogs/mmanuell.h"
#include "dialogs/mschwierigkeit.h"
#include "generated/version.h"
#include "placement.h"
#include "platform/x11window.h"
#include "support/fakedesktop.h"
#include "support/gametools.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace morvelt;
using namespace morvelt::test;

namespace {

// One row per dialog, by the key that shows it.
void addDialogRows()
{
    QTest::addColumn<char>("key");
    QTest::newRow("settings dialog") << 'E';
    QTest::newRow("link dialog") << 'H';
}

// The settings dialog for E, the link dialog for H (H shows it once the game asks for it).
QWidget& dialogOf(Program& p, char key)
{
    if (key == 'H') {
        p.Form1.game().AskToSubmit = false;
        p.Form1.game().ShowManualLink = true;
        return p.Form3;
    }
    return p.Form2;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startupMessageComesFirst();
    void statusLineAfterStartup();
    void layout_data();
    void layout();
    void windowFrameAndFocus();
    void keysReachTheGame();
    void quitKeyClosesTheWindow();
    void settingsKeyPausesAndShowsTheDialog();
    void linkDialogShowsTheAddress();
    void windowsCentredByTheirFrame_data();
    void windowsCentredByTheirFrame();
    void dialogComesBackWhereItWas_data();
    void dialogComesBackWhereItWas();
    void dialogsBelongToTheMainWindow_data();
    void dialogsBelongToTheMainWindow();
    void minimisedDialogComesBack_data();
    void minimisedDialogComesBack();
    void questionComesAfterTheGameOverPicture();
    void missingBrowserChangesNothing();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void modifiedLetterIsNoCommand_data();
    void modifiedLetterIsNoCommand();
    void gameRunsOnWhenInactiveOrMinimised();
};

void TestMainWindow::startupMessageComesFirst()
{
    FakeDesktop desktop;
    bool asked = false;
    TForm1* window = nullptr;
    QString caption, text;
    bool visible = true, running = true, ticking = true;
    desktop.onInformation = [&](const QString& c, const QString& t) {
        asked = true;
        caption = c;
        text = t;
        visible = window->isVisible();
        running = window->game().GameRunning;
        ticking = window->game().Timer1.Enabled();
    };
    TForm1 form(desktop);
    window = &form;
    form.FormCreate();
    QVERIFY(asked);
    QCOMPARE(caption, QStringLiteral("Information"));
    QCOMPARE(text.split('\n'),
             QStringList({"Optionen:", "", "Steuerung mit den Pfeiltasten", "Pause/Weiter: P",
                          "Neues Spiel:  N", "Fehler beheben: U", "Einstellungen: E",
                          "Highscore anzeigen: H", "Beenden: B"}));
    QVERIFY(!visible && !running && !ticking);
    QVERIFY(form.game().GameRunning);
    QVERIFY(form.game().Timer1.Enabled());
}

void TestMainWindow::statusLineAfterStartup()
{
    const DefaultLocale locale_(QLocale(QLocale::German, QLocale::Germany));
    FakeDesktop desktop;
    Program p(desktop);
    QCOMPARE(p.Form1.Label3->text(), QStringLiteral("Punkte: 0"));
    QCOMPARE(p.Form1.Label5->text(), QStringLiteral("Futter gefressen: 0"));
    QCOMPARE(p.Form1.Label1->text(), QStringLiteral("1,85 % der max.Länge"));
    QCOMPARE(p.Form1.ProgressBar1->maximum(), 540);
    QCOMPARE(p.Form1.ProgressBar1->value(), 10);
    QCOMPARE(p.Form1.game().Level, 6);
    QCOMPARE(p.Form1.game().Timer1.Interval(), 100);
    QVERIFY(p.Form1.game().AskToSubmit);
    QVERIFY(!p.Form1.game().ShowManualLink);
    // Labels size themselves to their texts.
    QCOMPARE(p.Form1.Label1->size(), p.Form1.Label1->sizeHint());
}

void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size"); // empty for labels, which size themselves
    QTest::newRow("Label2") << "Label2" << QPoint(56, 8) << QSize();
    QTest::newRow("Label4") << "Label4" << QPoint(158, 32) << QSize();
    QTest::newRow("Panel1") << "Panel1" << QPoint(24, 80) << QSize(272, 202);
    QTest::newRow("Image1") << "Image1" << QPoint(1, 1) << QSize(270, 200);
    QTest::newRow("Label5") << "Label5" << QPoint(88, 288) << QSize();
    QTest::newRow("Label3") << "Label3" << QPoint(202, 288) << QSize();
    QTest::newRow("ProgressBar1") << "ProgressBar1" << QPoint(24, 304) << QSize(273, 16);
    QTest::newRow("Label1") << "Label1" << QPoint(120, 328) << QSize();
}

void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    FakeDesktop desktop;
    Program p(desktop);
    QCOMPARE(p.Form1.objectName(), QStringLiteral("Form1"));
    QWidget* w = p.Form1.findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->pos(), position);
    if (size.isValid())
        QCOMPARE(w->size(), size);
    QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->font().pixelSize(), 11);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
}

void TestMainWindow::windowFrameAndFocus()
{
    FakeDesktop desktop;
    Program p(desktop);
    QCOMPARE(p.Form1.windowTitle(), QString::fromUtf8(build::WindowCaption));
    QCOMPARE(p.Form1.size(), QSize(320, 348));
    QCOMPARE(p.Form1.minimumSize(), p.Form1.maximumSize());
    const Qt::WindowFlags flags = p.Form1.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(p.Form1.Label2->text(),
             QStringLiteral("Optionen:\n\nPause/Weiter: P\nNeues Spiel:  N\nFehler beheben: U"));
    QCOMPARE(p.Form1.Label4->text(),
             QStringLiteral("Einstellungen: E\nHighscore anzeigen: H\nBeenden: B"));
    QCOMPARE(p.Form1.Panel1->palette().color(QPalette::Window), QColor(Qt::black));
    // The game-over font lives on the window itself.
    QCOMPARE(p.Form1.font().pixelSize(), 32);
    QVERIFY(p.Form1.font().bold());
}

void TestMainWindow::keysReachTheGame()
{
    FakeDesktop desktop;
    Program p(desktop);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    Game& g = p.Form1.game();
    QTest::keyClick(&p.Form1, Qt::Key_Down);
    QCOMPARE(QPoint(g.StepX, g.StepY), QPoint(0, 10));
    g.Timer1Timer();
    // Tab is an ordinary key here: it uses up the turn instead of moving the focus.
    QTest::keyClick(&p.Form1, Qt::Key_Tab);
    QTest::keyClick(&p.Form1, Qt::Key_Right);
    QCOMPARE(QPoint(g.StepX, g.StepY), QPoint(0, 10));
    g.Timer1Timer();
    QTest::keyClick(&p.Form1, Qt::Key_P, Qt::ShiftModifier); // "P" pauses in either case
    QVERIFY(!g.Timer1.Enabled());
    QTest::keyClick(&p.Form1, Qt::Key_P);
    QVERIFY(g.Timer1.Enabled());
}

void TestMainWindow::quitKeyClosesTheWindow()
{
    FakeDesktop desktop;
    Program p(desktop);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    QTest::keyClick(&p.Form1, Qt::Key_E);
    QVERIFY(p.Form2.isVisible());
    // "B" ends the program's event loop with exit code 0, the settings dialog still open.
    QTimer::singleShot(0, &p.Form1, [&] { QTest::keyClick(&p.Form1, Qt::Key_B); });
    QTimer::singleShot(10'000, &p.Form1, [] { QCoreApplication::exit(99); }); // never hang
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!p.Form1.isVisible());
    QVERIFY(p.Form1.game().GameRunning); // no game-over picture on the way out
}

void TestMainWindow::settingsKeyPausesAndShowsTheDialog()
{
    FakeDesktop desktop;
    Program p(desktop);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    QTest::keyClick(&p.Form1, Qt::Key_E);
    QVERIFY(!p.Form1.game().Timer1.Enabled());
    QVERIFY(p.Form2.isVisible());
    QCOMPARE(p.Form2.Edit1->text(), QStringLiteral("6"));
    // Level 9 and "OK": the game stays paused; P resumes it at the new speed.
    p.Form2.Edit1->setText(QStringLiteral("9"));
    QTest::mouseClick(p.Form2.Button1, Qt::LeftButton);
    QVERIFY(!p.Form2.isVisible());
    Game& g = p.Form1.game();
    QVERIFY(!g.Timer1.Enabled());
    QCOMPARE(g.Level, 9);
    QTest::keyClick(&p.Form1, Qt::Key_P);
    QVERIFY(g.Timer1.Enabled());
    QCOMPARE(g.Timer1.Interval(), 25); // the real timer, started at the new interval
    const int headX = g.HeadX;
    QTRY_VERIFY(g.HeadX != headX);
    // The main window stays usable while the dialog is open: its keys still work.
    QTest::keyClick(&p.Form1, Qt::Key_E);
    QVERIFY(p.Form2.isVisible());
    QTest::keyClick(&p.Form1, Qt::Key_N);
    QVERIFY(g.Timer1.Enabled());
}

void TestMainWindow::windowsCentredByTheirFrame_data()
{
    QTest::addColumn<char>("key"); // shows the window; 0: the main window, shown at start-up
    QTest::newRow("main window") << '\0';
    QTest::newRow("settings dialog") << 'E';
    QTest::newRow("link dialog") << 'H';
}

void TestMainWindow::windowsCentredByTheirFrame()
{
    QFETCH(char, key);
    FakeDesktop desktop;
    Program p(desktop);
    QWidget& window = key ? dialogOf(p, key) : static_cast<QWidget&>(p.Form1);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    if (key) {
        QTest::keyClick(&p.Form1, Qt::Key(key));
        // Read once the window manager is through with mapping it (see dialogComesBackWhereItWas).
        QVERIFY(QTest::qWaitForWindowActive(&window, 30'000));
    }
    QRect outer;
    QTRY_VERIFY2_WITH_TIMEOUT(centredOnScreen(window, outer), describe(outer).constData(), 30'000);
    // What the windows place themselves by agrees with what the X server says, for every kind of
    // window: an error that the rounding of the centring hides for one size shows here.
    if (const std::optional<QPoint> client = clientOnScreen(window))
        QCOMPARE(x11::ClientOrigin(window).value_or(QPoint(-1, -1)), *client);
}

void TestMainWindow::dialogComesBackWhereItWas_data()
{
    QTest::addColumn<char>("key");
    QTest::addColumn<bool>("moved"); // by the user, through another program (the window manager)
    QTest::newRow("settings dialog") << 'E' << false;
    QTest::newRow("settings dialog, moved") << 'E' << true;
    QTest::newRow("link dialog") << 'H' << false;
    QTest::newRow("link dialog, moved") << 'H' << true;
}

void TestMainWindow::dialogComesBackWhereItWas()
{
    QFETCH(char, key);
    QFETCH(bool, moved);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Where a window comes back is the window system's business; the runs on X cover it.");
    FakeDesktop desktop;
    Program p(desktop);
    QWidget& dialog = dialogOf(p, key);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    QTest::keyClick(&p.Form1, Qt::Key(key));
    QVERIFY(outerOnScreen(dialog).isValid());
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30'000));
    // Where the first showing ends: centred by its frame, which the window manager may tell late.
    QRect outer;
    QTRY_VERIFY2_WITH_TIMEOUT(centredOnScreen(dialog, outer) && placementSettled(dialog),
                              describe(outer).constData(), 30'000);
    std::optional<QPoint> place = clientOnScreen(dialog);
    if (moved) {
        // As a drag does it: the request goes to the window manager, which moves the frame.
        const QString id = QString::number(dialog.winId());
        QVERIFY(xtools::xdo({"windowmove", "--sync", id, "100", "150"}));
        QTRY_VERIFY_WITH_TIMEOUT(clientOnScreen(dialog) != place && placementSettled(dialog),
                                 30'000);
        place = clientOnScreen(dialog);
    }
    // Each later showing, after the focus went back to the main window, puts it there again.
    for (int showing = 2; showing <= 4; ++showing) {
        p.Form1.activateWindow();
        QTRY_VERIFY(!dialog.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(releasedOnServer(dialog), 30'000);
        QTest::keyClick(&p.Form1, Qt::Key(key));
        QVERIFY(outerOnScreen(dialog).isValid());
        // Active: the window manager is through with mapping it. While it maps it, the client
        // area passes through other places for a moment (the frame's corner, at scale 2 a device
        // pixel beside), which a reading at that moment would take for where it ends.
        QVERIFY(QTest::qWaitForWindowActive(&dialog, 30'000));
        QTRY_VERIFY2_WITH_TIMEOUT(clientOnScreen(dialog) == place && placementSettled(dialog),
                                  qPrintable(QStringLiteral("showing %1").arg(showing)), 30'000);
    }
}

void TestMainWindow::dialogsBelongToTheMainWindow_data()
{
    addDialogRows();
}

void TestMainWindow::dialogsBelongToTheMainWindow()
{
    QFETCH(char, key);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Ownership between windows is the window system's business; the runs on X cover it.");
    FakeDesktop desktop;
    Program p(desktop);
    QWidget& dialog = dialogOf(p, key);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    QTest::keyClick(&p.Form1, Qt::Key(key));
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30'000));
    const auto property = [&](const char* name) {
        return xtools::runToEnd(QStringLiteral("xprop"),
                                {"-id", QString::number(dialog.winId()), QString::fromLatin1(name)},
                                30000)
            .out;
    };
    // Kept above the main window, and no taskbar entry of its own.
    QTRY_VERIFY2(
        property("WM_TRANSIENT_FOR").contains(QStringLiteral("0x%1").arg(p.Form1.winId(), 0, 16)),
        qPrintable(property("WM_TRANSIENT_FOR")));
    QVERIFY2(property("_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
             qPrintable(property("_NET_WM_STATE")));
    // The close box hides it; the window manager gives the focus back to the game.
    if (!qEnvironmentVariableIsSet("MORVELT_TEST_WM"))
        return; // with none, nobody hands the focus on
    dialog.close();
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
}

void TestMainWindow::minimisedDialogComesBack_data()
{
    addDialogRows();
}

void TestMainWindow::minimisedDialogComesBack()
{
    QFETCH(char, key);
    FakeDesktop desktop;
    Program p(desktop);
    QWidget& dialog = dialogOf(p, key);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    const auto press = [&] { QTest::keyClick(&p.Form1, Qt::Key(key)); };
    press();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30'000));
    // The dialog is minimised and the window manager makes it an icon. Then the focus comes back
    // to the main window, from the window manager or a taskbar, and the dialog, left, hides.
    // metacity hides it while it is still an icon, which is where it used to come back as one.
    // openbox takes the main window along and brings both back together, so the dialog hides
    // as a normal window. With no window manager nothing makes an icon.
    dialog.showMinimized();
    if (qEnvironmentVariableIsSet("MORVELT_TEST_WM")) {
        QTRY_VERIFY(iconicOnServer(dialog) || !dialog.isVisible());
        QVERIFY(activateFromOutside(p.Form1));
    } else {
        p.Form1.activateWindow(); // nobody else would
    }
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    QTRY_VERIFY(!dialog.isVisible());
    // Every later showing brings it back normal, raised and active.
    press();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30'000));
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTRY_VERIFY(viewableOnServer(dialog)); // on the screen, not an icon
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30'000));
}

void TestMainWindow::linkDialogShowsTheAddress()
{
    FakeDesktop desktop;
    Program p(desktop);
    Game& g = p.Form1.game();
    g.AskToSubmit = false;
    g.ShowManualLink = true;
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    QTest::keyClick(&p.Form1, Qt::Key_H);
    QVERIFY(p.Form3.isVisible());
    QCOMPARE(p.Form3.Edit1->text(), Game::HighscorePageUrl());
    QVERIFY(desktop.opened.isEmpty());

    // A game with points ends: the dialog now holds the submission address.
    p.Form3.hide();
    g.NewGame();
    moveFoodTo(g, 0, 100);
    while (g.GameRunning)
        g.Timer1Timer();
    QVERIFY(g.Score > 0);
    QVERIFY(p.Form3.isVisible());
    QCOMPARE(p.Form3.Edit1->text(), g.SubmissionUrl());
}

void TestMainWindow::questionComesAfterTheGameOverPicture()
{
    FakeDesktop desktop;
    Program p(desktop);
    Game& g = p.Form1.game();
    QString caption, text;
    int lime = 0;
    desktop.onQuestion = [&](const QString& c, const QString& t) {
        caption = c;
        text = t;
        // What the playfield shows at this moment holds the lime game-over text.
        const QImage shown = p.Form1.Image1->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                lime += (shown.pixel(x, y) & 0xFFFFFF) == FoodColor;
        return true;
    };
    g.NewGame();
    moveFoodTo(g, 0, 100);
    while (g.GameRunning)
        g.Timer1Timer();
    QCOMPARE(caption, QStringLiteral("Bestätigung"));
    QCOMPARE(text,
             QStringLiteral("Soll deine Punktzahl in die Online Highscore eingetragen werden?"));
    QVERIFY(lime > 300);
    QCOMPARE(desktop.opened, QStringList{g.SubmissionUrl()});
}

void TestMainWindow::missingBrowserChangesNothing()
{
    // The real opener on a platform without a browser: nothing opens, and the game stays paused.
    FakeDesktop desktop;
    desktop.onOpen = [](const QString& url) { QtDesktop().OpenUrl(url); };
    Program p(desktop);
    // No browser can be found: none is named, and no program is on the search path.
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"),
                     fallback = qgetenv("DEFAULT_BROWSER");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    // The address reaches the real opener, which finds no browser and says so; nothing else
    // happens.
    // (On a platform without a URL handler of its own, such as offscreen, Qt says that instead.)
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^(Unable to detect a web browser to launch|This plugin "
                                           "does not support QPlatformServices::openUrl\\(\\))")));
    p.Form1.game().FormKeyPress('h');
    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    if (!fallback.isNull())
        qputenv("DEFAULT_BROWSER", fallback);
    QCOMPARE(desktop.opened.size(), 1);
    QVERIFY(!p.Form1.game().Timer1.Enabled());
    QVERIFY(p.Form1.game().GameRunning);
    QVERIFY(!p.Form3.isVisible());
}

void TestMainWindow::realMessageBoxes_data()
{
    QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP; empty: not set
    QTest::addColumn<int>("convention");  // the button order the desktop itself asks for
    QTest::addColumn<bool>("question");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    const std::pair<QString, QDialogButtonBox::ButtonLayout> desktops[] = {
        {QString(), QDialogButtonBox::WinLayout},
        {QStringLiteral("GNOME"), QDialogButtonBox::GnomeLayout},
        {QStringLiteral("XFCE"), QDialogButtonBox::GnomeLayout},
        {QStringLiteral("KDE"), QDialogButtonBox::KdeLayout}};
    for (const auto& [desktop, convention] : desktops) {
        const QByteArray on = desktop.isEmpty() ? QByteArray("no desktop") : desktop.toLatin1();
        QTest::addRow("%s, question, Enter answers Ja", on.constData())
            << desktop << int(convention) << true << int(Qt::Key_Return) << true;
        QTest::addRow("%s, question, Escape answers Nein", on.constData())
            << desktop << int(convention) << true << int(Qt::Key_Escape) << false;
        QTest::addRow("%s, information, Escape closes", on.constData())
            << desktop << int(convention) << false << int(Qt::Key_Escape) << false;
        QTest::addRow("%s, information, Enter closes", on.constData())
            << desktop << int(convention) << false << int(Qt::Key_Return) << false;
    }
}

void TestMainWindow::realMessageBoxes()
{
    QFETCH(QString, desktop);
    QFETCH(int, convention);
    QFETCH(bool, question);
    QFETCH(int, key);
    QFETCH(bool, answer);
    // Qt learns the desktop once, when its platform theme starts; so every row runs in a new
    // process of this test, with the desktop set, on the same platform as this one.
    static const char* const RowProcess = "MORVELT_TEST_ROW_PROCESS";
    if (!qEnvironmentVariableIsSet(RowProcess)) {
        const QString platform = QGuiApplication::platformName();
        if (!desktop.isEmpty()
            && (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")))
            QSKIP("This platform follows no desktop convention; the run on an X server covers "
                  "the row.");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
              "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME"})
            env.remove(QString::fromLatin1(name));
        if (!desktop.isEmpty())
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        if (desktop == QLatin1String("KDE"))
            env.insert(QStringLiteral("KDE_SESSION_VERSION"),
                       QStringLiteral("5")); // as a Plasma session sets it
        const QString failed = xtools::rowFailedInOwnProcess(RowProcess, {env, {}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        return;
    }
    // metacity may have ended with the window of the row before (see with-xvfb).
    QVERIFY(windowManagerRuns());
    // This process follows the desktop's own convention, which the boxes then overrule.
    QCOMPARE(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), desktop);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout), convention);
    QtDesktop real;
    QString title;
    QStringList buttons; // left to right
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QRect outer; // where the box is on the screen, frame included
    bool centred = false;
    QObject row; // the timers below end with the row
    QTimer::singleShot(0, &row, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Where it ends: a window manager may tell its frame only after the box is up.
        centred = QTest::qWaitFor([&] { return centredOnScreen(*box, outer); }, 30'000);
        title = box->windowTitle();
        icon = box->icon();
        QList<QAbstractButton*> list = box->buttons();
        std::sort(list.begin(), list.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* b : list)
            buttons << b->text();
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key(key));
    });
    // A box still open after a minute did not take the key; closing it is only there so the
    // row ends, and it fails the row.
    bool leftOpen = false;
    QTimer::singleShot(60'000, &row, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            leftOpen = true;
            w->close();
        }
    });
    const bool yes =
        question ? real.Question(QStringLiteral("Bestätigung"), QStringLiteral("Frage?"))
                 : (real.Information(QStringLiteral("Information"), TForm1::StartupText), false);
    QVERIFY2(!leftOpen, "the key did not answer the box: it was still open after a minute");
    if (question) {
        QCOMPARE(yes, answer);
        QCOMPARE(buttons, QStringList({"&Ja", "&Nein"}));
        QCOMPARE(defaultButton, QStringLiteral("&Ja"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(title, QStringLiteral("Bestätigung"));
    } else {
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(title, QStringLiteral("Information"));
    }
    QVERIFY2(centred, describe(outer).constData());
}

void TestMainWindow::modifiedLetterIsNoCommand_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    const int alt = Qt::AltModifier, super = Qt::MetaModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Alt+P") << alt << int(Qt::Key_P);
    QTest::newRow("Alt+B") << alt << int(Qt::Key_B);
    QTest::newRow("Alt+E") << alt << int(Qt::Key_E);
    QTest::newRow("Super+P") << super << int(Qt::Key_P);
    QTest::newRow("Super+B") << super << int(Qt::Key_B);
    QTest::newRow("Super+E") << super << int(Qt::Key_E);
    QTest::newRow("Super+Shift+N") << (super | shift) << int(Qt::Key_N);
}

void TestMainWindow::modifiedLetterIsNoCommand()
{
    QFETCH(int, modifiers);
    QFETCH(int, key);
    FakeDesktop desktop;
    Program p(desktop);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    Game& g = p.Form1.game();
    g.Timer1Timer(); // a first tick, so that a new game would show
    const int headX = g.HeadX;
    QTest::keyClick(&p.Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(g.Timer1.Enabled());  // neither paused nor stopped for the settings
    QVERIFY(p.Form1.isVisible()); // not closed
    QVERIFY(!p.Form2.isVisible());
    QCOMPARE(g.HeadX, headX); // no new game
    QVERIFY(g.KeyTaken);      // its key-down still used up the turn
}

void TestMainWindow::gameRunsOnWhenInactiveOrMinimised()
{
    FakeDesktop desktop;
    Program p(desktop);
    QVERIFY(QTest::qWaitForWindowActive(&p.Form1, 30'000));
    Game& g = p.Form1.game();
    g.Timer1.SetInterval(25);
    g.Timer1.SetEnabled(false);
    g.Timer1.SetEnabled(true);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 30'000));
    p.Form1.showMinimized();
    const int headX = g.HeadX;
    QTRY_VERIFY(g.HeadX > headX + 20); // ticks go on
    QVERIFY(g.GameRunning);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
