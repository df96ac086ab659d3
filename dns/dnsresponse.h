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

    // The reply's OPT pseudo-record (RFC 6891 6.1) as the codec read it: it
    // describes the message, it is no data of any zone (the record itself
    // stays in additional, raw).
    struct Edns
    {
        // One Extended DNS Error option (RFC 8914 2): why the server failed.
        struct ExtendedError
        {
            quint16 infoCode = 0;
            QString extraText;  // UTF-8 as sent; SafeText before it is shown
        };
        bool present = false;
        quint16 udpPayload = 0;  // the largest UDP reply the server accepts
        quint8 version = 0;
        bool dnssecOk = false;   // DO (RFC 3225)
        QVector<ExtendedError> extendedErrors;
    };

    quint16 id = 0;     // the header id, checked against the query's
    // The RCODE: the header's four bits (RFC 1035 4.1.1), with the OPT
    // record's upper eight bits above them when the reply has one
    // (RFC 6891 6.1.3: BADVERS is 16).
    quint16 rcode = 0;
    Edns edns;
    bool truncated = false;           // TC: the server cut the reply to fit
    bool recursionAvailable = false;  // RA: the server answers from a cache
    // The header's second word as received (RFC 1035 4.1.1: QR, OPCODE, AA,
    // TC, RD, RA, Z, RCODE), for callers that show the reply's flags.
    quint16 flags = 0;
};

#endif
