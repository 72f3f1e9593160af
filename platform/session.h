// SPDX-License-Identifier: MIT
// The process and its session around Qt's start: what Qt is given, the window system's checks
// and the session bus.
#pragma once

#include <chrono>

#include <sys/types.h>

namespace morvelt {

// What QApplication is given for a command line; it lives as long as the process.
struct QtCommandLine {
    int argc;
    char** argv;
};

// Before QApplication: says that the command line is ignored, chooses the window system, starts
// asking the session bus whether it answers, and holds Qt's messages until Qt has a window
// system: where it has none, the program says why in one line and ends with status 1.
QtCommandLine PrepareSession(int argc, char* argv[]);

// After QApplication: Qt's held messages; a session bus that did not answer by the deadline is
// hidden from Qt's accessibility bridge, which is made now, and given back to the programs the
// game starts (one line on stderr says it was given up); the colour depth checked. False, the
// line said, when the display cannot be painted on.
bool SettleSession();

enum class BusAnswer {
    Answers,   // Hello and the question after it answered within the time
    Silent,    // not answered when the time was up
    Unreached, // libdbus gave up by itself: no bus there, refused, closed, an unusable address
};

// Asks the session bus what Qt's accessibility bridge asks it on its GUI thread (Hello, then
// whether the accessibility bus is there), with libdbus reading the address as it does for Qt:
// DBUS_SESSION_BUS_ADDRESS, else its own default. A child process asks, so that a connect or a
// name lookup that blocks ends with it; the child is gone once the answer is known or the
// deadline has passed, and ends with the game in any case.
class BusProbe {
public:
    explicit BusProbe(int deadlineMs);
    ~BusProbe();
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

    // Waits for the answer until the deadline at most.
    BusAnswer Answer();

private:
    pid_t child_ = -1;
    int report_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    BusAnswer answer_ = BusAnswer::Unreached;
};

} // namespace morvelt
