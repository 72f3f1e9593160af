// SPDX-License-Identifier: MIT
// What the program asks of the system: message boxes, the browser and the time of day.
#pragma once

#include <QString>
#include <QtGlobal>

namespace morvelt {

// The game reads the time of day, asks its question and hands addresses to the browser through it;
// the main window shows its start-up message through it. The real one is QtDesktop (app/).
class Desktop {
public:
    virtual ~Desktop() = default;

    // The modal information box with one "OK" button.
    virtual void Information(const QString& caption, const QString& text) = 0;
    // The modal question with "&Ja" (default) and "&Nein"; true for "Ja".
    virtual bool Question(const QString& caption, const QString& text) = 0;
    // Hands an address to the desktop's web browser; whether that works is not looked at.
    virtual void OpenUrl(const QString& url) = 0;

    // Milliseconds since midnight (UTC); every food placement reseeds from it.
    virtual int MsecsOfDayUtc() = 0;
};

} // namespace morvelt
