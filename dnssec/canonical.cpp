#include "canonical.h"

#include "dnscodes.h"
#include "records.h"

#include <QHostAddress>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace {

// A character-string holds at most this many octets (RFC 1035 3.3).
constexpr int maxCharacterString = 255;

QStringList labels(const QString &name)
{
    return name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

QByteArray labelBytes(const QString &label, bool lowerCase)
{
    QByteArray bytes = label.toLatin1();
    if (lowerCase) {
        for (char &c : bytes)
            c = asciiLower(c);
    }
    return bytes;
}

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// The RRSIG's data without its signature, the signer lower-cased.
QByteArray rrsigHead(const record::RRSIG &s)
{
    QByteArray out;
    putU16(out, s.typeCovered);
    out.append(char(s.algorithm));
    out.append(char(s.labels));
    putU32(out, s.originalTtl);
    putU32(out, s.expiration);
    putU32(out, s.inception);
    putU16(out, s.keyTag);
    out.append(Canonical::nameWire(s.signerName));
    return out;
}

// TXT data from its text: the decoder keeps the strings joined, so they
// are cut again at the longest a string may be. The strings' own borders
// are lost; a set signed with other borders does not verify here.
QByteArray characterStrings(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    QByteArray out;
    if (bytes.isEmpty())
        out.append('\0');
    for (qsizetype at = 0; at < bytes.size(); at += maxCharacterString) {
        const QByteArray piece = bytes.mid(at, maxCharacterString);
        out.append(char(piece.size()));
        out.append(piece);
    }
    return out;
}

} // namespace

namespace Canonical {

QByteArray nameWire(const QString &name, bool lowerCase)
{
    QByteArray out;
    for (const QString &label : labels(name)) {
        const QByteArray bytes = labelBytes(label, lowerCase);
        out.append(char(bytes.size() & 0xFF));
        out.append(bytes);
    }
    out.append('\0');
    return out;
}

int labelCount(const QString &owner)
{
    const QStringList parts = labels(owner);
    if (!parts.isEmpty() && parts.first() == QLatin1String("*"))
        return int(parts.size()) - 1;
    return int(parts.size());
}

int compareNames(const QString &a, const QString &b)
{
    const QStringList la = labels(a);
    const QStringList lb = labels(b);
    for (qsizetype i = 1; i <= qMin(la.size(), lb.size()); ++i) {
        const QByteArray x = labelBytes(la.at(la.size() - i), true);
        const QByteArray y = labelBytes(lb.at(lb.size() - i), true);
        const int c = x.compare(y);  // octets compared unsigned, shorter first
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (la.size() == lb.size())
        return 0;
    return la.size() < lb.size() ? -1 : 1;
}

QByteArray rdata(const DnsRecord &r, bool *ok)
{
    if (ok)
        *ok = true;
    QByteArray out;
    switch (r.type) {
    case DnsCode::typeA: {
        bool parsed = false;
        const quint32 v = QHostAddress(static_cast<const record::A &>(r).address).toIPv4Address(&parsed);
        if (!parsed && ok)
            *ok = false;
        putU32(out, v);
        return out;
    }
    case DnsCode::typeAaaa: {
        const QHostAddress address(static_cast<const record::AAAA &>(r).address);
        if (address.protocol() != QAbstractSocket::IPv6Protocol && ok)
            *ok = false;
        const Q_IPV6ADDR v = address.toIPv6Address();
        out.append(reinterpret_cast<const char *>(v.c), 16);
        return out;
    }
    case DnsCode::typeNs:
        return nameWire(static_cast<const record::NS &>(r).nsdname);
    case DnsCode::typeCname:
        return nameWire(static_cast<const record::CNAME &>(r).cname);
    case DnsCode::typePtr:
        return nameWire(static_cast<const record::PTR &>(r).ptrdname);
    case DnsCode::typeSoa: {
        const auto &s = static_cast<const record::SOA &>(r);
        out = nameWire(s.mname) + nameWire(s.rname);
        for (quint32 v : {s.serial, s.refresh, s.retry, s.expire, s.minimum})
            putU32(out, v);
        return out;
    }
    case DnsCode::typeMx: {
        const auto &m = static_cast<const record::MX &>(r);
        putU16(out, m.preference);
        return out + nameWire(m.exchange);
    }
    case DnsCode::typeSrv: {
        const auto &s = static_cast<const record::SRV &>(r);
        putU16(out, quint16(s.priority));
        putU16(out, quint16(s.weight));
        putU16(out, quint16(s.port));
        return out + nameWire(s.target);
    }
    case DnsCode::typeTxt:
    case DnsCode::typeSpf:
        return characterStrings(static_cast<const record::TXT &>(r).text);
    case DnsCode::typeDs: {
        const auto &d = static_cast<const record::DS &>(r);
        putU16(out, d.keyTag);
        out.append(char(d.algorithm));
        out.append(char(d.digestType));
        return out + d.digest;
    }
    case DnsCode::typeDnskey:
        return static_cast<const record::DNSKEY &>(r).rdata();
    case DnsCode::typeRrsig: {
        const auto &s = static_cast<const record::RRSIG &>(r);
        return rrsigHead(s) + s.signature;
    }
    case DnsCode::typeNsec: {
        // The next name keeps its case (RFC 6840 5.1 takes NSEC off 6.2's list).
        const auto &n = static_cast<const record::NSEC &>(r);
        return nameWire(n.nextName, false) + n.typeBitmaps;
    }
    case DnsCode::typeNsec3: {
        const auto &n = static_cast<const record::NSEC3 &>(r);
        out.append(char(n.hashAlgorithm));
        out.append(char(n.flags));
        putU16(out, n.iterations);
        out.append(char(n.salt.size()));
        out.append(n.salt);
        out.append(char(n.nextHashedOwner.size()));
        out.append(n.nextHashedOwner);
        return out + n.typeBitmaps;
    }
    case DnsCode::typeNsec3param: {
        const auto &n = static_cast<const record::NSEC3PARAM &>(r);
        out.append(char(n.hashAlgorithm));
        out.append(char(n.flags));
        putU16(out, n.iterations);
        out.append(char(n.salt.size()));
        return out + n.salt;
    }
    default:
        return r.rawData;
    }
}

QString signedOwner(const QString &owner, int rrsigLabels)
{
    const QStringList parts = labels(owner);
    const int count = labelCount(owner);
    if (rrsigLabels > count)
        return QString();
    if (rrsigLabels == count)
        return owner.isNull() ? QString(QLatin1String("")) : owner;
    const QStringList kept = parts.mid(parts.size() - rrsigLabels);
    return QStringLiteral("*") + (kept.isEmpty() ? QString() : QLatin1Char('.') + kept.join(QLatin1Char('.')));
}

QByteArray signedData(const record::RRSIG &signature, const QVector<const DnsRecord *> &rrset)
{
    QVector<QByteArray> datas;
    for (const DnsRecord *r : rrset) {
        bool ok = false;
        datas << rdata(*r, &ok);
        if (!ok)
            return QByteArray();
    }
    std::sort(datas.begin(), datas.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.compare(b) < 0;  // left-justified unsigned octets (RFC 4034 6.3)
    });
    datas.erase(std::unique(datas.begin(), datas.end()), datas.end());
    if (rrset.isEmpty())
        return QByteArray();
    if (signature.labels > labelCount(rrset.first()->name))
        return QByteArray();
    const QString owner = signedOwner(rrset.first()->name, signature.labels);
    QByteArray head = nameWire(owner);
    putU16(head, quint16(rrset.first()->type));
    putU16(head, quint16(rrset.first()->dnsClass));
    putU32(head, signature.originalTtl);
    QByteArray out = rrsigHead(signature);
    for (const QByteArray &data : std::as_const(datas)) {
        out.append(head);
        putU16(out, quint16(data.size()));
        out.append(data);
    }
    return out;
}

} // namespace Canonical
