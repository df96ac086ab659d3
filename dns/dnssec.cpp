#include "dnssec.h"

#include "dnsnames.h"
#include "records.h"

#include <QCryptographicHash>
#include <QStringList>

namespace {

// The RSA/MD5 algorithm, whose key tag is read from the key (RFC 4034 B.1).
constexpr quint8 algorithmRsaMd5 = 1;
// dig's pieces of hex and base64 text.
constexpr int chunkChars = 56;

} // namespace

namespace Dnssec {

quint16 keyTag(const QByteArray &rdata)
{
    const int size = int(rdata.size());
    auto p = [&rdata](int i) { return quint32(quint8(rdata.at(i))); };
    if (size >= 4 && p(3) == algorithmRsaMd5) {
        // The most significant 16 of the least significant 24 bits of the
        // modulus: the third and second last octets of the key.
        return size < 7 ? 0 : quint16((p(size - 3) << 8) | p(size - 2));
    }
    // Appendix B: the data as 16-bit words, summed with the carry folded in.
    quint32 ac = 0;
    for (int i = 0; i < size; ++i)
        ac += (i & 1) ? p(i) : p(i) << 8;
    ac += (ac >> 16) & 0xFFFF;
    return quint16(ac & 0xFFFF);
}

quint16 keyTag(const record::DNSKEY &key)
{
    return keyTag(key.rdata());
}

QByteArray canonicalName(const QString &name)
{
    QByteArray out;
    for (QByteArray label : DnsNames::labels(name)) {
        // Only US-ASCII letters are folded (RFC 4034 6.2).
        for (char &c : label) {
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
        }
        out.append(char(label.size() & 0xFF));
        out.append(label);
    }
    out.append('\0');
    return out;
}

QByteArray digest(const QString &owner, const QByteArray &rdata, quint8 digestType)
{
    QCryptographicHash::Algorithm algorithm;
    switch (digestType) {
    case digestSha1:
        algorithm = QCryptographicHash::Sha1;
        break;
    case digestSha256:
        algorithm = QCryptographicHash::Sha256;
        break;
    case digestSha384:
        algorithm = QCryptographicHash::Sha384;
        break;
    default:
        return QByteArray();
    }
    QCryptographicHash hash(algorithm);
    hash.addData(canonicalName(owner));
    hash.addData(rdata);
    return hash.result();
}

QString digestName(quint8 digestType)
{
    switch (digestType) {
    case digestSha1: return QStringLiteral("SHA-1");
    case digestSha256: return QStringLiteral("SHA-256");
    case 3: return QStringLiteral("GOST R 34.11-94");  // RFC 5933, never computed here
    case digestSha384: return QStringLiteral("SHA-384");
    default: break;
    }
    return QString();
}

bool digestSupported(quint8 digestType)
{
    return digestType == digestSha1 || digestType == digestSha256 || digestType == digestSha384;
}

QString dsLine(const record::DNSKEY &key, quint8 digestType)
{
    record::DS ds;
    ds.keyTag = keyTag(key);
    ds.algorithm = key.algorithm;
    ds.digestType = digestType;
    ds.digest = digest(key.name, key.rdata(), digestType);
    return QStringLiteral("%1. %2 IN DS %3").arg(key.name).arg(key.ttl).arg(ds.valueText());
}

bool matches(const record::DS &ds, const record::DNSKEY &key)
{
    if (ds.algorithm != key.algorithm || ds.keyTag != keyTag(key))
        return false;
    const QByteArray computed = digest(key.name, key.rdata(), ds.digestType);
    return !computed.isEmpty() && computed == ds.digest;
}

QString chunked(const QString &text)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += chunkChars)
        pieces << text.mid(at, chunkChars);
    return pieces.join(QLatin1Char(' '));
}

} // namespace Dnssec
