// SPDX-License-Identifier: MIT
// What the game shows in the window around it: the status line and the program's other windows.
#pragma once

#include <QFont>
#include <QString>

namespace morvelt {

// The main window implements it; what the system does (clocks, question, browser) is the
// Desktop's (game/desktop.h).
class GameHost {
public:
    virtual ~GameHost() = default;

    // The status line: the score, the food eaten and the percentage of the longest snake as
    // texts, and the body count as the progress towards that length.
    virtual void ShowScore(const QString& text) = 0;
    virtual void ShowFoodEaten(const QString& text) = 0;
    virtual void ShowProgress(int position) = 0;
    virtual void ShowPercent(const QString& text) = 0;
    // Tells a player who listens with a screen reader what just happened, in a few words.
    virtual void Announce(const QString& text) = 0;

    // The main window's font, in which the game-over picture is written (in the food colour).
    virtual QFont WindowFont() const = 0;

    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
    // Shows the settings dialog (not modally).
    virtual void ShowSettings() = 0;
    // Shows the link dialog with the address in its field.
    virtual void ShowLink(const QString& url) = 0;
};

} // namespace morvelt
