// SPDX-License-Identifier: MIT
// The session bus relay: Qt connects to a socket of the game's own, and a process of the game's
// passes the bytes on to the session bus, which it began to open at start-up.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <sys/types.h>

namespace morvelt {

enum class BusAnswer {
    Answers, // the bus answered a connection's Hello within the time
    Silent,  // no connection had got that far when the time was up: all are cut off
    // libdbus gave up by itself (no bus there, refused, closed): Qt finds that out as fast
    Unreached,
};

// Qt's session bus connection blocks the program until the bus has answered it, and a bus that
// keeps silent holds the first window for as long. Through the relay Qt waits for the bus it would
// have waited for, but the bus has had the time since start-up, and the connections are cut off
// when it has not answered one by the deadline. Connections come only from this process, to a
// socket in a folder of its own (mode 0700), which goes when no more are wanted.
class SessionBusRelay {
public:
    SessionBusRelay() = default;
    ~SessionBusRelay();
    SessionBusRelay(const SessionBusRelay&) = delete;
    SessionBusRelay& operator=(const SessionBusRelay&) = delete;

    // Starts opening the bus of the address list (empty: where libdbus looks when none is set),
    // read by libdbus itself, in a process of its own; `deadlineMs` counts from now. False when
    // no relay could be set up (no folder for its socket, no process).
    bool Start(const QByteArray& addresses, int deadlineMs);
    // The address to give Qt (DBUS_SESSION_BUS_ADDRESS).
    QByteArray Address() const;
    // What the bus did first: answered, kept silent past the deadline, or could not be reached;
    // nothing when none of it has happened within `waitMs`.
    std::optional<BusAnswer> Answer(int waitMs);
    // No more connections: the socket and its folder go; those made go on.
    void StopAccepting();
    // The relay process ends, and with it the connections through it.
    void End();

private:
    pid_t relay_ = -1;
    int control_ = -1; // closed: no more connections
    int report_ = -1;  // the relay's first verdict
    std::optional<BusAnswer> answer_;
    std::string folder_;
    std::string socket_;
};

} // namespace morvelt
