// SPDX-License-Identifier: MIT
// The real desktop: message boxes, the browser and the clock.
#include "app/qtdesktop.h"

#include "platform/titlebar.h"
#include "platform/toplevel.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QUrl>

namespace morvelt {

namespace {

// Lays the buttons of a message box out in the order they are added, whatever the desktop's
// own convention: "&Ja" stays left of "&Nein".
class AddedOrderButtons : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A message box in the middle of the screen by its outer frame. Qt would centre a box without a
// parent window by a frame it guesses, and the box would sit above the middle.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& caption, const QString& text,
               StandardButtons buttons = NoButton)
        : QMessageBox(icon, caption, text, buttons)
    {
        GiveOwnTitleBar(*this); // before the box is shown: its flags change
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // gives the box its size
        KeepFixedSize(*this);
        CentreOnPrimaryScreen(*this);
        if (QWidget* active = QApplication::activeWindow(); active && active != this)
            before_ = active;
    }

    // The window that had the keyboard gets it back: with no window manager the focus would stay
    // on the root window, and through XWayland on none.
    void hideEvent(QHideEvent* event) override
    {
        QMessageBox::hideEvent(event);
        if (before_ && before_->isVisible())
            before_->activateWindow();
    }

private:
    QPointer<QWidget> before_;
};

} // namespace

void QtDesktop::Information(const QString& caption, const QString& text)
{
    CentredBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool QtDesktop::Question(const QString& caption, const QString& text)
{
    AddedOrderButtons style; // outlives the box
    CentredBox box(QMessageBox::Question, caption, text);
    box.setStyle(&style);
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    // A style set on the box does not reach its button row, which lays the buttons out
    // by the style it holds itself; it takes the order again when its own style changes.
    if (auto* row = box.findChild<QDialogButtonBox*>())
        row->setStyle(&style);
    box.exec();
    return box.clickedButton() == yes;
}

void QtDesktop::OpenUrl(const QString& url)
{
    // No shell and no command line: the desktop's URL handler gets the address as it is.
    QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

int QtDesktop::MsecsOfDayUtc()
{
    return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay();
}

} // namespace morvelt
