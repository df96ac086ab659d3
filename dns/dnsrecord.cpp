#include "dnsrecord.h"

QString dnsTypeName(quint32 type)
{
    switch (type) {
    case 1: return QStringLiteral("A");
    case 2: return QStringLiteral("NS");
    case 5: return QStringLiteral("CNAME");
    case 6: return QStringLiteral("SOA");
    case 12: return QStringLiteral("PTR");
    case 15: return QStringLiteral("MX");
    case 16: return QStringLiteral("TXT");
    case 28: return QStringLiteral("AAAA");
    case 33: return QStringLiteral("SRV");
    case 99: return QStringLiteral("SPF");
    default: return QStringLiteral("?");
    }
}

QString DnsRecord::valueText() const
{
    const int end = rawData.indexOf('\0');
    return QString::fromLatin1(end < 0 ? rawData : rawData.left(end));
}

QString DnsRecord::typeName() const
{
    return QStringLiteral("?");
}

QString DnsRecord::recordLine() const
{
    return QStringLiteral("%1     IN     %2 %3 %4")
        .arg(name, 30)
        .arg(ttl, 10)
        .arg(typeName(), 10)
        .arg(valueText(), 35);
}

QString DnsRecord::identityKey() const
{
    return QStringLiteral("%1_%2_%3")
        .arg(name, 30)
        .arg(typeName(), 10)
        .arg(valueText(), 35);
}
