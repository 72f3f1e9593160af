// SPDX-License-Identifier: MIT
// A desktop for tests of the windows: message boxes answered by the test, addresses recorded
// instead of opened, and both clocks set by the test.
#pragma once

#include "app/desktop.h"

#include <QStringList>

#include <functional>

namespace morvelt::test {

class FakeDesktop : public Desktop {
public:
    std::function<void(const QString&, const QString&)> onInformation;
    std::function<bool(const QString&, const QString&)> onQuestion; // none: "Nein"
    QStringList opened;
    int timeOfDay = 4242;     // ms since midnight UTC
    qint64 steady = 0;        // the clock that only goes forward
    bool realBrowser = false; // hand addresses to the real opener as well

    void Information(const QString& caption, const QString& text) override
    {
        if (onInformation)
            onInformation(caption, text);
    }
    bool Question(const QString& caption, const QString& text) override
    {
        return onQuestion ? onQuestion(caption, text) : false;
    }
    void OpenUrl(const QString& url) override
    {
        opened << url;
        if (realBrowser)
            QtDesktop().OpenUrl(url);
    }
    int MsecsOfDayUtc() override { return timeOfDay; }
    qint64 SteadyMsecs() override { return steady; }
};

} // namespace morvelt::test
