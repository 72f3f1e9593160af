// SPDX-License-Identifier: MIT
// What the game needs from the program around it: the clock, the status line, the dialogs,
// the question and the browser.
#pragma once

#include <QString>

namespace morvelt {

class GameHost {
public:
    virtual ~GameHost() = default;

    // Milliseconds since midnight (UTC); every food placement reseeds from it.
    virtual int MsecsOfDayUtc() = 0;

    // The status line: the score, the food eaten and the percentage of the longest snake as
    // texts, and the body count as the progress towards that length.
    virtual void ShowScore(const QString& text) = 0;
    virtual void ShowFoodEaten(const QString& text) = 0;
    virtual void ShowProgress(int position) = 0;
    virtual void ShowPercent(const QString& text) = 0;

    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
    // Shows the settings dialog (not modally).
    virtual void ShowSettings() = 0;

    // The modal question whether the score goes to the online highscore; true for "Ja".
    virtual bool AskToSubmitScore() = 0;
    // Hands an address to the desktop's web browser; whether that works is not looked at.
    virtual void OpenInBrowser(const QString& url) = 0;
    // Shows the link dialog with the address in its field.
    virtual void ShowLink(const QString& url) = 0;
};

} // namespace morvelt
