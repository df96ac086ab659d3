#include "records.h"

#include "dnscodes.h"
#include "dnssec.h"

#include <QtEndian>

namespace record {

QString A::valueText() const { return address; }
QString A::typeName() const { return dnsTypeName(DnsCode::typeA); }

QString NS::valueText() const { return nsdname; }
QString NS::typeName() const { return dnsTypeName(DnsCode::typeNs); }

QString CNAME::valueText() const { return cname; }
QString CNAME::typeName() const { return dnsTypeName(DnsCode::typeCname); }

QString SOA::valueText() const
{
    return QStringLiteral("%1 %2 ( %3 %4 %5 %6 %7 )")
        .arg(mname)
        .arg(rname)
        .arg(serial)
        .arg(refresh)
        .arg(retry)
        .arg(expire)
        .arg(minimum);
}
QString SOA::typeName() const { return dnsTypeName(DnsCode::typeSoa); }

QString PTR::valueText() const { return ptrdname; }
QString PTR::typeName() const { return dnsTypeName(DnsCode::typePtr); }

QString MX::valueText() const { return QStringLiteral("%1 %2").arg(preference).arg(exchange); }
QString MX::typeName() const { return dnsTypeName(DnsCode::typeMx); }

QString TXT::valueText() const { return text; }
QString TXT::typeName() const { return dnsTypeName(DnsCode::typeTxt); }

QString AAAA::valueText() const { return address; }
QString AAAA::typeName() const { return dnsTypeName(DnsCode::typeAaaa); }

QString SRV::valueText() const
{
    return QStringLiteral("%1 %2 %3 %4").arg(priority).arg(weight).arg(port).arg(target);
}
QString SRV::typeName() const { return dnsTypeName(DnsCode::typeSrv); }

QString SPF::typeName() const { return dnsTypeName(DnsCode::typeSpf); }

// As dig prints them: the digest in upper-case hex, the key in base64, each
// cut into pieces of 56 characters.
QString DS::valueText() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(keyTag)
        .arg(algorithm)
        .arg(digestType)
        .arg(Dnssec::chunked(QString::fromLatin1(digest.toHex().toUpper())));
}
QString DS::typeName() const { return dnsTypeName(DnsCode::typeDs); }

QString DNSKEY::valueText() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(flags)
        .arg(protocol)
        .arg(algorithm)
        .arg(Dnssec::chunked(QString::fromLatin1(publicKey.toBase64())));
}
QString DNSKEY::typeName() const { return dnsTypeName(DnsCode::typeDnskey); }

QByteArray DNSKEY::rdata() const
{
    // Flags, protocol, algorithm, key (RFC 4034 2.1).
    QByteArray out(4, '\0');
    qToBigEndian(flags, out.data());
    out[2] = char(protocol);
    out[3] = char(algorithm);
    return out + publicKey;
}

QString CAA::valueText() const
{
    // The zone file form (RFC 8659 4.1.1): flags, tag, quoted value.
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("%1 %2 \"%3\"").arg(flags).arg(tag, quoted);
}
QString CAA::typeName() const { return dnsTypeName(DnsCode::typeCaa); }

} // namespace record
