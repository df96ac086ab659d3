#ifndef OSLOOKUP_H
#define OSLOOKUP_H

#include <QHostAddress>
#include <QList>
#include <QString>

class StopToken;

// The addresses this computer's own resolver gives for a name, asked the way
// a web browser asks: getaddrinfo() through QHostInfo, IPv4 and IPv6 alike,
// so the hosts file, the system's DNS settings and whatever hooks into them
// (an antivirus, a VPN client) all count.
namespace OsLookup {

// A browser gives up on a name about this soon; so does the check.
constexpr int timeoutMs = 3000;

struct Result
{
    enum class Outcome { Done, TimedOut, Interrupted };
    Outcome outcome = Outcome::Done;
    // Each address once, in the resolver's order; empty when the name did
    // not resolve or the wait ended first.
    QList<QHostAddress> addresses;
    // The resolver's reason when it found nothing (Done only).
    QString errorText;
};

// Blocks at most timeoutMs, ending within a few milliseconds once stop is
// stopped (Interrupted). getaddrinfo() cannot be cancelled: the lookup runs
// on a thread of its own, which a wait that ends first abandons; it finishes
// on its own and nobody reads its result.
Result addresses(const QString &name, const StopToken &stop, int timeoutMs = OsLookup::timeoutMs);
// The same with no stop: the wait runs to the lookup's end or timeoutMs.
Result addresses(const QString &name, int timeoutMs = OsLookup::timeoutMs);

} // namespace OsLookup

#endif
