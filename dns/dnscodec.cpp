// DNS message encoding and decoding (RFC 1035 4.1; SRV per RFC 2782).
// One question per query, no compression when writing, EDNS only for a
// question that asks for signatures; the record data readers are in the type
// table (dnstypes.cpp).

#include "dnscodec.h"
#include "dnstypes.h"
#include "dnscodes.h"
#include "dnsreader.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/random.h>
#endif
#include <memory>

namespace {

// Flag bits of the header (RFC 1035 4.1.1).
constexpr quint16 flagRecursionDesired = 0x0100;
constexpr quint16 flagAuthoritative = 0x0400;
constexpr quint16 flagTruncated = 0x0200;
constexpr quint16 flagRecursionAvailable = 0x0080;
constexpr quint16 rcodeMask = 0x000F;

constexpr int headerSize = 12;
// Smallest question: the root name (1), type and class (4).
constexpr int minQuestionSize = 5;
// Smallest record: the root name (1), type, class, TTL and RDLENGTH (10).
constexpr int minRecordSize = 11;

// The OPT record of a question with DO set (RFC 6891 6.1.2): root owner,
// type 41, the UDP payload size in the class, DO in the TTL's flags.
constexpr int optRecordSize = 11;
// What a reply with signatures may take over UDP before it comes cut: the
// size the DNS flag day 2020 settled on, below common path MTUs.
constexpr quint16 ednsUdpPayload = 1232;
constexpr quint16 ednsFlagDnssecOk = 0x8000;

// One record: header's fields, then its data by type. The owner name goes
// to the record after its data is read, moved rather than copied, so the
// name in header stays empty; header is reused from record to record.
DnsRecord *readRecordWith(DnsReader &in, DnsRecord &header)
{
    QString owner;
    DnsCodec::readName(in, owner);
    // TYPE, CLASS, TTL, RDLENGTH (RFC 1035 4.1.3).
    const char *p = in.remaining() >= 10 ? in.take(10) : nullptr;
    if (!p) {
        // Fails where the first field that is not there begins.
        in.u16();
        in.u16();
        in.u32();
        in.u16();
        return nullptr;
    }
    header.type = qFromBigEndian<quint16>(p);
    header.dnsClass = qFromBigEndian<quint16>(p + 2);
    header.ttl = qFromBigEndian<quint32>(p + 4);
    const quint16 rdLength = qFromBigEndian<quint16>(p + 8);
    DnsRecord *r = DnsCodec::readRecordData(in, header, rdLength);
    if (r) {
        r->name = std::move(owner);
        in.moveName(&owner, &r->name);
    }
    return r;
}

bool readSection(DnsReader &in, int count, QVector<DnsRecord *> &into, DnsRecord &header,
                 const char *section, QString *where)
{
    if (count == 0)
        return true;
    into.reserve(count);
    for (int i = 0; i < count; ++i) {
        DnsRecord *r = readRecordWith(in, header);
        if (!r) {
            *where = QStringLiteral("%1 record %2").arg(QLatin1String(section)).arg(i + 1);
            return false;
        }
        into.append(r);
    }
    return true;
}

} // namespace

quint16 DnsCodec::randomQueryId()
{
    // Drawn from the operating system's generator in batches: one call of
    // the kernel for many queries instead of one each. Every thread keeps
    // its own batch, so the worker and the GUI thread never share one.
    // Linux gets the bytes from getrandom() itself: Qt's system generator
    // prefers the processor's RDRAND, which costs about a microsecond per
    // word on some machines.
    static constexpr int batch = 128;
    thread_local quint16 ids[batch];
    thread_local int left = 0;
    if (left == 0) {
#ifdef Q_OS_LINUX
        std::size_t filled = 0;
        while (filled < sizeof ids) {
            const ssize_t got = getrandom(reinterpret_cast<char *>(ids) + filled, sizeof ids - filled, 0);
            if (got <= 0)
                break;
            filled += std::size_t(got);
        }
        if (filled < sizeof ids)
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(ids), batch / 2);
#else
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(ids), batch / 2);
#endif
        left = batch;
    }
    return ids[--left];
}

bool DnsCodec::nameFits(const QString &name)
{
    // Measured as buildQuery() writes it: every piece between dots a label.
    int octets = 1;  // the terminating zero
    int label = 0;
    for (const QChar c : name) {
        if (c != QLatin1Char('.')) {
            if (++label > maxLabelOctets)
                return false;
            continue;
        }
        octets += 1 + label;
        label = 0;
        if (octets > maxNameOctets)
            return false;
    }
    octets += 1 + label;
    return octets <= maxNameOctets;
}

int DnsCodec::writeQuery(char *out, int capacity, const DnsQuestion &question, bool recursionDesired,
                         bool *plainName)
{
    const QChar *name = question.name.constData();
    const int size = int(question.name.size());
    // Every piece between dots is a label: the name's characters plus one
    // length octet per piece and the zero at the end.
    const int needed = headerSize + size + 2 + 4 + (question.dnssecOk ? optRecordSize : 0);
    if (needed > capacity)
        return needed;
    char *p = out;
    qToBigEndian(randomQueryId(), p);
    qToBigEndian(quint16(recursionDesired ? flagRecursionDesired : 0), p + 2);
    qToBigEndian(quint16(1), p + 4);  // QDCOUNT
    std::memset(p + 6, 0, 6);         // ANCOUNT, NSCOUNT, ARCOUNT
    if (question.dnssecOk)
        qToBigEndian(quint16(1), p + 10);  // ARCOUNT: the OPT record
    p += headerSize;
    // Every piece between dots is a label, empty ones included, so a
    // trailing dot writes an empty label; the empty name is the root. Callers that send
    // the query check nameFits() first. A plain name (labels of 1 to 63
    // octets, each character one byte other than zero) reads back as it
    // was written.
    bool plain = size > 0;
    // The root itself ("") is the single zero octet (RFC 1035 3.1).
    char *length = size > 0 ? p++ : nullptr;
    int label = 0;
    for (int i = 0; i < size; ++i) {
        const char16_t c = name[i].unicode();
        if (c == u'.') {
            plain = plain && label > 0 && label <= maxLabelOctets;
            *length = char(label & 0xFF);
            length = p++;
            label = 0;
            continue;
        }
        plain = plain && c != 0 && c <= 0xFF;
        *p++ = c <= 0xFF ? char(c) : '?';  // outside Latin-1 becomes '?'
        ++label;
    }
    plain = plain && label > 0 && label <= maxLabelOctets && size + 2 <= maxNameOctets;
    if (length)
        *length = char(label & 0xFF);
    *p++ = '\0';
    qToBigEndian(quint16(question.type & 0xFFFF), p);
    qToBigEndian(quint16(question.dnsClass & 0xFFFF), p + 2);
    p += 4;
    if (question.dnssecOk) {
        *p++ = '\0';  // the root
        qToBigEndian(quint16(DnsCode::typeOpt), p);
        qToBigEndian(ednsUdpPayload, p + 2);
        p[4] = 0;  // extended RCODE
        p[5] = 0;  // version 0
        qToBigEndian(ednsFlagDnssecOk, p + 6);
        qToBigEndian(quint16(0), p + 8);  // no options
        p += 10;
    }
    if (plainName)
        *plainName = plain;
    return int(p - out);
}

void DnsCodec::buildQuery(QByteArray &out, DnsQuestion question, bool recursionDesired)
{
    buildQuery(out, static_cast<const DnsQuestion &>(question), recursionDesired, nullptr);
}

void DnsCodec::buildQuery(QByteArray &out, const DnsQuestion &question, bool recursionDesired, bool *plainName)
{
    const int needed = headerSize + int(question.name.size()) + 2 + 4 + (question.dnssecOk ? optRecordSize : 0);
    out.resize(needed);
    const int written = writeQuery(out.data(), needed, question, recursionDesired, plainName);
    out.truncate(written);
}

DnsResponse *DnsCodec::parseResponse(const QByteArray &datagram)
{
    DnsResponse *response = decodeDatagram(datagram);
    // NOERROR and NXDOMAIN are answers (a free domain is one); every other
    // code is a server's refusal or failure and counts as no answer here.
    if (response && response->rcode != DnsCode::rcodeNoError && response->rcode != DnsCode::rcodeNameError) {
        delete response;
        return nullptr;
    }
    return response;
}

DnsResponse *DnsCodec::decodeDatagram(const QByteArray &datagram, QString *failure)
{
    DnsReader in(datagram);
    const DnsHeader header = readHeader(in);
    if (in.failed()) {
        if (failure)
            *failure = QStringLiteral("reply of %1 bytes is shorter than the 12-byte header")
                           .arg(datagram.size());
        return nullptr;
    }
    // Refuse counts the datagram cannot hold before allocating for them.
    const qint64 records = qint64(header.anCount) + header.nsCount + header.arCount;
    const qint64 needed = qint64(header.qdCount) * minQuestionSize + records * minRecordSize;
    if (needed > in.remaining()) {
        if (failure)
            *failure = QStringLiteral("section counts %1/%2/%3/%4 need at least %5 bytes, the reply has %6 after its header")
                           .arg(header.qdCount).arg(header.anCount).arg(header.nsCount)
                           .arg(header.arCount).arg(needed).arg(in.remaining());
        return nullptr;
    }

    std::unique_ptr<DnsResponse> response(new DnsResponse);
    response->id = header.id;
    response->rcode = header.flags & rcodeMask;
    response->authoritative = (header.flags & flagAuthoritative) != 0;
    response->truncated = (header.flags & flagTruncated) != 0;
    response->recursionAvailable = (header.flags & flagRecursionAvailable) != 0;
    response->flags = header.flags;

    // Every name read from here on goes into the response (or the read
    // fails), so later names may share the text of earlier ones.
    in.shareNames();
    QString where;
    if (header.qdCount > 0)
        response->questions.reserve(header.qdCount);
    for (int i = 0; i < header.qdCount; ++i) {
        // Read in place: the question's name is where later names find it.
        auto *q = new DnsQuestion;
        response->questions.append(q);
        readName(in, q->name);
        q->type = in.u16();
        q->dnsClass = in.u16();
        if (in.failed()) {
            where = QStringLiteral("question %1").arg(i + 1);
            break;
        }
    }
    if (!in.failed()) {
        DnsRecord fields;
        readSection(in, header.anCount, response->answers, fields, "answer", &where)
            && readSection(in, header.nsCount, response->authority, fields, "authority", &where)
            && readSection(in, header.arCount, response->additional, fields, "additional", &where);
    }
    if (in.failed()) {
        if (failure)
            *failure = in.failureText() + QStringLiteral(", in ") + where;
        return nullptr;  // never a half-filled response
    }
    // Bytes after the last record are ignored.
    return response.release();
}

DnsHeader DnsCodec::readHeader(DnsReader &in)
{
    DnsHeader h;
    if (in.remaining() < headerSize) {
        in.fail("reply shorter than the header");
        return h;
    }
    const char *p = in.take(headerSize);
    if (!p)
        return h;
    h.id = qFromBigEndian<quint16>(p);
    h.flags = qFromBigEndian<quint16>(p + 2);
    h.qdCount = qFromBigEndian<quint16>(p + 4);
    h.anCount = qFromBigEndian<quint16>(p + 6);
    h.nsCount = qFromBigEndian<quint16>(p + 8);
    h.arCount = qFromBigEndian<quint16>(p + 10);
    return h;
}

DnsQuestion DnsCodec::readQuestion(DnsReader &in)
{
    DnsQuestion q;
    q.name = readName(in);
    q.type = in.u16();
    q.dnsClass = in.u16();
    return q;
}

DnsRecord *DnsCodec::readRecord(DnsReader &in)
{
    DnsRecord header;
    return readRecordWith(in, header);
}

DnsRecord *DnsCodec::readRecordData(DnsReader &in, const DnsRecord &header, quint16 rdLength)
{
    if (const DnsTypeInfo *info = dnsTypeInfo(header.type))
        return info->read(in, header, rdLength);
    // A type without a class: its data bytes as they stand.
    const char *p = in.take(rdLength);
    if (!p)
        return nullptr;
    auto *r = new DnsRecord;
    r->name = header.name;
    r->type = header.type;
    r->dnsClass = header.dnsClass;
    r->ttl = header.ttl;
    r->rawData = QByteArray(p, rdLength);
    return r;
}
