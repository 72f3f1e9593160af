// SPDX-License-Identifier: MIT
// The real desktop: message boxes, the browser and the clocks of the system.
#pragma once

#include "game/desktop.h"

#include <QElapsedTimer>

namespace morvelt {

// The real desktop: QMessageBox, QDesktopServices and the system clock.
class QtDesktop : public Desktop {
public:
    QtDesktop();
    void Information(const QString& caption, const QString& text) override;
    bool Question(const QString& caption, const QString& text) override;
    void OpenUrl(const QString& url) override;
    int MsecsOfDayUtc() override;
    qint64 SteadyMsecs() override;

private:
    QElapsedTimer sinceStart_;
};

} // namespace morvelt
