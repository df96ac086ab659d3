#ifndef DNSRESPONSE_H
#define DNSRESPONSE_H

#include <QSet>
#include <QString>
#include <QVector>

struct DnsQuestion;
class DnsRecord;

// A decoded reply. It owns every question and record its vectors point to.
class DnsResponse
{
public:
    DnsResponse() = default;
    ~DnsResponse();
    DnsResponse(const DnsResponse &) = delete;
    DnsResponse &operator=(const DnsResponse &) = delete;

    // "ANSWER: " + identityKey() of each answer record; compares two servers'
    // answers regardless of order, TTL and repeats.
    QSet<QString> answerKeys() const;
    // One recordLine() per answer, then ";; SERVER: name#53(address)".
    QString answerText() const;

    bool authoritative = false;
    QString serverAddress;
    QString serverName;
    QVector<DnsQuestion *> questions;
    QVector<DnsRecord *> answers;
    QVector<DnsRecord *> authority;
    QVector<DnsRecord *> additional;

    quint16 id = 0;     // the header id, checked against the query's
    quint16 rcode = 0;  // the header's RCODE (RFC 1035 4.1.1)
    bool truncated = false;           // TC: the server cut the reply to fit
    bool recursionAvailable = false;  // RA: the server answers from a cache
    // The header's second word as received (RFC 1035 4.1.1: QR, OPCODE, AA,
    // TC, RD, RA, Z, RCODE), for callers that show the reply's flags.
    quint16 flags = 0;
};

#endif
