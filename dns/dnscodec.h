#ifndef DNSCODEC_H
#define DNSCODEC_H

#include <QByteArray>
#include <QString>

#include "dnsquestion.h"

class DnsReader;
class DnsRecord;
class DnsResponse;

// The six 16-bit words that begin every DNS message (RFC 1035 4.1.1).
struct DnsHeader
{
    quint16 id = 0;
    quint16 flags = 0;
    quint16 qdCount = 0;
    quint16 anCount = 0;
    quint16 nsCount = 0;
    quint16 arCount = 0;
};

// The DNS message format (RFC 1035 4.1): one-question queries out, whole
// replies in. Keeps no state; Dns offers the same operations under the
// names its callers know.
//
// EDNS(0) (RFC 6891): a query built with Edns::On ends with an OPT record
// as resolvers send it (UDP payload ednsUdpPayload, version 0, DO from the
// question's dnssecOk, no options); a reply's OPT record is read into
// DnsResponse::edns (payload, version, DO, Extended DNS Errors of RFC 8914)
// and its extended RCODE into DnsResponse::rcode; the record stays among
// the additional ones as raw data (the scrubber of a walk leaves it alone).
class DnsCodec
{
public:
    // The UDP payload resolvers offer since the DNS flag day of 2020: a
    // reply of this size passes every link without fragments; a larger one
    // comes with TC and is asked for again over TCP.
    static constexpr quint16 ednsUdpPayload = 1232;
    enum class Edns { Off, On };

    // A name longer than this in wire form cannot be asked (RFC 1035 2.3.4).
    static constexpr int maxNameOctets = 255;
    // Nor one with a longer label (RFC 1035 2.3.4).
    static constexpr int maxLabelOctets = 63;

    // Writes a one-question query with a fresh random id.
    static void buildQuery(QByteArray &out, DnsQuestion question, bool recursionDesired);
    // The same; *plainName (when given) tells whether the name reads back
    // from the wire exactly as it stands (escaped as the decoder escapes),
    // so that the sender need not decode its own query to know what it asked.
    static void buildQuery(QByteArray &out, const DnsQuestion &question, bool recursionDesired, bool *plainName);
    // The same with EDNS(0) when edns is On (see above); Off writes what the
    // overloads above write.
    static void buildQuery(QByteArray &out, const DnsQuestion &question, bool recursionDesired, Edns edns,
                           bool *plainName);
    // The same into a buffer of capacity bytes; the query's size, or the
    // size it needs (greater than capacity) when it does not fit.
    static int writeQuery(char *out, int capacity, const DnsQuestion &question, bool recursionDesired,
                          bool *plainName = nullptr);
    // Whether the name fits the wire limits above, as buildQuery() writes it
    // (its escapes, "\." and "\DDD", one octet each).
    static bool nameFits(const QString &name);
    // A query id that an off-path sender cannot guess (RFC 5452 4.3).
    static quint16 randomQueryId();

    // A response for a well-formed reply with RCODE 0 or 3, otherwise null.
    static DnsResponse *parseResponse(const QByteArray &datagram);
    // A response for any well-formed reply whatever its RCODE; null for a
    // malformed datagram, with a one-line English reason in *failure when given.
    static DnsResponse *decodeDatagram(const QByteArray &datagram, QString *failure = nullptr);

    // The readers below stop at the first malformed field and leave the
    // reason in the reader; their results are meaningless once in.failed().
    static DnsHeader readHeader(DnsReader &in);
    static DnsQuestion readQuestion(DnsReader &in);
    // A new record owned by the caller, or null when the reader failed.
    static DnsRecord *readRecord(DnsReader &in);
    // Type dispatch: the record to keep for the header fields read, or null.
    static DnsRecord *readRecordData(DnsReader &in, const DnsRecord &header, quint16 rdLength);
    // A possibly compressed name at the cursor, as text (DnsNames: labels
    // joined by dots, special octets escaped).
    static QString readName(DnsReader &in);
    // The name at a given offset of the datagram; the cursor is left where it was.
    static QString readNameAt(DnsReader &in, int offset);
};

#endif
