#ifndef IPV6CONNECTIVITY_H
#define IPV6CONNECTIVITY_H

#include <QString>

class QHostAddress;

// Whether this computer can reach an IPv6 address at all: a UDP connect()
// toward it (which sends nothing) must pick a global-scope source address
// (2000::/3). A unique-local or link-local source does not count: such a
// computer reaches no IPv6 site. In a lab build the lab's unique-local
// addresses (fd00::/8) count too, since the lab's IPv6 lives on them.
namespace Ipv6Connectivity {

// True for an IPv4 address (nothing to decide) and for an IPv6 one this
// computer has a usable source address for; false for text that is no address.
bool reaches(const QString &address);

// True when source may carry a visitor's traffic to a site: global unicast
// (2000::/3), or unique-local (fd00::/8) when uniqueLocal.
bool countsAsSource(const QHostAddress &source, bool uniqueLocal);

// Tests of a build that is no lab build make fd00::/8 sources count as in
// one (the lab's namespace has nothing else).
void setUniqueLocalCounts(bool on);

} // namespace Ipv6Connectivity

#endif
