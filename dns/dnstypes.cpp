// The record type table and the readers of each type's data (RFC 1035 3.3
// and 3.4.1; AAAA RFC 3596 2.2, SRV RFC 2782, SPF RFC 4408 3.1.1, DS RFC 4034
// 5.1, DNSKEY RFC 4034 2.1, RRSIG RFC 4034 3.1, NSEC RFC 4034 4.1, NSEC3 and
// NSEC3PARAM RFC 5155 3.2 and 4.2, CAA RFC 8659 4.1).

#include "dnstypes.h"

#include "dnscodec.h"
#include "dnscodes.h"
#include "dnsreader.h"
#include "records.h"

#include <QHostAddress>
#include <QVarLengthArray>
#include <QtEndian>

#include <array>
#include <cstring>
#include <memory>

namespace {

// IPv4 and IPv6 address sizes (RFC 1035 3.4.1, RFC 3596 2.2).
constexpr int ipv4Size = 4;
constexpr int ipv6Size = 16;

// Latin-1 bytes as text, one character per byte.
QString latin1(const char *bytes, int n)
{
    return QString::fromLatin1(bytes, n);
}

// Dotted decimal of four unsigned bytes, "%1.%2.%3.%4".
QString dottedQuad(const char *p)
{
    char text[16];
    int n = 0;
    for (int i = 0; i < ipv4Size; ++i) {
        unsigned v = quint8(p[i]);
        if (i)
            text[n++] = '.';
        if (v >= 100)
            text[n++] = char('0' + v / 100);
        if (v >= 10)
            text[n++] = char('0' + v / 10 % 10);
        text[n++] = char('0' + v % 10);
    }
    return latin1(text, n);
}

// An IPv6 address as text the way QHostAddress::toString() writes it
// (RFC 5952 4: lower-case hex without leading zeros, the longest run of two
// or more zero groups, the first of equals, as "::"). Addresses that begin
// with ten zero bytes may carry an IPv4 address and are left to QHostAddress.
QString ipv6Text(const char *p)
{
    quint16 groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = qFromBigEndian<quint16>(p + 2 * i);
    if (groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0) {
        Q_IPV6ADDR bytes;
        std::memcpy(bytes.c, p, ipv6Size);
        return QHostAddress(bytes).toString();
    }
    int runStart = -1;
    int runLength = 1;  // a single zero group is not shortened
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    static const char hex[] = "0123456789abcdef";
    char text[40];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == runStart) {
            text[n++] = ':';
            if (i == 0)
                text[n++] = ':';
            i += runLength - 1;
            continue;
        }
        const quint16 g = groups[i];
        if (g >= 0x1000)
            text[n++] = hex[g >> 12];
        if (g >= 0x100)
            text[n++] = hex[g >> 8 & 0xf];
        if (g >= 0x10)
            text[n++] = hex[g >> 4 & 0xf];
        text[n++] = hex[g & 0xf];
        if (i != 7)
            text[n++] = ':';
    }
    return latin1(text, n);
}

// TXT and SPF data: the bytes of the character-strings without their length
// octets (RFC 1035 3.3.14), ending at the first zero byte. A string that
// claims more than the data holds ends with the data.
QString characterStrings(const char *p, int size)
{
    QVarLengthArray<char, 512> bytes(size);
    int n = 0;
    for (int i = 0; i < size;) {
        const int length = qMin(int(quint8(p[i])), size - i - 1);
        std::memcpy(bytes.data() + n, p + i + 1, size_t(length));
        n += length;
        i += 1 + length;
    }
    if (const void *zero = std::memchr(bytes.data(), 0, size_t(n)))
        n = int(static_cast<const char *>(zero) - bytes.data());
    return QString::fromLatin1(bytes.data(), n);
}

void copyHeader(DnsRecord &to, const DnsRecord &from)
{
    // The decoder moves the owner in afterwards; other callers may give it here.
    if (!from.name.isEmpty())
        to.name = from.name;
    to.type = from.type;
    to.dnsClass = from.dnsClass;
    to.ttl = from.ttl;
}


// A record whose data is one name (NS, CNAME, PTR). Records whose data holds
// names move the cursor by what their fields take, not by RDLENGTH.
template <typename Record, QString Record::*field>
DnsRecord *readNameData(DnsReader &in, const DnsRecord &header, quint16)
{
    std::unique_ptr<Record> r(new Record);
    r.get()->*field = DnsCodec::readName(in);
    if (in.failed())
        return nullptr;
    copyHeader(*r, header);
    return r.release();
}

DnsRecord *readA(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    // An IPv4 address is four bytes; fewer would be shown from nothing.
    if (rdLength < ipv4Size) {
        in.fail("A record data shorter than 4 bytes", dataStart);
        return nullptr;
    }
    auto *r = new record::A;
    copyHeader(*r, header);
    r->address = dottedQuad(p);
    return r;
}

DnsRecord *readSoa(DnsReader &in, const DnsRecord &header, quint16)
{
    std::unique_ptr<record::SOA> r(new record::SOA);
    r->mname = DnsCodec::readName(in);
    r->rname = DnsCodec::readName(in);
    r->serial = in.u32();
    r->refresh = in.u32();
    r->retry = in.u32();
    r->expire = in.u32();
    r->minimum = in.u32();
    if (in.failed())
        return nullptr;
    copyHeader(*r, header);
    return r.release();
}

DnsRecord *readMx(DnsReader &in, const DnsRecord &header, quint16)
{
    std::unique_ptr<record::MX> r(new record::MX);
    r->preference = in.u16();
    r->exchange = DnsCodec::readName(in);
    if (in.failed())
        return nullptr;
    copyHeader(*r, header);
    return r.release();
}

// TXT and SPF: the whole data, RDLENGTH bytes.
template <typename Record>
DnsRecord *readText(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    auto *r = new Record;
    copyHeader(*r, header);
    r->text = characterStrings(p, rdLength);
    return r;
}

DnsRecord *readAaaa(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    // An IPv6 address is sixteen bytes; fewer would be shown from nothing.
    if (rdLength < ipv6Size) {
        in.fail("AAAA record data shorter than 16 bytes", dataStart);
        return nullptr;
    }
    auto *r = new record::AAAA;
    copyHeader(*r, header);
    r->address = ipv6Text(p);
    return r;
}

DnsRecord *readSrv(DnsReader &in, const DnsRecord &header, quint16)
{
    std::unique_ptr<record::SRV> r(new record::SRV);
    r->priority = in.u16();
    r->weight = in.u16();
    r->port = in.u16();
    r->target = DnsCodec::readName(in);
    if (in.failed())
        return nullptr;
    copyHeader(*r, header);
    return r.release();
}

// Key tag, algorithm, digest type, then the digest: the rest of RDLENGTH.
DnsRecord *readDs(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    if (rdLength < 4) {
        in.fail("DS record data shorter than 4 bytes", dataStart);
        return nullptr;
    }
    auto *r = new record::DS;
    copyHeader(*r, header);
    r->keyTag = qFromBigEndian<quint16>(p);
    r->algorithm = quint8(p[2]);
    r->digestType = quint8(p[3]);
    r->digest = QByteArray(p + 4, rdLength - 4);
    return r;
}

// Flags, protocol, algorithm, then the key: the rest of RDLENGTH.
DnsRecord *readDnskey(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    if (rdLength < 4) {
        in.fail("DNSKEY record data shorter than 4 bytes", dataStart);
        return nullptr;
    }
    auto *r = new record::DNSKEY;
    copyHeader(*r, header);
    r->flags = qFromBigEndian<quint16>(p);
    r->protocol = quint8(p[2]);
    r->algorithm = quint8(p[3]);
    r->publicKey = QByteArray(p + 4, rdLength - 4);
    return r;
}

// The fixed fields (18 bytes), the signer's name (never compressed, RFC 4034
// 3.1.7), then the signature: the rest of RDLENGTH.
DnsRecord *readRrsig(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    if (rdLength < 19 || in.remaining() < 18) {
        in.fail("RRSIG record data shorter than its fixed fields", dataStart);
        return nullptr;
    }
    std::unique_ptr<record::RRSIG> r(new record::RRSIG);
    const char *p = in.take(18);
    r->typeCovered = qFromBigEndian<quint16>(p);
    r->algorithm = quint8(p[2]);
    r->labels = quint8(p[3]);
    r->originalTtl = qFromBigEndian<quint32>(p + 4);
    r->expiration = qFromBigEndian<quint32>(p + 8);
    r->inception = qFromBigEndian<quint32>(p + 12);
    r->keyTag = qFromBigEndian<quint16>(p + 16);
    r->signerName = DnsCodec::readName(in);
    const int rest = rdLength - (in.pos() - dataStart);
    if (in.failed())
        return nullptr;
    if (rest < 0) {
        in.fail("RRSIG signer name runs past the record data", dataStart);
        return nullptr;
    }
    const char *signature = in.take(rest);
    if (!signature)
        return nullptr;
    r->signature = QByteArray(signature, rest);
    copyHeader(*r, header);
    return r.release();
}

// The next owner's name, then the type bitmaps: the rest of RDLENGTH.
DnsRecord *readNsec(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    std::unique_ptr<record::NSEC> r(new record::NSEC);
    r->nextName = DnsCodec::readName(in);
    const int rest = rdLength - (in.pos() - dataStart);
    if (in.failed())
        return nullptr;
    if (rest < 0) {
        in.fail("NSEC next name runs past the record data", dataStart);
        return nullptr;
    }
    const char *bitmaps = in.take(rest);
    if (!bitmaps)
        return nullptr;
    r->typeBitmaps = QByteArray(bitmaps, rest);
    copyHeader(*r, header);
    return r.release();
}

// Hash algorithm, flags, iterations, the salt after its length, and for
// NSEC3 the next hash after its length and the type bitmaps.
template <typename Record, bool withNext>
DnsRecord *readNsec3Fields(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    const char *end = p + rdLength;
    if (rdLength < 5) {
        in.fail("NSEC3 record data shorter than its fixed fields", dataStart);
        return nullptr;
    }
    std::unique_ptr<Record> r(new Record);
    r->hashAlgorithm = quint8(p[0]);
    r->flags = quint8(p[1]);
    r->iterations = qFromBigEndian<quint16>(p + 2);
    const int saltLength = quint8(p[4]);
    p += 5;
    if (end - p < saltLength) {
        in.fail("NSEC3 salt runs past the record data", dataStart);
        return nullptr;
    }
    r->salt = QByteArray(p, saltLength);
    p += saltLength;
    if constexpr (withNext) {
        const int hashLength = end - p >= 1 ? quint8(*p++) : -1;
        if (hashLength < 0 || end - p < hashLength) {
            in.fail("NSEC3 next hashed owner runs past the record data", dataStart);
            return nullptr;
        }
        r->nextHashedOwner = QByteArray(p, hashLength);
        p += hashLength;
        r->typeBitmaps = QByteArray(p, int(end - p));
    }
    copyHeader(*r, header);
    return r.release();
}

// Flags, the tag's length and the tag, then the value: the rest of RDLENGTH.
DnsRecord *readCaa(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    const int dataStart = in.pos();
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    const int tagLength = rdLength >= 2 ? quint8(p[1]) : 0;
    // The tag is read as long as it fits (RFC 8659 4.1 wants one to fifteen
    // characters; what to make of others is the reader's caller's to say).
    if (rdLength < 2 || 2 + tagLength > rdLength) {
        in.fail("CAA record data shorter than its tag", dataStart);
        return nullptr;
    }
    auto *r = new record::CAA;
    copyHeader(*r, header);
    r->flags = quint8(p[0]);
    r->tag = latin1(p + 2, tagLength);
    r->value = latin1(p + 2 + tagLength, rdLength - 2 - tagLength);
    return r;
}

} // namespace

const QVector<DnsTypeInfo> &dnsTypeTable()
{
    // In the order the DNS records dialog lists them.
    static const QVector<DnsTypeInfo> table = {
        {DnsCode::typeA, "A", readA},
        {DnsCode::typeNs, "NS", readNameData<record::NS, &record::NS::nsdname>},
        {DnsCode::typeCname, "CNAME", readNameData<record::CNAME, &record::CNAME::cname>},
        {DnsCode::typeSoa, "SOA", readSoa},
        {DnsCode::typePtr, "PTR", readNameData<record::PTR, &record::PTR::ptrdname>},
        {DnsCode::typeMx, "MX", readMx},
        {DnsCode::typeTxt, "TXT", readText<record::TXT>},
        {DnsCode::typeAaaa, "AAAA", readAaaa},
        {DnsCode::typeSpf, "SPF", readText<record::SPF>},
        {DnsCode::typeSrv, "SRV", readSrv},
        {DnsCode::typeDs, "DS", readDs},
        {DnsCode::typeDnskey, "DNSKEY", readDnskey},
        {DnsCode::typeRrsig, "RRSIG", readRrsig},
        {DnsCode::typeNsec, "NSEC", readNsec},
        {DnsCode::typeNsec3, "NSEC3", readNsec3Fields<record::NSEC3, true>},
        {DnsCode::typeNsec3param, "NSEC3PARAM", readNsec3Fields<record::NSEC3PARAM, false>},
        {DnsCode::typeCaa, "CAA", readCaa},
    };
    return table;
}

const DnsTypeInfo *dnsTypeInfo(quint32 code)
{
    // Every record of every reply looks its type up: the rows of the small
    // codes by index, built once from the table, the rest by a search.
    static constexpr quint32 indexed = 256;
    static const std::array<const DnsTypeInfo *, indexed> byCode = [] {
        std::array<const DnsTypeInfo *, indexed> index{};
        for (const DnsTypeInfo &row : dnsTypeTable()) {
            if (row.code < indexed && !index[row.code])
                index[row.code] = &row;
        }
        return index;
    }();
    if (code < indexed)
        return byCode[code];
    for (const DnsTypeInfo &row : dnsTypeTable()) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}
