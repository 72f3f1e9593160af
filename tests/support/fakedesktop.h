// SPDX-License-Identifier: MIT
// A desktop for tests: message boxes answered by the test, addresses recorded instead of
// opened, and the time of day set by the test.
#pragma once

#include "game/desktop.h"

#include <QStringList>

#include <functional>

namespace morvelt::test {

class FakeDesktop : public Desktop {
public:
    std::function<void(const QString&, const QString&)> onInformation;
    std::function<bool(const QString&, const QString&)> onQuestion; // none: `answer`
    bool answer = false; // the reply to a question that onQuestion does not take
    int questions = 0;   // questions asked
    QStringList opened;  // addresses handed to the browser
    std::function<void(const QString&)> onOpen; // runs after an address was recorded
    int timeOfDay = 12345678;                   // ms since midnight UTC
    int timeOfDayStep = 0;                      // added after every read, so food placements differ

    void Information(const QString& caption, const QString& text) override
    {
        if (onInformation)
            onInformation(caption, text);
    }
    bool Question(const QString& caption, const QString& text) override
    {
        ++questions;
        return onQuestion ? onQuestion(caption, text) : answer;
    }
    void OpenUrl(const QString& url) override
    {
        opened << url;
        if (onOpen)
            onOpen(url);
    }
    int MsecsOfDayUtc() override
    {
        const int now = timeOfDay;
        timeOfDay = (timeOfDay + timeOfDayStep) % 86'400'000;
        return now;
    }
};

} // namespace morvelt::test
