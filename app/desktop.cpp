// The real desktop: message boxes, the browser and the clock.
#include "app/desktop.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace morvelt {

void QtDesktop::Information(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool QtDesktop::Question(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text);
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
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
