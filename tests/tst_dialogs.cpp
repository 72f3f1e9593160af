// SPDX-License-Identifier: MIT
// Tests of the settings dialog and the link dialog with real widgets.
#include "dialogs/mmanuell.h"
#include "dialogs/mschwierigkeit.h"
#include "placement.h"
#include "support/rig.h"

#include <QtTest>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <xcb/xcb.h>

using namespace morvelt;

namespace {

// Shows a top-level window and gives it the focus, as a click on it would.
// The dialog's widget of that name, or null.
QWidget* byName(QWidget& dialog, const QString& name)
{
    // findChild searches the whole tree, so widgets inside a group box are found as well; if two
    // carried the same name, the first match would be returned.
    return dialog.findChild<QWidget*>(name);
}

// It waits up to 30 seconds; false means the window never became active, and every caller turns
// that into a failed check.
bool activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window, 30'000);
}

// What the platform reports when the user switches to another program: no focus window.
// The offscreen platform never reports it by itself, so the signal is raised by hand.
void focusGoesToAnotherProgram()
{
    emit qGuiApp->focusWindowChanged(nullptr);
}

// Types text as key presses carrying that text; unlike QTest::keyClicks it also handles
// characters outside Latin-1.
void typeText(QWidget* target, const QString& text)
{
    // Each QChar becomes its own click with Key_unknown, so the widget can act only on the text. A
    // character outside the Basic Multilingual Plane would arrive as two separate halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Every condition must hold: the current, minimum and maximum sizes are all equal to size, there
// is no maximise button, and both the minimise and close buttons are present.
bool isFixedAt(const QWidget& window, QSize size)
{
    return window.size() == size && window.minimumSize() == size && window.maximumSize() == size
           && !(window.windowFlags() & Qt::WindowMaximizeButtonHint)
           && (window.windowFlags() & Qt::WindowMinimizeButtonHint)
           && (window.windowFlags() & Qt::WindowCloseButtonHint);
}

// The link dialog, opened from another window of the program that had the focus before.
struct Link {
    // The window of the program that is activated first, so that the dialog opens while another
    // window of the program has the focus.
    QWidget main;
    TForm3 dialog;

    // It returns false as soon as either the main window or the dialog fails to become active
    // within 30 seconds.
    bool open(const QString& url = QStringLiteral("https://example.org/score?p=1"))
    {
        if (!activate(main))
            return false;
        dialog.ShowAddress(url);
        return QTest::qWaitForWindowActive(&dialog, 30'000);
    }
};

// A window manager that does nothing but tell frames, and late: it names itself on the root
// window, says that it answers _NET_REQUEST_FRAME_EXTENTS, and answers each request after a
// delay, from this thread's event loop. It maps and frames nothing: the windows are on the screen
// as with no window manager, and their frames are only what it tells.
class LateFrameTeller : public QObject {
public:
    // It opens its own connection to the default display. If that connection fails, ready stays
    // false, nothing is set up, and the destructor only disconnects.
    LateFrameTeller(int delayMs, QMargins frame)
        : delay_(delayMs), frame_(frame), c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        // The root window of the first screen of the setup.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        check_ = xcb_generate_id(c_);
        // A 1x1 input-only window that is never mapped; it only serves as the target of the check
        // property.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check_, root_, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t supporting = atom("_NET_SUPPORTING_WM_CHECK");
        request_ = atom("_NET_REQUEST_FRAME_EXTENTS");
        // The check property names the check window, both on the root and on the check window
        // itself.
        for (const xcb_window_t w : {root_, check_})
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, supporting, XCB_ATOM_WINDOW, 32, 1,
                                &check_);
        // The supported list holds just the one atom, so a client reading it sees frame-extent
        // requests answered and nothing else.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                            32, 1, &request_);
        const uint32_t mask =
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY; // the requests are sent to the root window
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        // The notifier watches xcb's socket and calls read from this thread's event loop whenever
        // data arrives.
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &LateFrameTeller::read);
        ready = true;
    }
    // When setup finished, the root's properties are removed and the check window destroyed, so
    // windows made later no longer see a window manager.
    ~LateFrameTeller() override
    {
        if (ready) {
            xcb_delete_property(c_, root_, atom("_NET_SUPPORTING_WM_CHECK"));
            xcb_delete_property(c_, root_, atom("_NET_SUPPORTED"));
            xcb_destroy_window(c_, check_);
            xcb_flush(c_);
        }
        xcb_disconnect(c_);
    }
    LateFrameTeller(const LateFrameTeller&) = delete;
    LateFrameTeller& operator=(const LateFrameTeller&) = delete;

    // ready: whether the constructor set everything up. answered: how many frame extents have been
    // written, which the test waits on.
    bool ready = false;
    int answered = 0;

private:
    // only_if_exists is 0, so the atom is created when it does not exist yet. The reply is a
    // blocking round trip; a null reply gives XCB_ATOM_NONE, and free accepts null.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }
    void read()
    {
        // Drains every queued event, because one notifier activation can stand for several events.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // The 0x7f mask clears the bit that marks events sent by another client, which is how
            // such requests arrive.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == request_) {
                const xcb_window_t window = message->window;
                // The timer's context is this object, so an answer still pending when the teller
                // is destroyed never fires.
                QTimer::singleShot(delay_, this, [this, window] {
                    // _NET_FRAME_EXTENTS holds left, right, top, bottom.
                    const uint32_t extents[] = {uint32_t(frame_.left()), uint32_t(frame_.right()),
                                                uint32_t(frame_.top()), uint32_t(frame_.bottom())};
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window,
                                        atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                                        extents);
                    xcb_flush(c_);
                    ++answered;
                });
            }
            free(event);
        }
    }

    // delay_ is in milliseconds; frame_ is the frame that is reported; c_ is owned here and
    // disconnected in the destructor.
    int delay_;
    QMargins frame_;
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE, check_ = XCB_WINDOW_NONE;
    xcb_atom_t request_ = XCB_ATOM_NONE;
    QSocketNotifier* notifier_ = nullptr;
};

// The settings dialog for a game whose level is set before the dialog is made.
struct Settings {
    // The level is set before TForm2 is made, because the dialog takes its starting value from the
    // game when it is constructed.
    explicit Settings(int level = 6)
    {
        game.Level = level;
        dialog = std::make_unique<TForm2>(game);
    }

    // Like Link::open: the main window is activated first, then the dialog is shown and must
    // become the active window within 30 seconds.
    bool open()
    {
        if (!activate(main))
            return false;
        dialog->show();
        dialog->activateWindow();
        return QTest::qWaitForWindowActive(dialog.get(), 30'000);
    }
    // Replaces the field's text as the user would: select all, type.
    void typeLevel(const QString& text)
    {
        dialog->Edit1->selectAll();
        QTest::keyClicks(dialog->Edit1, text);
    }
    // Searches the spinner's tool buttons for the given arrow type; it returns null when there is
    // none, which spinnerSteps checks.
    QToolButton* arrow(Qt::ArrowType type)
    {
        for (QToolButton* b : dialog->UpDown1->findChildren<QToolButton*>())
            if (b->arrowType() == type)
                return b;
        return nullptr;
    }

    // Members are built in declaration order, so rig exists before game refers to it. The dialog
    // is declared last and is therefore destroyed first, while the game it refers to is still
    // alive.
    test::Rig rig;
    Game& game = rig.g;
    QWidget main;
    std::unique_ptr<TForm2> dialog;
};

// The columns of `area` that hold text pixels (dark on a light ground): first and last, or
// (-1, -1) when there are none.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area)
{
    // Columns are scanned from left to right. A column counts as soon as one of its pixels has a
    // grey value below 100, and the scan then moves on to the next column. Ink in columns 12 to 40
    // gives {12, 40}.
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// How many device pixels wide the text's ink is when nothing clips it.
int freeInkWidth(const QString& text, const QFont& font, int scale)
{
    // A white canvas of 400x40 logical pixels at the given scale, with the text's baseline at (10,
    // 25), so the result is in device pixels.
    QImage free(QSize(400, 40) * scale, QImage::Format_RGB32);
    free.setDevicePixelRatio(scale);
    free.fill(Qt::white);
    {
        // The painter's scope ends before the scan, so all drawing has finished on the image by
        // then.
        QPainter p(&free);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(10, 25), text);
    }
    const auto [first, last] = inkColumns(free, free.rect());
    // Ink from column 12 to column 40 gives 29 device pixels.
    return last - first + 1;
}

// The widget as the screen shows it at this scale, in device pixels.
QImage rendered(QWidget* widget, int scale)
{
    // With the device pixel ratio set, render draws the widget at its logical size scaled up. The
    // white fill makes any area the widget leaves unpainted read as light.
    QImage image(widget->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

// The three ways a dialog is left: its own button, its close box, or another window of the program
// taking the focus.
enum class Close { Button, CloseBox, OtherWindow };

// How text reaches the level field: typed, pasted from the clipboard, or the selection deleted.
enum class Entry { Type, Paste, Erase };

} // namespace

// These declarations let QFETCH carry the two enums as data columns.
Q_DECLARE_METATYPE(Close)
Q_DECLARE_METATYPE(Entry)

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Link dialog: window and widgets
    void linkWindow();
    void linkWidgets_data();
    void linkWidgets();
    void linkTabOrder();
    void linkEnterAndEscapePressNothing_data();
    void linkEnterAndEscapePressNothing();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();

    // Link dialog: copying, hiding, position and focus
    void linkShowsTheStartOfTheAddress();
    void linkCopiesTheFieldText_data();
    void linkCopiesTheFieldText();
    void linkFieldIsBounded();
    void linkHides_data();
    void linkHides();
    void linkCentredOnceThenKeepsItsPosition();
    void lateWindowManagerStillCentres();
    void linkFocusReturnsToTheLastWidget_data();
    void linkFocusReturnsToTheLastWidget();

    // Settings dialog: window and widgets
    void settingsWindow();
    void settingsWidgets_data();
    void settingsWidgets();
    void settingsTabOrder();
    void settingsModesShowWhole_data();
    void settingsModesShowWhole();
    void settingsEnterPressesNothing_data();
    void settingsEnterPressesNothing();

    // Settings dialog: the level field and the spinner
    void settingsCreationTakesTheGameLevel();
    void settingsEveryShowWritesTheLevelOfTheInterval_data();
    void settingsEveryShowWritesTheLevelOfTheInterval();
    void settingsRestoringFromMinimisedKeepsTheField();
    void badLevelInput_data();
    void badLevelInput();
    void spinnerSteps_data();
    void spinnerSteps();

    // Settings dialog: applying
    void settingsApply_data();
    void settingsApply();

    // Both dialogs
    void dialogStaysOpen_data();
    void dialogStaysOpen();
};

// ---- Link dialog: window and widgets ----

void TestDialogs::linkWindow()
{
    Link l;
    QVERIFY(l.open());
    QCOMPARE(l.dialog.windowTitle(), QStringLiteral("Link zur Highscore"));
    // 397x85 with minimum equal to maximum; the resize to 500x200 that follows therefore has no
    // effect.
    QVERIFY(isFixedAt(l.dialog, QSize(397, 85)));
    l.dialog.resize(500, 200);
    QCOMPARE(l.dialog.size(), QSize(397, 85));
}

void TestDialogs::linkWidgets_data()
{
    // Each row's tag is the widget's object name, which linkWidgets looks up through
    // currentDataTag.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Edit1") << QRect(16, 16, 369, 21) << QString();
    QTest::newRow("Button2") << QRect(112, 48, 75, 25) << QStringLiteral("kopieren");
    QTest::newRow("Button1") << QRect(200, 48, 75, 25) << QStringLiteral("Abbrechen");
}

void TestDialogs::linkWidgets()
{
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Link l;
    QVERIFY(l.open());
    QWidget* w = byName(l.dialog, QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(l.dialog.objectName(), QStringLiteral("Form3"));
    QCOMPARE(w->parentWidget(), &l.dialog);
    QCOMPARE(w->geometry(), geometry);
    // Only the buttons are checked for text and default flags; neither may be a default button, so
    // Enter in the field presses neither.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

void TestDialogs::linkTabOrder()
{
    Link l;
    QVERIFY(l.open());
    QTRY_COMPARE(QApplication::focusWidget(), l.dialog.Edit1);
    // From the field, Tab goes first to Abbrechen (Button1, at x 200), then to kopieren (Button2,
    // at x 112), then back to the field: the order is not left to right.
    for (QWidget* next :
         {static_cast<QWidget*>(l.dialog.Button1), static_cast<QWidget*>(l.dialog.Button2),
          static_cast<QWidget*>(l.dialog.Edit1)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestDialogs::linkEnterAndEscapePressNothing_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Escape") << Qt::Key_Escape;
}

void TestDialogs::linkEnterAndEscapePressNothing()
{
    QFETCH(Qt::Key, key);
    Link l;
    QVERIFY(l.open());
    QSignalSpy copy(l.dialog.Button2, &QPushButton::clicked);
    QSignalSpy cancel(l.dialog.Button1, &QPushButton::clicked);
    // Each key goes to the field. Neither button may emit clicked, and the dialog stays visible,
    // so Escape does not close it either.
    QTest::keyClick(l.dialog.Edit1, key);
    QCOMPARE(copy.count(), 0);
    QCOMPARE(cancel.count(), 0);
    QVERIFY(l.dialog.isVisible());
}

void TestDialogs::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::Key>("key");
    // Two rows per button, one for Return and one for the keypad Enter; "OK" belongs to the
    // settings dialog, the other two to the link dialog.
    for (const char* button : {"kopieren", "Abbrechen", "OK"}) {
        QTest::addRow("Return on %s", button) << QString::fromLatin1(button) << Qt::Key_Return;
        QTest::addRow("Enter on %s", button) << QString::fromLatin1(button) << Qt::Key_Enter;
    }
}

void TestDialogs::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(Qt::Key, key);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A text unlike the field's, so a copy shows up as a change of the clipboard.
    clipboard->setText(QStringLiteral("before"));
    Link l;
    // Both dialogs are made in every row, but only the one that holds the button is opened.
    Settings s;
    QWidget* dialog = nullptr;
    QPushButton* target = nullptr;
    if (button == QLatin1String("OK")) {
        QVERIFY(s.open());
        // The level is changed from 6 to 8 so that applying with OK shows in Level.
        s.typeLevel(QStringLiteral("8"));
        dialog = s.dialog.get();
        target = s.dialog->Button1;
    } else {
        QVERIFY(l.open());
        dialog = &l.dialog;
        target = button == QLatin1String("kopieren") ? l.dialog.Button2 : l.dialog.Button1;
    }
    QCOMPARE(target->text(), button);
    // Reached with Tab, as a user does.
    for (int tabs = 0; tabs < 3 && QApplication::focusWidget() != target; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The button must be reached with at most three presses of Tab.
    QCOMPARE(QApplication::focusWidget(), target);
    QSignalSpy clicked(target, &QPushButton::clicked);
    QTest::keyClick(target, key);
    QCOMPARE(clicked.count(), 1);
    // Copying leaves the link dialog open; Abbrechen and OK hide their dialogs, which is checked
    // with retries because the hiding may take effect through the event loop.
    if (button == QLatin1String("kopieren")) {
        QCOMPARE(clipboard->text(), l.dialog.Edit1->text());
        QVERIFY(dialog->isVisible());
    } else {
        QTRY_VERIFY(!dialog->isVisible());
    }
    if (button == QLatin1String("OK"))
        QCOMPARE(s.game.Level, 8);
    // It stays no default button: it does not look like one, and Enter elsewhere presses nothing.
    QVERIFY(!target->isDefault());
    QVERIFY(!target->autoDefault());
}

// ---- Link dialog: copying, hiding, position and focus ----

void TestDialogs::linkShowsTheStartOfTheAddress()
{
    // A submission address is far longer than the field is wide.
    const QString url =
        QStringLiteral("http://highscore.example.org/morvelt/index.php?mod=add&punkte=")
        + QString(32, QLatin1Char('a')) + QStringLiteral("&prozent=")
        + QString(32, QLatin1Char('b'));
    Link l;
    QLineEdit* field = l.dialog.Edit1;
    // The precondition that matters: the address is more than twice the field's width, so its
    // start and its end cannot both be in view.
    QVERIFY(field->fontMetrics().horizontalAdvance(url) > 2 * field->width());
    // Where the field shows its cursor; painting first scrolls the text to the cursor.
    const auto cursorX = [field] {
        field->grab();
        // The cursor's rectangle is in the field's own coordinates; its left edge near 0 means the
        // text is scrolled to its start.
        return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    };
    QVERIFY(l.open(url));
    // The second pass shows that ShowAddress puts the cursor back to 0, clears any selection and
    // scrolls back to the start, even after the user went to the end.
    for (int showing = 1; showing <= 2; ++showing) {
        QCOMPARE(field->text(), url);
        QCOMPARE(field->cursorPosition(), 0);
        QVERIFY(!field->hasSelectedText());
        // The field shows the address from its start.
        QVERIFY2(cursorX() < 10, qPrintable(QString::number(cursorX())));
        // The user goes to the end; the next showing starts at the beginning again.
        field->end(false);
        // After end(false) the cursor lies in the right half, so the text has scrolled.
        QVERIFY(cursorX() > field->width() / 2);
        l.dialog.hide();
        // The main window takes the focus in between, as it does when the user reopens the dialog
        // from the game.
        QVERIFY(activate(l.main));
        l.dialog.ShowAddress(url);
        QVERIFY(QTest::qWaitForWindowActive(&l.dialog, 30'000));
    }
}

void TestDialogs::linkCopiesTheFieldText_data()
{
    // replace selects all before typing; without it End is pressed, so the typed text is appended
    // to the address.
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    const QString url = QStringLiteral("https://example.org/score?p=1");
    QTest::newRow("address as shown") << false << QString() << url;
    QTest::newRow("typed after the address")
        << false << QStringLiteral("&x=2") << url + QStringLiteral("&x=2");
    QTest::newRow("typed over the address")
        << true << QStringLiteral("own text") << QStringLiteral("own text");
}

void TestDialogs::linkCopiesTheFieldText()
{
    QFETCH(bool, replace);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    Link l;
    QVERIFY(l.open());
    if (replace)
        l.dialog.Edit1->selectAll();
    else
        QTest::keyClick(l.dialog.Edit1, Qt::Key_End);
    QTest::keyClicks(l.dialog.Edit1, typed);
    // The click copies what the field holds at that moment, not the address that was passed to
    // ShowAddress; the dialog stays open afterwards.
    QTest::mouseClick(l.dialog.Button2, Qt::LeftButton);
    QCOMPARE(clipboard->text(), expected);
    // The clipboard's MIME data must carry the same plain text, not just what text() returns.
    QVERIFY(clipboard->mimeData()->hasText());
    QCOMPARE(clipboard->mimeData()->text(), expected);
    QVERIFY(l.dialog.isVisible());
    QCOMPARE(l.dialog.Edit1->text(), expected);
}

void TestDialogs::linkFieldIsBounded()
{
    // The longest address the game can make: a host name of 253 characters (the most the build
    // accepts), the highest port and both tokens.
    const QString label = QString(63, QLatin1Char('a'));
    // Three labels of 63 characters, one of 61 and three dots: 189 + 61 + 3 = 253.
    const QString host = label + '.' + label + '.' + label + '.' + QString(61, QLatin1Char('b'));
    QCOMPARE(host.size(), 253);
    const QString token = QString(32, QLatin1Char('f'));
    // 7 + 253 + 40 + 32 + 9 + 32 = 373 characters in all, so the bound checked below must be at
    // least 1492.
    const QString longest =
        "http://" + host + ":65535/morvelt/index.php?mod=add&punkte=" + token + "&prozent=" + token;
    Link l;
    QVERIFY(l.open(longest));
    QCOMPARE(l.dialog.Edit1->text(), longest);

    // 20,000 pasted characters: the field keeps its bound.
    QGuiApplication::clipboard()->setText(QString(20000, QLatin1Char('x')));
    l.dialog.Edit1->selectAll();
    // The paste replaces the selection, and the field cuts the 20,000 characters down to exactly
    // MaxAddressLength.
    QTest::keyClick(l.dialog.Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(l.dialog.Edit1->text().size(), TForm3::MaxAddressLength);
    QVERIFY(TForm3::MaxAddressLength >= 4 * longest.size());
}

void TestDialogs::linkHides_data()
{
    QTest::addColumn<Close>("way");
    QTest::newRow("Abbrechen") << Close::Button;
    QTest::newRow("close box") << Close::CloseBox;
    QTest::newRow("another window of the program") << Close::OtherWindow;
}

void TestDialogs::linkHides()
{
    QFETCH(Close, way);
    Link l;
    QVERIFY(l.open());
    // The pointer turns null if the dialog is deleted. After the deferred deletions have been
    // flushed it must still be set, so hiding the dialog never deletes it.
    QPointer<TForm3> alive(&l.dialog);
    switch (way) {
    case Close::Button: QTest::mouseClick(l.dialog.Button1, Qt::LeftButton); break;
    case Close::CloseBox: QVERIFY(l.dialog.close()); break;
    // Activating the main window takes the focus from the dialog, which then hides.
    case Close::OtherWindow: l.main.activateWindow(); break;
    }
    QTRY_VERIFY(!l.dialog.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive);
    // It can be shown again, with another address.
    l.dialog.ShowAddress(QStringLiteral("https://example.org/other"));
    QVERIFY(l.dialog.isVisible());
    QCOMPARE(l.dialog.Edit1->text(), QStringLiteral("https://example.org/other"));
}

void TestDialogs::linkCentredOnceThenKeepsItsPosition()
{
    Link l;
    QVERIFY(l.open());
    // The outer window, frame included, sits in the middle of the primary screen.
    QRect outer;
    // outer receives the outer rectangle that was measured, and describe turns it into the failure
    // message. The placement can arrive late, so the check is retried for up to 30 seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(test::centredOnScreen(l.dialog, outer),
                              test::describe(outer).constData(), 30'000);

    // Moved, then hidden and shown again: it comes back where it was moved to.
    l.dialog.move(100, 120);
    // Waits until the outer rectangle has left the centred spot and the placement has settled
    // before it is measured.
    QTRY_VERIFY_WITH_TIMEOUT(
        test::outerOnScreen(l.dialog) != outer && test::placementSettled(l.dialog), 30'000);
    const QRect before = test::outerOnScreen(l.dialog);
    l.dialog.hide();
    QVERIFY(activate(l.main));
    l.dialog.ShowAddress(QStringLiteral("https://example.org/again"));
    QVERIFY(QTest::qWaitForWindowActive(&l.dialog, 30'000));
    // After it is shown again the outer rectangle is exactly where it was moved to, so only the
    // first showing centres the dialog.
    QCOMPARE(test::outerOnScreen(l.dialog), before);
}

void TestDialogs::lateWindowManagerStillCentres()
{
    // The frame's answer may come after the window is up; it ends centred by that frame all the
    // same. The run without a window manager plays a late one; the answer it gives stays with
    // this kind of window for the program's life, so the test runs in a process of its own.
    static const char* const Own = "MORVELT_TEST_LATE_WM";
    // Without the variable, this process runs the test again in a child process where the variable
    // is set, and passes exactly when the returned failure text is empty.
    if (!qEnvironmentVariableIsSet(Own)) {
        // Skipped when the platform is not xcb, or when MORVELT_TEST_WM is set.
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariableIsSet("MORVELT_TEST_WM"))
            QSKIP("Needs an X server without a window manager, where the test plays one.");
        const QString failed = xtools::rowFailedInOwnProcess(Own);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        return;
    }
    const QMargins frame(4, 22, 6, 8); // left, top, right, bottom
    // Each frame answer comes 1000 ms after its request.
    LateFrameTeller manager(1000, frame);
    QVERIFY(manager.ready);
    // Once the teller has named itself on the root, the program must see a window manager running.
    QVERIFY(x11::WindowManagerRuns());
    Link l; // placed when made, before any answer
    QVERIFY(l.open());
    QTRY_VERIFY_WITH_TIMEOUT(manager.answered > 0, 30'000);
    // For the 397x85 dialog this frame gives an outer size of 407x115: 4 + 6 added to the width
    // and 22 + 8 to the height. The expected client top-left is the top-left of that centred outer
    // rectangle moved by (4, 22).
    const QSize outer = l.dialog.size().grownBy(frame);
    const QPoint client =
        test::centredTopLeft(QRect(QPoint(), outer)) + QPoint(frame.left(), frame.top());
    // clientOnScreen can be empty while the window is not placed yet; (-1, -1) keeps the retried
    // comparison failing instead of reading an empty value.
    QTRY_COMPARE_WITH_TIMEOUT(test::clientOnScreen(l.dialog).value_or(QPoint(-1, -1)), client,
                              30'000);
}

void TestDialogs::linkFocusReturnsToTheLastWidget_data()
{
    QTest::addColumn<QString>("widget");
    QTest::newRow("Edit1") << "Edit1";
    QTest::newRow("Button2") << "Button2";
    QTest::newRow("Button1") << "Button1";
}

void TestDialogs::linkFocusReturnsToTheLastWidget()
{
    QFETCH(QString, widget);
    Link l;
    QVERIFY(l.open());
    // The first showing focuses the field.
    QTRY_COMPARE(QApplication::focusWidget(), l.dialog.Edit1);
    QWidget* last = byName(l.dialog, widget);
    QVERIFY(last);
    // The focus is set with TabFocusReason, as if the user had tabbed there.
    last->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), last);
    l.dialog.hide();
    // The window manager gives the focus back to the main window.
    QVERIFY(activate(l.main));
    l.dialog.ShowAddress(QStringLiteral("https://example.org/again"));
    QVERIFY(QTest::qWaitForWindowActive(&l.dialog, 30'000));
    // After the dialog is shown again, the focus goes back to the widget that had it last, not to
    // the field.
    QTRY_COMPARE(QApplication::focusWidget(), last);
}

// ---- Settings dialog: window and widgets ----

void TestDialogs::settingsWindow()
{
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    QCOMPARE(d.windowTitle(), QStringLiteral("Einstellungen"));
    // 326x162 with minimum equal to maximum; the resize to 500x300 that follows has no effect.
    QVERIFY(isFixedAt(d, QSize(326, 162)));
    d.resize(500, 300);
    QCOMPARE(d.size(), QSize(326, 162));

    // The list is not editable and holds exactly three modes in this order; index 0 is chosen when
    // it opens.
    QVERIFY(!d.ComboBox1->isEditable());
    QStringList items;
    for (int i = 0; i < d.ComboBox1->count(); ++i)
        items << d.ComboBox1->itemText(i);
    QCOMPARE(items, QStringList({QStringLiteral("fragen nach Autoeintrag"),
                                 QStringLiteral("manuellen Link anzeigen"),
                                 QStringLiteral("Ausschalten")}));
    QCOMPARE(d.ComboBox1->currentIndex(), 0);
    // The drop-down list draws each item as its plain text, 16 pixels high.
    d.ComboBox1->showPopup();
    QTRY_VERIFY(d.ComboBox1->view()->isVisible());
    for (int i = 0; i < d.ComboBox1->count(); ++i)
        QCOMPARE(d.ComboBox1->view()->visualRect(d.ComboBox1->model()->index(i, 0)).height(), 16);
    d.ComboBox1->hidePopup();
    // OK is no default button either, so Enter in the field or the list cannot press it.
    QVERIFY(!d.Button1->isDefault());
    QVERIFY(!d.Button1->autoDefault());
}

void TestDialogs::settingsWidgets_data()
{
    // Rows are keyed by object name as in the link dialog. Edit1 ends at x 49 (32 + 17), exactly
    // where UpDown1 begins.
    QTest::addColumn<QString>("parent"); // the name of the parent widget
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("GroupBox1") << "Form2" << QRect(8, 16, 97, 81)
                               << QStringLiteral("Schwierigkeit");
    QTest::newRow("Edit1") << "GroupBox1" << QRect(32, 24, 17, 21) << QString();
    QTest::newRow("UpDown1") << "GroupBox1" << QRect(49, 24, 15, 21) << QString();
    QTest::newRow("GroupBox2") << "Form2" << QRect(120, 16, 185, 81)
                               << QStringLiteral("Highscore Eintrag");
    QTest::newRow("ComboBox1") << "GroupBox2" << QRect(16, 24, 145, 22) << QString();
    QTest::newRow("Button1") << "Form2" << QRect(96, 112, 75, 25) << QStringLiteral("OK");
}

void TestDialogs::settingsWidgets()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    QCOMPARE(d.objectName(), QStringLiteral("Form2"));
    QWidget* w = byName(d, QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), geometry);
    if (auto* box = qobject_cast<QGroupBox*>(w))
        QCOMPARE(box->title(), text);
    if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), text);
}

void TestDialogs::settingsTabOrder()
{
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    QTRY_COMPARE(QApplication::focusWidget(), d.Edit1);
    // From the field, Tab goes to the list, then to OK, then back to the field; the spinner is
    // skipped.
    for (QWidget* next : {static_cast<QWidget*>(d.ComboBox1), static_cast<QWidget*>(d.Button1),
                          static_cast<QWidget*>(d.Edit1)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // The spinner takes no focus, neither by Tab nor by a click on its arrows.
    QCOMPARE(d.UpDown1->focusPolicy(), Qt::NoFocus);
    // A click on the up arrow leaves the focus in the field.
    QTest::mouseClick(s.arrow(Qt::UpArrow), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), d.Edit1);
}

void TestDialogs::settingsModesShowWhole_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("inList");
    // 2 scales, 2 places and 3 items give 12 rows.
    for (const int scale : {1, 2})
        for (const bool inList : {false, true})
            for (const int item : {0, 1, 2})
                QTest::addRow("item %d %s, scale %d", item, inList ? "in the list" : "chosen",
                              scale)
                    << item << scale << inList;
}

void TestDialogs::settingsModesShowWhole()
{
    QFETCH(int, item);
    QFETCH(int, scale);
    QFETCH(bool, inList);
    Settings s;
    QVERIFY(s.open());
    QComboBox* list = s.dialog->ComboBox1;
    const QString text = list->itemText(item);
    // The width the item's text has when it is drawn unclipped in the list's font; the text shown
    // must reach it.
    const int expected = freeInkWidth(text, list->font(), scale);
    std::pair<int, int> ink;
    if (inList) {
        // Another item is chosen, so this one is drawn as an ordinary row, dark on light.
        list->setCurrentIndex((item + 1) % list->count());
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        QWidget* rows = list->view()->viewport();
        const QImage image = rendered(rows, scale);
        const QRect row = list->view()->visualRect(list->model()->index(item, 0));
        // The row's band in device pixels across the viewport's full width: its top and height in
        // logical pixels times the scale.
        ink = inkColumns(image, QRect(0, row.top() * scale, image.width(), row.height() * scale));
        list->hidePopup();
    } else {
        list->setCurrentIndex(item);
        const QImage image = rendered(list, scale);
        // The text row between the frame's top and bottom edges, left of the arrow button.
        QStyleOptionComboBox option;
        option.initFrom(list);
        const int arrow =
            list->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list)
                .left();
        // At scale 2 and a height of 22, the band starts at device row 8 and is 28 rows high,
        // skipping 4 logical pixels of frame at the top and at the bottom.
        ink = inkColumns(image, QRect(0, 4 * scale, arrow * scale, (list->height() - 8) * scale));
    }
    QVERIFY2(ink.first >= 0, "the item's text is drawn");
    const int shown = ink.second - ink.first + 1;
    // One device pixel of slack: with an expected width of 120, 119 shown pixels still pass.
    QVERIFY2(shown >= expected - 1,
             qPrintable(QStringLiteral("\"%1\" shows %2 of its %3 device pixels")
                            .arg(text)
                            .arg(shown)
                            .arg(expected)));
    // The box keeps its size of 145x22, so the text must fit without the box growing.
    QCOMPARE(list->size(), QSize(145, 22));
}

void TestDialogs::settingsEnterPressesNothing_data()
{
    QTest::addColumn<bool>("inList");
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return in the field") << false << Qt::Key_Return;
    QTest::newRow("Enter in the field") << false << Qt::Key_Enter;
    QTest::newRow("Return in the list") << true << Qt::Key_Return;
    QTest::newRow("Enter in the list") << true << Qt::Key_Enter;
}

void TestDialogs::settingsEnterPressesNothing()
{
    QFETCH(bool, inList);
    QFETCH(Qt::Key, key);
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    // 8 is typed before Enter, so any applying would show: Level would become 8 and the interval
    // 50.
    s.typeLevel(QStringLiteral("8"));
    QSignalSpy ok(d.Button1, &QPushButton::clicked);
    QWidget* target = inList ? static_cast<QWidget*>(d.ComboBox1) : d.Edit1;
    target->setFocus();
    QTest::keyClick(target, key);
    QCOMPARE(ok.count(), 0);
    QVERIFY(d.isVisible());
    QCOMPARE(s.game.Level, 6);
    QCOMPARE(s.game.Timer1.Interval(), 100);
}

// ---- Settings dialog: the level field and the spinner ----

void TestDialogs::settingsCreationTakesTheGameLevel()
{
    Settings s(3);
    // The level is set to 3 before the dialog is made, and both the spinner and the field show it.
    QCOMPARE(s.dialog->UpDown1->Position(), 3);
    QCOMPARE(s.dialog->Edit1->text(), QStringLiteral("3"));
}

void TestDialogs::settingsEveryShowWritesTheLevelOfTheInterval_data()
{
    // The level shown is 10 - interval / 25: 100 ms gives 6, 25 ms gives 9 and 225 ms gives 1.
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("firstLevel");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("secondLevel");
    QTest::newRow("100 then 25 ms") << 100 << QStringLiteral("6") << 25 << QStringLiteral("9");
    QTest::newRow("225 then 100 ms") << 225 << QStringLiteral("1") << 100 << QStringLiteral("6");
}

void TestDialogs::settingsEveryShowWritesTheLevelOfTheInterval()
{
    QFETCH(int, first);
    QFETCH(QString, firstLevel);
    QFETCH(int, second);
    QFETCH(QString, secondLevel);
    // The game's Level (4) differs from every interval's level, so the field shows which one it
    // took.
    Settings s(4);
    // The interval is changed before each showing, and the field follows the interval, not Level.
    s.game.Timer1.SetInterval(first);
    QVERIFY(s.open());
    QCOMPARE(s.dialog->Edit1->text(), firstLevel);
    QCOMPARE(s.dialog->UpDown1->Position(), firstLevel.toInt());
    s.dialog->hide();
    s.game.Timer1.SetInterval(second);
    QVERIFY(s.open());
    QCOMPARE(s.dialog->Edit1->text(), secondLevel);
    QCOMPARE(s.dialog->UpDown1->Position(), secondLevel.toInt());
}

void TestDialogs::settingsRestoringFromMinimisedKeepsTheField()
{
    // Counts the show events that come from the window system, such as restoring the window.
    struct SpontaneousShows : QObject {
        int count = 0;
        // It returns false, so every event still reaches the dialog.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show && event->spontaneous())
                ++count;
            return false;
        }
    } shows;
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    s.typeLevel(QStringLiteral("8"));
    // Installed after the first showing, so only the restore is counted.
    d.installEventFilter(&shows);
    d.showMinimized();
    QTRY_VERIFY(d.isMinimized());
    d.showNormal();
    // Exactly one show comes from the window system. Unlike an ordinary showing, the restore
    // leaves the typed 8 in the field.
    QTRY_COMPARE(shows.count, 1);
    QCOMPARE(d.Edit1->text(), QStringLiteral("8"));
    d.removeEventFilter(&shows);
}

void TestDialogs::badLevelInput_data()
{
    // Each rejected entry leaves the field at its previous level. "10 typed" ends at 1 because the
    // 1 replaces the selection and the 0 is then refused. "9 typed after 8" stays at 8 because
    // nothing may be appended to the single digit.
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    const QString six = QStringLiteral("6");
    QString huge;
    // 1000 repeats of ten digits: 10,000 characters.
    for (int i = 0; i < 1000; ++i)
        huge += QStringLiteral("1234567890");

    QTest::newRow("emptied") << six << true << Entry::Erase << QString() << 6;
    QTest::newRow("0 typed") << six << true << Entry::Type << QStringLiteral("0") << 6;
    QTest::newRow("10 pasted") << six << true << Entry::Paste << QStringLiteral("10") << 6;
    QTest::newRow("10 typed: the 1 counts")
        << six << true << Entry::Type << QStringLiteral("10") << 1;
    QTest::newRow("-1 pasted") << six << true << Entry::Paste << QStringLiteral("-1") << 6;
    QTest::newRow("+5 pasted") << six << true << Entry::Paste << QStringLiteral("+5") << 6;
    QTest::newRow("leading blank pasted")
        << six << true << Entry::Paste << QStringLiteral(" 5") << 6;
    QTest::newRow("trailing blank pasted")
        << six << true << Entry::Paste << QStringLiteral("5 ") << 6;
    QTest::newRow("Arabic-Indic five typed")
        << six << true << Entry::Type << QStringLiteral("\u0665") << 6;
    QTest::newRow("Arabic-Indic five pasted")
        << six << true << Entry::Paste << QStringLiteral("\u0665") << 6;
    QTest::newRow("9 typed after 8")
        << QStringLiteral("8") << false << Entry::Type << QStringLiteral("9") << 8;
    QTest::newRow("letter typed") << six << true << Entry::Type << QStringLiteral("a") << 6;
    QTest::newRow("letter typed after the level")
        << six << false << Entry::Type << QStringLiteral("a") << 6;
    QTest::newRow("10,000 characters pasted") << six << true << Entry::Paste << huge << 6;
    QTest::newRow("10,000 characters pasted after") << six << false << Entry::Paste << huge << 6;
    // 4294967301 is 2^32 + 5; cut to 32 bits it would read 5, which must not be taken.
    QTest::newRow("beyond int pasted")
        << six << true << Entry::Paste << QStringLiteral("4294967301") << 6;
    // Good input is taken.
    QTest::newRow("7 typed") << six << true << Entry::Type << QStringLiteral("7") << 7;
    QTest::newRow("3 pasted") << six << true << Entry::Paste << QStringLiteral("3") << 3;
    QTest::newRow("1 typed") << six << true << Entry::Type << QStringLiteral("1") << 1;
    QTest::newRow("9 typed") << six << true << Entry::Type << QStringLiteral("9") << 9;
}

void TestDialogs::badLevelInput()
{
    QFETCH(QString, start);
    QFETCH(bool, replace);
    QFETCH(Entry, entry);
    QFETCH(QString, text);
    QFETCH(int, expected);
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    // The starting text is set directly; with the cursor at its end, typing or pasting without a
    // selection goes after it.
    d.Edit1->setText(start);
    QCOMPARE(d.Edit1->text(), start);
    d.Edit1->end(false);
    if (replace)
        d.Edit1->selectAll();
    switch (entry) {
    case Entry::Type: typeText(d.Edit1, text); break;
    case Entry::Paste:
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(d.Edit1, QKeySequence::Paste);
        break;
    // Delete removes the selected text; the "emptied" row expects the field to return to 6.
    case Entry::Erase: QTest::keyClick(d.Edit1, Qt::Key_Delete); break;
    }
    // At once, without waiting for any event.
    QCOMPARE(d.Edit1->text(), QString::number(expected));
    QCOMPARE(d.UpDown1->Position(), expected);
    // OK applies the level, and the interval becomes (10 - level) * 25: level 6 gives 100 ms.
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    QCOMPARE(s.game.Level, expected);
    QCOMPARE(s.game.Timer1.Interval(), (10 - expected) * 25);
}

void TestDialogs::spinnerSteps_data()
{
    QTest::addColumn<bool>("arrowButton");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("expected");
    for (const bool button : {false, true}) {
        const char* way = button ? "arrow button" : "arrow key";
        // The same six rows for the arrow keys in the field and for the spinner's buttons; at 9
        // and at 1 a step beyond the range leaves the level where it is.
        QTest::addRow("%s up from 6", way) << button << QStringLiteral("6") << true << 7;
        QTest::addRow("%s down from 6", way) << button << QStringLiteral("6") << false << 5;
        QTest::addRow("%s up at 9", way) << button << QStringLiteral("9") << true << 9;
        QTest::addRow("%s down at 1", way) << button << QStringLiteral("1") << false << 1;
        QTest::addRow("%s up from 8", way) << button << QStringLiteral("8") << true << 9;
        QTest::addRow("%s down from 2", way) << button << QStringLiteral("2") << false << 1;
    }
}

void TestDialogs::spinnerSteps()
{
    QFETCH(bool, arrowButton);
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(int, expected);
    Settings s;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    d.Edit1->setText(start);
    if (arrowButton) {
        QToolButton* arrow = s.arrow(up ? Qt::UpArrow : Qt::DownArrow);
        QVERIFY(arrow);
        QTest::mouseClick(arrow, Qt::LeftButton);
    } else {
        // The arrow keys are pressed in the field itself, which steps the level like the spinner.
        QTest::keyClick(d.Edit1, up ? Qt::Key_Up : Qt::Key_Down);
    }
    QCOMPARE(d.Edit1->text(), QString::number(expected));
    QCOMPARE(d.UpDown1->Position(), expected);
}

// ---- Settings dialog: applying ----

void TestDialogs::settingsApply_data()
{
    QTest::addColumn<Close>("way");
    QTest::addColumn<QString>("level"); // typed into the field; empty: left as shown
    QTest::addColumn<int>("mode");      // item chosen in the list; -1: left as shown
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<bool>("manual");
    // Each interval is (10 - level) * 25: 9 gives 25, 1 gives 225, 4 gives 150, 3 gives 175, 8
    // gives 50 and 2 gives 200. The close box and another window apply just as OK does.
    QTest::newRow("close box without changes")
        << Close::CloseBox << QString() << -1 << 100 << true << false;
    QTest::newRow("OK without changes") << Close::Button << QString() << -1 << 100 << true << false;
    QTest::newRow("OK, level 9") << Close::Button << QStringLiteral("9") << -1 << 25 << true
                                 << false;
    QTest::newRow("OK, level 1, manual link")
        << Close::Button << QStringLiteral("1") << 1 << 225 << false << true;
    QTest::newRow("OK, level 4, off")
        << Close::Button << QStringLiteral("4") << 2 << 150 << false << false;
    QTest::newRow("close box, level 3, manual link")
        << Close::CloseBox << QStringLiteral("3") << 1 << 175 << false << true;
    QTest::newRow("other window, level 8, off")
        << Close::OtherWindow << QStringLiteral("8") << 2 << 50 << false << false;
    QTest::newRow("other window, back to ask")
        << Close::OtherWindow << QStringLiteral("2") << 0 << 200 << true << false;
}

void TestDialogs::settingsApply()
{
    QFETCH(Close, way);
    QFETCH(QString, level);
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(bool, ask);
    QFETCH(bool, manual);
    Settings s;
    // A mode unlike the chosen one, so applying shows in both flags.
    s.game.AskToSubmit = !ask;
    s.game.ShowManualLink = !manual;
    QVERIFY(s.open());
    TForm2& d = *s.dialog;
    QPointer<TForm2> alive(&d);
    if (!level.isEmpty())
        s.typeLevel(level);
    if (mode >= 0)
        d.ComboBox1->setCurrentIndex(mode);
    switch (way) {
    case Close::Button: QTest::mouseClick(d.Button1, Qt::LeftButton); break;
    case Close::CloseBox: QVERIFY(d.close()); break;
    case Close::OtherWindow: s.main.activateWindow(); break;
    }
    // Applying leaves the timer stopped and sets Level back from the interval.
    QTRY_VERIFY(!d.isVisible());
    QCOMPARE(s.game.Timer1.Interval(), interval);
    // For example 175 ms gives 10 - 7 = 3.
    QCOMPARE(s.game.Level, 10 - interval / 25);
    QCOMPARE(s.game.AskToSubmit, ask);
    QCOMPARE(s.game.ShowManualLink, manual);
    QVERIFY(!s.game.Timer1.Enabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing or hiding does not delete the dialog, even once the deferred deletions have been
    // flushed.
    QVERIFY(alive);

    // Shown again, it offers what was applied.
    QVERIFY(s.open());
    QCOMPARE(d.Edit1->text(), QString::number(10 - interval / 25));
    // Rows that leave the list alone expect item 0, the mode it showed when it opened.
    QCOMPARE(d.ComboBox1->currentIndex(), mode >= 0 ? mode : 0);
    d.hide();

    // Hidden, the dialog ignores where the focus goes.
    s.game.Level = 6;
    QWidget another;
    QVERIFY(activate(another));
    QVERIFY(activate(s.main));
    QCOMPARE(s.game.Level, 6);
}

// ---- Both dialogs ----

void TestDialogs::dialogStaysOpen_data()
{
    QTest::addColumn<bool>("settings"); // the settings dialog, else the link dialog
    QTest::addColumn<bool>("ownPopup"); // the focus goes to the dialog's pop-up, else elsewhere
    QTest::newRow("link dialog, context menu of the field") << false << true;
    QTest::newRow("link dialog, another program") << false << false;
    QTest::newRow("settings dialog, drop-down list of ComboBox1") << true << true;
    QTest::newRow("settings dialog, another program") << true << false;
}

void TestDialogs::dialogStaysOpen()
{
    QFETCH(bool, settings);
    QFETCH(bool, ownPopup);
    // Optionals, so only the dialog of the row is made, unlike enterPressesTheFocusedButton, which
    // makes both.
    std::optional<Link> l;
    std::optional<Settings> s;
    if (settings)
        s.emplace();
    else
        l.emplace();
    QWidget& dialog = settings ? static_cast<QWidget&>(*s->dialog) : l->dialog;
    QVERIFY(settings ? s->open() : l->open());
    if (settings)
        s->typeLevel(QStringLiteral("8"));
    if (ownPopup) {
        if (settings) {
            s->dialog->ComboBox1->showPopup();
        } else {
            QLineEdit* field = l->dialog.Edit1;
            // A keyboard-reason context menu at (5, 5) in the field, with its global position
            // mapped from there.
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                   field->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(field, &menu);
        }
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget* popup = QApplication::activePopupWidget();
        // The pop-up window takes the focus; the dialog must stay visible all the same.
        QTRY_COMPARE(QGuiApplication::focusWindow(), popup->windowHandle());
        QVERIFY(dialog.isVisible());
        if (settings) {
            // After the list closes, the focus must come back to the dialog's own window.
            s->dialog->ComboBox1->hidePopup();
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
        } else {
            popup->close();
        }
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else {
        focusGoesToAnotherProgram();
    }
    QVERIFY(dialog.isVisible());
    // The link dialog has nothing to apply, so its rows end here.
    if (!settings)
        return;
    // Nothing was applied, and the dialog still works: "OK" applies what was typed.
    QCOMPARE(s->game.Level, 6);
    QCOMPARE(s->game.Timer1.Interval(), 100);
    QTest::mouseClick(s->dialog->Button1, Qt::LeftButton);
    QCOMPARE(s->game.Level, 8);
    QCOMPARE(s->game.Timer1.Interval(), 50);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
