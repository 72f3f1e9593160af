// SPDX-License-Identifier: MIT
// What the main window needs of the desktop: message boxes, the browser and the clock.
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace morvelt {

class Desktop {
public:
    virtual ~Desktop() = default;
    // The modal information box with one "OK" button.
    virtual void Information(const QString& caption, const QString& text) = 0;
    // The modal question with "&Ja" (default) and "&Nein"; true for "Ja".
    virtual bool Question(const QString& caption, const QString& text) = 0;
    virtual void OpenUrl(const QString& url) = 0;
    virtual int MsecsOfDayUtc() = 0;
    // Milliseconds on a clock that only goes forward (no time of day): what lies between two
    // events.
    virtual qint64 SteadyMsecs() = 0;
};

// The real desktop: QMessageBox, QDesktopServices and the system clock.
class QtDesktop : public Desktop {
public:
    void Information(const QString& caption, const QString& text) override;
    bool Question(const QString& caption, const QString& text) override;
    QtDesktop();
    void OpenUrl(const QString& url) override;
    int MsecsOfDayUtc() override;
    qint64 SteadyMsecs() override;

private:
    QElapsedTimer sinceStart_;
};

} // namespace morvelt
