// DNS message encoding and decoding (RFC 1035 4.1; SRV per RFC 2782).
// One question per query, no compression when writing, EDNS(0) on request
// (RFC 6891, Extended DNS Errors RFC 8914); names in
// their text form (dnsnames.h: labels kept, special octets escaped); the
// record data readers are in the type table (dnstypes.cpp).

#include "dnscodec.h"
#include "dnstypes.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsreader.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/random.h>
#endif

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

// A 255-octet name has at most 127 labels; a compressor never needs more
// jumps than that, so more is a maze built to burn time, not compression.
constexpr int maxPointerJumps = 127;

// The OPT record (RFC 6891 6.1.2, 6.1.3): owner the root, CLASS the UDP
// payload, TTL the extended RCODE, the version and the DO bit.
constexpr int optRecordSize = 11;
constexpr quint32 flagDnssecOk = 0x8000;
// The option code of an Extended DNS Error (RFC 8914 2).
constexpr quint16 optionExtendedError = 15;

void appendOpt(QByteArray &query, bool dnssecOk)
{
    char opt[optRecordSize];
    opt[0] = '\0';  // the root name
    qToBigEndian(quint16(DnsCode::typeOpt), opt + 1);
    qToBigEndian(DnsCodec::ednsUdpPayload, opt + 3);
    qToBigEndian(quint32(dnssecOk ? flagDnssecOk : 0), opt + 5);  // extended RCODE 0, version 0
    qToBigEndian(quint16(0), opt + 9);                            // no options
    query.append(opt, optRecordSize);
    qToBigEndian(quint16(1), query.data() + 10);                  // ARCOUNT
}

// Reads the first OPT record of the additional records into response.edns
// (a second one, which RFC 6891 6.1.1 forbids, is not read); the extended
// RCODE goes above the header's four bits. The record itself stays where
// it came, as raw data, for callers that show a reply as it came.
void readOpt(DnsResponse &response)
{
    for (const DnsRecord *opt : std::as_const(response.additional)) {
        if (opt->type != DnsCode::typeOpt || !opt->name.isEmpty())
            continue;
        if (response.edns.present)
            break;
        response.edns.present = true;
        response.edns.udpPayload = quint16(opt->dnsClass);
        response.edns.version = quint8((opt->ttl >> 16) & 0xFF);
        response.edns.dnssecOk = (opt->ttl & flagDnssecOk) != 0;
        response.rcode = quint16(((opt->ttl >> 24) & 0xFF) << 4) | response.rcode;
        // Options: code, length, data (RFC 6891 6.1.2); a cut one ends the list.
        const QByteArray &data = opt->rawData;
        for (int at = 0; at + 4 <= data.size();) {
            const quint16 code = qFromBigEndian<quint16>(data.constData() + at);
            const int length = qFromBigEndian<quint16>(data.constData() + at + 2);
            at += 4;
            if (at + length > data.size())
                break;
            if (code == optionExtendedError && length >= 2) {
                DnsResponse::Edns::ExtendedError error;
                error.infoCode = qFromBigEndian<quint16>(data.constData() + at);
                error.extraText = QString::fromUtf8(data.constData() + at + 2, length - 2);
                response.edns.extendedErrors.append(error);
            }
            at += length;
        }
    }
}

bool readSection(DnsReader &in, int count, QVector<DnsRecord *> &into, const char *section, QString *where)
{
    into.reserve(count);
    for (int i = 0; i < count; ++i) {
        DnsRecord *r = DnsCodec::readRecord(in);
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
    // the kernel for many queries instead of one each, shared by every
    // thread under a lock (held to take one id, and once a batch to refill).
    // Linux gets the bytes from getrandom() itself: Qt's system generator
    // prefers the processor's RDRAND, which costs about a microsecond per
    // word on some machines.
    static constexpr int batch = 128;
    static std::mutex lock;
    static quint16 ids[batch];
    static int left = 0;
    const std::lock_guard<std::mutex> hold(lock);
    if (left == 0) {
        std::size_t filled = 0;
#ifdef Q_OS_LINUX
        while (filled < sizeof ids) {
            const ssize_t got = getrandom(reinterpret_cast<char *>(ids) + filled, sizeof ids - filled, 0);
            if (got <= 0)
                break;
            filled += std::size_t(got);
        }
#endif
        if (filled < sizeof ids)
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(ids), batch / 2);
        left = batch;
    }
    return ids[--left];
}

bool DnsCodec::nameFits(const QString &name)
{
    // Measured as buildQuery() writes it: every piece between unescaped
    // dots a label.
    const QChar *text = name.constData();
    const int size = int(name.size());
    int octets = 1;  // the terminating zero
    int label = 0;
    for (int i = 0; i < size;) {
        if (!DnsNames::nextOctet(text, size, i).boundary) {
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
    // Every piece between dots is a label: at most the name's characters
    // (an escape is one octet for several) plus one length octet per piece
    // and the zero at the end.
    const int needed = headerSize + size + 2 + 4;
    if (needed > capacity)
        return needed;
    char *p = out;
    qToBigEndian(randomQueryId(), p);
    qToBigEndian(quint16(recursionDesired ? flagRecursionDesired : 0), p + 2);
    qToBigEndian(quint16(1), p + 4);  // QDCOUNT
    std::memset(p + 6, 0, 6);         // ANCOUNT, NSCOUNT, ARCOUNT
    p += headerSize;
    // Every piece between unescaped dots is a label, empty ones included,
    // so a trailing dot or the root name writes an empty label. Callers
    // that send the query check nameFits() first. A plain name (labels of
    // 1 to 63 octets, each octet spelled as the decoder spells it) reads
    // back as it was written.
    bool plain = size > 0;
    // The root itself ("") is the single zero octet (RFC 1035 3.1).
    char *length = size > 0 ? p++ : nullptr;
    int label = 0;
    int octets = 1;
    for (int i = 0; i < size;) {
        const int from = i;
        const DnsNames::Octet o = DnsNames::nextOctet(name, size, i);
        if (o.boundary) {
            plain = plain && label > 0 && label <= maxLabelOctets;
            *length = char(label & 0xFF);
            length = p++;
            octets += 1 + label;
            label = 0;
            continue;
        }
        if (plain) {
            const int n = DnsNames::escapedChars(o.value);
            plain = n == i - from && (n > 1 || name[from].unicode() == o.value);
        }
        *p++ = char(o.value);
        ++label;
    }
    octets += 1 + label;
    plain = plain && label > 0 && label <= maxLabelOctets && octets <= maxNameOctets;
    if (length)
        *length = char(label & 0xFF);
    *p++ = '\0';
    qToBigEndian(quint16(question.type & 0xFFFF), p);
    qToBigEndian(quint16(question.dnsClass & 0xFFFF), p + 2);
    p += 4;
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
    // A question that asks for signatures needs the OPT record that carries
    // DO (RFC 3225 3); any other goes without EDNS here.
    buildQuery(out, question, recursionDesired, question.dnssecOk ? Edns::On : Edns::Off, plainName);
}

void DnsCodec::buildQuery(QByteArray &out, const DnsQuestion &question, bool recursionDesired, Edns edns,
                          bool *plainName)
{
    const int needed = headerSize + int(question.name.size()) + 2 + 4;
    out.resize(needed);
    const int written = writeQuery(out.data(), needed, question, recursionDesired, plainName);
    out.truncate(written);
    if (edns == Edns::On)
        appendOpt(out, question.dnssecOk);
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

    QString where;
    response->questions.reserve(header.qdCount);
    for (int i = 0; i < header.qdCount; ++i) {
        response->questions.append(new DnsQuestion(readQuestion(in)));
        if (in.failed()) {
            where = QStringLiteral("question %1").arg(i + 1);
            break;
        }
    }
    if (!in.failed()) {
        readSection(in, header.anCount, response->answers, "answer", &where)
            && readSection(in, header.nsCount, response->authority, "authority", &where)
            && readSection(in, header.arCount, response->additional, "additional", &where);
    }
    if (in.failed()) {
        if (failure)
            *failure = in.failureText() + QStringLiteral(", in ") + where;
        return nullptr;  // never a half-filled response
    }
    readOpt(*response);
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
    h.id = in.u16();
    h.flags = in.u16();
    h.qdCount = in.u16();
    h.anCount = in.u16();
    h.nsCount = in.u16();
    h.arCount = in.u16();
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
    // NAME, TYPE, CLASS, TTL, RDLENGTH (RFC 1035 4.1.3), then the data by
    // type. The owner is moved into the record once that exists.
    QString owner = readName(in);
    DnsRecord header;
    header.type = in.u16();
    header.dnsClass = in.u16();
    header.ttl = in.u32();
    const quint16 rdLength = in.u16();
    if (in.failed())
        return nullptr;
    DnsRecord *r = readRecordData(in, header, rdLength);
    if (r)
        r->name = std::move(owner);
    return r;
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

// Names with message compression (RFC 1035 4.1.4), each limit on the way.
QString DnsCodec::readName(DnsReader &in)
{
    const int start = in.pos();
    // The commonest name of a reply, one that is only a pointer to a name
    // (or the rest of a name) read before: the walk below would come to the
    // same text after the same checks (the pointer backwards, one jump
    // more, no octets more).
    if (in.remaining() >= 2) {
        const quint8 first = in.u8();
        const int target = (first & 0x3F) << 8 | in.u8();
        const DnsReader::KnownName *known = (first & 0xC0) == 0xC0 && target < start ? in.knownName(target) : nullptr;
        if (known && known->jumps < maxPointerJumps)
            return in.knownText(*known);
        in.seek(start);
    }
    // The text of the longest name fits: 255 octets on the wire (RFC 1035
    // 2.3.4, length octets and the terminating zero included), each escaped
    // at most as "\DDD", and fewer dots than labels; a label takes two
    // octets at least.
    char text[DnsNames::maxEscapedChars(maxNameOctets)];
    DnsReader::LabelStart labels[maxNameOctets / 2];
    int labelCount = 0;
    int length = 0;
    int octets = 1;        // the terminating zero
    int jumps = 0;
    int runStart = start;  // where the current run of labels began
    int resumeAt = -1;     // just after the first pointer
    for (;;) {
        const int at = in.pos();
        const quint8 l = in.u8();
        if (in.failed())
            return QString();
        if (l == 0)
            break;
        if ((l & 0xC0) == 0xC0) {  // compression pointer (RFC 1035 4.1.4)
            const int target = (l & 0x3F) << 8 | in.u8();
            if (in.failed())
                return QString();
            // Only strictly backwards, before the run that holds the pointer:
            // then every jump lowers the position and every chain ends.
            if (target >= runStart) {
                in.fail("compression pointer does not point backwards", at);
                return QString();
            }
            if (++jumps > maxPointerJumps) {
                in.fail("too many compression pointers in one name", at);
                return QString();
            }
            if (resumeAt < 0)
                resumeAt = in.pos();
            in.seek(target);
            runStart = target;
            continue;
        }
        if (l & 0xC0) {
            // Label types 01 and 10 (RFC 6891 6.2, RFC 2673) have no length we
            // could skip by; the rest of the message cannot be read.
            in.fail("reserved label type", at);
            return QString();
        }
        octets += 1 + l;
        if (octets > maxNameOctets) {
            in.fail("name longer than 255 octets", at);
            return QString();
        }
        const char *label = in.take(l);
        if (!label)
            return QString();
        if (length > 0)
            text[length++] = '.';
        labels[labelCount++] = {at, length, jumps};
        length += DnsNames::escapeLabel(label, l, text + length);
    }
    if (resumeAt >= 0)
        in.seek(resumeAt);
    in.addName(text, length, labels, labelCount, jumps);
    return QString::fromLatin1(text, length);
}

QString DnsCodec::readNameAt(DnsReader &in, int offset)
{
    const int back = in.pos();
    in.seek(offset);
    QString name = readName(in);
    in.seek(back);
    return name;
}
