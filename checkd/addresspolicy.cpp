#include "addresspolicy.h"

#include <arpa/inet.h>

#include <iterator>

namespace {

struct SpecialRange
{
    const char *range;
    const char *why;
};

// IANA's special-purpose registries (RFC 6890 and its updates) and the
// multicast and reserved blocks: nothing here is a site on the Internet.
// The first match names the refusal.
const SpecialRange specialV4[] = {
    {"0.0.0.0/8", "this-network"},
    {"10.0.0.0/8", "private"},
    {"100.64.0.0/10", "shared (CGNAT)"},
    {"127.0.0.0/8", "loopback"},
    {"169.254.0.0/16", "link-local"},
    {"172.16.0.0/12", "private"},
    {"192.0.0.0/24", "protocol assignments"},
    {"192.0.2.0/24", "documentation"},
    {"192.88.99.0/24", "6to4 relay"},
    {"192.168.0.0/16", "private"},
    {"198.18.0.0/15", "benchmarking"},
    {"198.51.100.0/24", "documentation"},
    {"203.0.113.0/24", "documentation"},
    {"224.0.0.0/4", "multicast"},
    {"240.0.0.0/4", "reserved"},
};
// Only global unicast (2000::/3) is a site's address at all; inside it the
// special blocks below.
const SpecialRange specialV6[] = {
    {"::1/128", "loopback"},
    {"::/128", "unspecified"},
    {"64:ff9b::/96", "NAT64"},
    {"64:ff9b:1::/48", "NAT64"},
    {"100::/64", "discard"},
    {"2001::/23", "protocol assignments"},
    {"2001:db8::/32", "documentation"},
    {"2002::/16", "6to4"},
    {"3fff::/20", "documentation"},
    {"fc00::/7", "unique-local"},
    {"fe80::/10", "link-local"},
    {"fec0::/10", "site-local"},
    {"ff00::/8", "multicast"},
};

template <size_t N>
QString specialReason(const QHostAddress &address, const SpecialRange (&table)[N])
{
    for (const SpecialRange &row : table) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(row.range))))
            return QLatin1String(row.why);
    }
    return QString();
}

// The address the socket will connect to: ::ffff:a.b.c.d is a.b.c.d.
QHostAddress asConnected(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol
        || !address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("::ffff:0:0/96"))))
        return address;
    return QHostAddress(address.toIPv4Address());
}

} // namespace

QString AddressPolicy::refusal(const QHostAddress &given) const
{
    if (given.isNull())
        return QStringLiteral("not an address");
    const QHostAddress address = asConnected(given);
    if (inAny(address, denied))
        return QStringLiteral("management");
    if (inAny(address, allowed))
        return QString();
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        if (address == QHostAddress(QHostAddress::Broadcast))
            return QStringLiteral("broadcast");
        return specialReason(address, specialV4);
    }
    const QString special = specialReason(address, specialV6);
    if (!special.isEmpty())
        return special;
    if (!address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("2000::/3"))))
        return QStringLiteral("reserved");
    return QString();
}

std::optional<QHostAddress> AddressPolicy::literal(const QString &host)
{
    QString text = host;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    if (text.contains(QLatin1Char(':'))) {
        QHostAddress v6;
        if (v6.setAddress(text))
            return v6;
        return std::nullopt;
    }
    // What the C library makes of it is what a connect by name would reach.
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty() || latin.size() != text.size())
        return std::nullopt;
    in_addr parsed{};
    if (inet_aton(latin.constData(), &parsed) == 0)
        return std::nullopt;
    return QHostAddress(ntohl(parsed.s_addr));
}

QList<AddressPolicy::Range> AddressPolicy::parseRanges(const QStringList &texts, QString *bad)
{
    QList<Range> ranges;
    for (const QString &text : texts) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        const Range range = QHostAddress::parseSubnet(trimmed);
        if (range.first.isNull()) {
            if (bad && bad->isEmpty())
                *bad = trimmed;
            continue;
        }
        ranges << range;
    }
    return ranges;
}

bool AddressPolicy::inAny(const QHostAddress &address, const QList<Range> &ranges)
{
    for (const Range &range : ranges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}
