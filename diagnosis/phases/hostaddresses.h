#ifndef HOSTADDRESSES_H
#define HOSTADDRESSES_H

#include "dnsruncache.h"

#include <QString>

class RunClients;

// The addresses of a host name (a name server's), looked up by the run's
// own resolver once per run whichever check asks first: the A record
// walked from the deepest delegation the run knows, and the AAAA record
// when the name has no A. The lines that lookup
// logged come with the answer, for the check whose log shows the lookup.
namespace HostAddresses {

// How long a second asker waits for a lookup under way: a walk's own bound
// (DnsWalk) and a little more.
constexpr int waitMs = 25000;

DnsRunCache::HostLookup lookup(RunClients &clients, const QString &name);

} // namespace HostAddresses

#endif
