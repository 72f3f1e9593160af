// SPDX-License-Identifier: MIT
// The real desktop: message boxes, the browser and the system's clock.
#pragma once

#include "game/desktop.h"

namespace morvelt {

// The real desktop: QMessageBox, QDesktopServices and the system clock.
class QtDesktop : public Desktop {
public:
    void Information(const QString& caption, const QString& text) override;
    bool Question(const QString& caption, const QString& text) override;
    void OpenUrl(const QString& url) override;
    int MsecsOfDayUtc() override;
};

} // namespace morvelt
