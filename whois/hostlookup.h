#ifndef HOSTLOOKUP_H
#define HOSTLOOKUP_H

#include "eventwait.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>

#include <memory>

class StopToken;

// A lookup through the operating system's host-name resolver that runs on a
// thread of its own, so that its caller can give up on it (time-out, stop)
// without being stuck inside getaddrinfo().
class HostLookup
{
public:
    // Starts looking up name at once.
    explicit HostLookup(const QString &name);

    // Waits until the lookup has finished (Done), the deadline has passed or
    // stop is stopped; it wakes on the lookup's end, never polls.
    EventWait::Result wait(const QDeadlineTimer &deadline, const StopToken &stop);

    // The address to connect to (IPv4 preferred); null if the name did not
    // resolve. Meaningful only after wait() returned Done.
    QHostAddress address() const;

private:
    struct State;
    std::shared_ptr<State> state; // shared with the lookup's thread, which may outlive us
    bool done = false;
};

#endif
