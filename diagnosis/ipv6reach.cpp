#include "ipv6reach.h"

#include <QUdpSocket>

#include <atomic>

namespace {

#ifdef ORVENA_LAB_BUILD
std::atomic<bool> uniqueLocal{true};
#else
std::atomic<bool> uniqueLocal{false};
#endif

// Any port will do: a UDP connect only picks the route and the source.
constexpr quint16 probePort = 80;
// The connect of a UDP socket ends at once; this only bounds a system that
// would make it wait.
constexpr int connectMs = 100;

} // namespace

namespace Ipv6Reach {

bool countsAsConnected(const QHostAddress &source, bool uniqueLocalToo)
{
    if (source.protocol() != QAbstractSocket::IPv6Protocol || source.isLoopback())
        return false;
    const Q_IPV6ADDR bytes = source.toIPv6Address();
    // RFC 4291 2.4: global unicast is 2000::/3; RFC 4193: fd00::/8 is the
    // locally assigned half of the unique-local block.
    if ((bytes[0] & 0xe0) == 0x20)
        return true;
    return uniqueLocalToo && bytes[0] == 0xfd;
}

bool reachable(const QHostAddress &destination)
{
    if (destination.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    QUdpSocket socket;
    socket.connectToHost(destination, probePort);
    if (socket.state() != QAbstractSocket::ConnectedState && !socket.waitForConnected(connectMs))
        return false;
    return countsAsConnected(socket.localAddress(), uniqueLocalCounts());
}

bool uniqueLocalCounts()
{
    return uniqueLocal.load();
}

void setUniqueLocalCounts(bool on)
{
    uniqueLocal = on;
}

} // namespace Ipv6Reach
