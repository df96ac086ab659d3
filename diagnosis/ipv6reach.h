#ifndef IPV6REACH_H
#define IPV6REACH_H

#include <QHostAddress>

// Whether this computer can reach an IPv6 address at all: the address a
// connect() of a UDP socket toward it picks as its source (nothing is sent)
// must be a global one; a unique-local or link-local source reaches no
// site. Inside the lab, whose IPv6 lives on unique-local addresses, a
// fd00::/8 source counts too (a lab build, or a test that says so).
namespace Ipv6Reach {

// True when source may carry a visitor's traffic to a site: global unicast
// (2000::/3), or unique-local (fd00::/8) when uniqueLocal.
bool countsAsConnected(const QHostAddress &source, bool uniqueLocal);

// True when a connect() toward destination (an IPv6 address) picks a source
// that counts. Returns at once: a UDP connect sends nothing.
bool reachable(const QHostAddress &destination);

// Whether unique-local sources count: from the start in a lab build.
bool uniqueLocalCounts();
void setUniqueLocalCounts(bool on);

} // namespace Ipv6Reach

#endif
