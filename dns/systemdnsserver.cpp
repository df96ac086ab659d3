// The machine's configured DNS server: the one the customer's own provider
// runs, whose cached view the diagnosis compares with the authoritative one.

#include "dns.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace {

// GetAdaptersAddresses wants the buffer sized by the caller; Microsoft
// suggests starting at 15 KB. Between two calls adapters may come and go,
// so the size it asks for is tried a few times.
constexpr ULONG adaptersBufferStart = 15000;
constexpr int adaptersAttempts = 3;

// The DNS servers of every adapter that is up, IPv4 and IPv6, in the order
// Windows lists the adapters (its own order of preference) and each
// adapter's servers, without repeats. GetNetworkParams, which this
// replaces, sees IPv4 servers only.
QList<QHostAddress> adapterDnsServers()
{
    const ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST
                        | GAA_FLAG_SKIP_FRIENDLY_NAME;
    ULONG size = adaptersBufferStart;
    QByteArray buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < adaptersAttempts && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(qsizetype(size));
        result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    QList<QHostAddress> servers;
    if (result != NO_ERROR)
        return servers;
    for (auto *adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.constData()); adapter;
         adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp)
            continue;
        for (auto *dns = adapter->FirstDnsServerAddress; dns; dns = dns->Next) {
            const QHostAddress address(dns->Address.lpSockaddr);
            if (!address.isNull() && !servers.contains(address))
                servers.append(address);
        }
    }
    return servers;
}

} // namespace

QString Dns::systemDnsServer()
{
    // The client speaks IPv4: the first IPv4 server is the one it asks.
    for (const QHostAddress &server : adapterDnsServers()) {
        if (server.protocol() == QAbstractSocket::IPv4Protocol)
            return server.toString();
    }
    return QString();
}

#else

QString Dns::systemDnsServer()
{
    // Read the file itself: res_ninit() invents 127.0.0.1 when the file
    // names no server, which would hide "no server configured".
    return systemDnsServerFrom(QStringLiteral("/etc/resolv.conf"));
}

#endif

namespace {

// Strict dotted quad: four decimal numbers 0..255, nothing else.
bool isDottedQuad(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

QString Dns::systemDnsServerFrom(const QString &resolvConfPath)
{
    QFile file(resolvConfPath);
    // Not in Text mode: Qt then drops every CR, also inside a word, so that
    // "nameserv<CR>er" would read as "nameserver". Only a line's own end goes.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // resolv(5): "keyword value" lines; '#' or ';' starts a comment. Servers
    // are listed in the order they are tried; IPv6 lines are skipped because
    // the client speaks IPv4 only.
    while (!file.atEnd()) {
        QString line = QString::fromLatin1(file.readLine());
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        for (QChar mark : {QLatin1Char('#'), QLatin1Char(';')}) {
            const int comment = line.indexOf(mark);
            if (comment >= 0)
                line.truncate(comment);
        }
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.at(0) == QLatin1String("nameserver")
            && isDottedQuad(words.at(1)))
            return words.at(1);
    }
    return QString();
}
