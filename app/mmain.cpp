// SPDX-License-Identifier: MIT
// The main window.
#include "app/mmain.h"

#include "app/keypress.h"
#include "dialogs/mmanuell.h"
#include "dialogs/mschwierigkeit.h"
#include "generated/version.h"
#include "platform/toplevel.h"
#include "platform/typeface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>

namespace morvelt {

// Lines are separated by a single carriage return, as the texts are kept.
const QString TForm1::HelpText1 =
    QStringLiteral("Optionen:\r\rPause/Weiter: P\rNeues Spiel:  N\rFehler beheben: U");
const QString TForm1::HelpText2 =
    QStringLiteral("Einstellungen: E\rHighscore anzeigen: H\rBeenden: B");
const QString TForm1::StartupText =
    QStringLiteral("Optionen:\r\rSteuerung mit den Pfeiltasten\rPause/Weiter: P\rNeues Spiel:  N\r"
                   "Fehler beheben: U\rEinstellungen: E\rHighscore anzeigen: H\rBeenden: B");

namespace {

QString forDisplay(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

PlayfieldView::PlayfieldView(const Surface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void PlayfieldView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // No smoothing: at any scale each game pixel becomes a block of exactly its colour.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, surface_.Width(), surface_.Height()), surface_.Image());
}

TForm1::TForm1(Desktop& desktop, QWidget* parent)
    : QWidget(parent, FixedWindowFlags()), Timer1([this] { game_.Timer1Timer(); }),
      desktop_(desktop), game_(*this, desktop, Timer1)
{
    SetWindowRole(*this, QAccessible::Window);
    setWindowTitle(QString::fromUtf8(build::WindowCaption));
    setFixedSize(320, 348);
    setFocusPolicy(Qt::StrongFocus);

    Label2 = makeLabel(QStringLiteral("Optionen"), 56, 8);
    Label4 = makeLabel(QStringLiteral("Optionen2"), 158, 32);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(24, 80, 272, 202);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setFocusPolicy(Qt::NoFocus);
    Image1 = new PlayfieldView(game_.Field, Panel1);
    Image1->setGeometry(1, 1, game_.Field.Width(), game_.Field.Height());
    game_.Field.Changed = [view = Image1] { view->update(); };
    // The panel is the frame that a screen reader meets first, the image the field itself.
    Panel1->setAccessibleName(QStringLiteral("Spielfeld"));
    Image1->setAccessibleName(QStringLiteral("Spielfeld"));

    Label5 = makeLabel(QStringLiteral("Label5"), 88, 288);
    Label3 = makeLabel(QStringLiteral("0"), 202, 288);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(24, 304, 273, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->setAccessibleName(QStringLiteral("Länge"));
    Label1 = makeLabel(QStringLiteral("Label1"), 120, 328);
    NameWidgets({{this, "Form1"},
                 {Label2, "Label2"},
                 {Label4, "Label4"},
                 {Panel1, "Panel1"},
                 {Image1, "Image1"},
                 {Label5, "Label5"},
                 {Label3, "Label3"},
                 {ProgressBar1, "ProgressBar1"},
                 {Label1, "Label1"}});
    announcer_ = new Announcer(*this);
}

QLabel* TForm1::makeLabel(const QString& text, int x, int y)
{
    auto* label = new QLabel(this);
    label->setFont(MorveltFont(11));
    // The text takes the theme's window-text colour, as the window takes its face colour: black
    // on a light theme, light on a dark one.
    label->setFocusPolicy(Qt::NoFocus);
    label->move(x, y);
    setLabelText(label, text);
    return label;
}

void TForm1::setLabelText(QLabel* label, const QString& text)
{
    label->setText(forDisplay(text));
    label->adjustSize();
}

void TForm1::SetDialogs(TForm2& settings, TForm3& link)
{
    form2_ = &settings;
    form3_ = &link;
    // A held H's repeats reach the link dialog's field once it has the focus (see eventFilter).
    link.Edit1->installEventFilter(this);
}

void TForm1::FormCreate()
{
    // The window's own font serves only the game-over text.
    setFont(MorveltFont(32, true));
    ProgressBar1->setMaximum(game_.ProgressMax);
    CentreOnPrimaryScreen(*this);
    game_.ShowManualLink = false;
    game_.AskToSubmit = true;
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    Panel1->setAutoFillBackground(true);
    ProgressBar1->setValue(game_.BodyCount);
    game_.Level = 6;
    setLabelText(Label2, HelpText1);
    setLabelText(Label4, HelpText2);
    desktop_.Information(QStringLiteral("Information"), forDisplay(StartupText));
    // The body arrays hold the sentinel from the game's creation on.
    game_.NewGame();
}

void TForm1::ShowScore(const QString& text)
{
    setLabelText(Label3, text);
}

void TForm1::ShowFoodEaten(const QString& text)
{
    setLabelText(Label5, text);
}

void TForm1::ShowProgress(int position)
{
    // The game never passes the bar's maximum (Game::ProgressPosition).
    ProgressBar1->setValue(position);
}

void TForm1::ShowPercent(const QString& text)
{
    setLabelText(Label1, text);
}

void TForm1::CloseMainWindow()
{
    close();
}

void TForm1::ShowSettings()
{
    Q_ASSERT(form2_); // the dialogs are joined at start-up, before any key arrives
    ShowNormalRaisedActive(*form2_);
}

void TForm1::ShowLink(const QString& url)
{
    Q_ASSERT(form3_);
    form3_->ShowAddress(url);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Every key-down reaches the steering rule; a typed letter then reaches the commands.
    const KeyPress key = ReadKey(*event);
    game_.FormKeyDown(key.VirtualKey);
    if (key.Letter != 0)
        game_.FormKeyPress(key.Letter, key.Repeat, key.Time);
    event->accept();
}

void TForm1::keyReleaseEvent(QKeyEvent* event)
{
    const KeyPress key = ReadKey(*event);
    game_.HandOver.Released(key.Letter, key.Time);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, even while a dialog is open.
    event->accept();
    QCoreApplication::quit();
}

void TForm1::changeEvent(QEvent* event)
{
    // The decimal separator of the percentage follows the system's regional settings.
    if (event->type() == QEvent::LocaleChange)
        QLocale::setDefault(QLocale::system());
    QWidget::changeEvent(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    // Without a window manager nobody gives a new window the focus: the keys reach the game
    // from the first showing on, without a click on the window.
    if (!event->spontaneous())
        activateWindow();
    QWidget::showEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // An H held on the main window goes on repeating in the link dialog's field, which took the
    // focus: those repeats belong to the hand-over and type nothing there.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const KeyPress key = ReadKey(*static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyRelease)
            game_.HandOver.Released(key.Letter, key.Time);
        else if (game_.HandOver.HeldIntoOtherWindow(key.Letter, key.Repeat, key.Time))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::focusNextPrevChild(bool)
{
    // Tab is a key like any other here: no widget of this window takes the focus.
    return false;
}

} // namespace morvelt
