#ifndef HOSTLOOKUP_H
#define HOSTLOOKUP_H

#include <QHostAddress>
#include <QString>

#include <memory>

// A lookup through the operating system's host-name resolver that runs on a
// thread of its own, so that its caller can wait for it in short slices and give up
// (time-out, interruption) without being stuck inside getaddrinfo().
class HostLookup
{
public:
    // Starts looking up name at once.
    explicit HostLookup(const QString &name);

    // Waits up to ms for the lookup to finish; true once it has.
    bool waitFor(int ms);

    // The address to connect to (IPv4 preferred); null if the name did not
    // resolve. Meaningful only after waitFor() returned true.
    QHostAddress address() const;

private:
    struct State;
    std::shared_ptr<State> state; // shared with the lookup's thread, which may outlive us
    bool done = false;
};

#endif
