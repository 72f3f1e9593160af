// SPDX-License-Identifier: MIT
// A recording stand-in for the window around the game: the status line and the other windows.
#pragma once

#include "game/gamehost.h"
#include "platform/typeface.h"

#include <QString>
#include <QStringList>

namespace morvelt::test {

class FakeHost : public GameHost {
public:
    QString score, foodEaten, percent;
    int progress = -1;
    int closes = 0, settingsShown = 0;
    QStringList links;     // addresses shown in the link dialog
    QStringList announced; // what a screen reader was told, in order

    void ShowScore(const QString& text) override { score = text; }
    void ShowFoodEaten(const QString& text) override { foodEaten = text; }
    void ShowProgress(int position) override { progress = position; }
    void ShowPercent(const QString& text) override { percent = text; }
    void Announce(const QString& text) override { announced << text; }
    // The main window's font, as the main window sets it up.
    QFont WindowFont() const override { return MorveltFont(32, true); }
    void CloseMainWindow() override { ++closes; }
    void ShowSettings() override { ++settingsShown; }
    void ShowLink(const QString& url) override { links << url; }
};

} // namespace morvelt::test
