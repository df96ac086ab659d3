#ifndef DNSRATELIMIT_H
#define DNSRATELIMIT_H

#include <QString>

class StopToken;

// The bound on queries per second to one authoritative server that a batch
// keeps (orvena-check --rate), so that checking every customer at night
// does not look like an attack to the servers asked: of the queries without
// RD to one server address, across every run of the process, at most rate
// go out in any one second (a lone run's burst at once, a batch's stream
// spread out). Recursive queries (the computer's resolver, the public ones)
// are not bounded here. Off (0) unless set.
namespace DnsRateLimit {

// Queries per second to one server; 0 or less: no bound.
void setQueriesPerSecond(int rate);
int queriesPerSecond();

// Waits for server's next turn; false when the stop came first. *waitedMs
// is how long it waited (0 without a bound).
bool takeTurn(const QString &server, const StopToken &stop, qint64 *waitedMs);

} // namespace DnsRateLimit

#endif
