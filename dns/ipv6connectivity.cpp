#include "ipv6connectivity.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <atomic>

namespace {

#ifdef ORVENA_LAB_BUILD
std::atomic<bool> uniqueLocalCounts{true};
#else
std::atomic<bool> uniqueLocalCounts{false};
#endif

// Any port will do: a UDP connect() only picks the route and the source.
constexpr quint16 probePort = 53;

} // namespace

namespace Ipv6Connectivity {

bool countsAsSource(const QHostAddress &source, bool uniqueLocal)
{
    if (source.protocol() != QAbstractSocket::IPv6Protocol || source.isNull())
        return false;
    const Q_IPV6ADDR bytes = source.toIPv6Address();
    if ((bytes[0] & 0xE0) == 0x20)  // 2000::/3, global unicast (RFC 4291 2.4)
        return true;
    return uniqueLocal && bytes[0] == 0xFD;  // fd00::/8 (RFC 4193)
}

bool reaches(const QString &address)
{
    const QHostAddress destination(address);
    if (destination.isNull())
        return false;
    if (destination.protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    // connect() on a UDP socket is immediate for an address and sends nothing.
    QUdpSocket socket;
    socket.connectToHost(destination, probePort);
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    return countsAsSource(socket.localAddress(), uniqueLocalCounts);
}

void setUniqueLocalCounts(bool on)
{
    uniqueLocalCounts = on;
}

} // namespace Ipv6Connectivity
