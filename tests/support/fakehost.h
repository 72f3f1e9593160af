// SPDX-License-Identifier: MIT
// A recording stand-in for the window around the game, with a clock the test sets.
#pragma once

#include "game/gamehost.h"

#include <QString>
#include <QStringList>

namespace morvelt::test {

class FakeHost : public GameHost {
public:
    int clock = 12345678; // milliseconds of the day returned to PlaceFood
    int clockStep = 0;    // added after every read, so placements differ
    bool answer = false;  // the reply to the submission question

    QString score, foodEaten, percent;
    int progress = -1;
    int closes = 0, settingsShown = 0, questions = 0;
    QStringList opened; // addresses handed to the browser
    QStringList links;  // addresses shown in the link dialog

    int MsecsOfDayUtc() override
    {
        const int now = clock;
        clock = (clock + clockStep) % 86'400'000;
        return now;
    }
    void ShowScore(const QString& text) override { score = text; }
    void ShowFoodEaten(const QString& text) override { foodEaten = text; }
    void ShowProgress(int position) override { progress = position; }
    void ShowPercent(const QString& text) override { percent = text; }
    void CloseMainWindow() override { ++closes; }
    void ShowSettings() override { ++settingsShown; }
    bool AskToSubmitScore() override
    {
        ++questions;
        return answer;
    }
    void OpenInBrowser(const QString& url) override { opened << url; }
    void ShowLink(const QString& url) override { links << url; }
};

} // namespace morvelt::test
