#ifndef DNSREPLYBUILDER_H
#define DNSREPLYBUILDER_H

#include <QByteArray>
#include <QString>
#include <QVector>

// Crafts reply datagrams for scripted DNS servers in tests: by default the
// reply echoes the query's id and question (RFC 1035 4.1), names are written
// uncompressed, and every field can be set wrong on purpose.
class DnsReplyBuilder
{
public:
    enum class Section { Answer, Authority, Additional };

    explicit DnsReplyBuilder(const QByteArray &query);

    DnsReplyBuilder &setId(quint16 id);
    DnsReplyBuilder &setRcode(int rcode);
    DnsReplyBuilder &setAuthoritative(bool on);
    DnsReplyBuilder &setTruncated(bool on);
    DnsReplyBuilder &setRecursionAvailable(bool on);
    // Replaces the echoed question.
    DnsReplyBuilder &setQuestion(const QString &name, quint16 type, quint16 dnsClass = 1);
    DnsReplyBuilder &dropQuestion();

    // dnsClass 3 (CH) for records a resolver must not take as IN data.
    DnsReplyBuilder &addA(Section section, const QString &owner, const QString &address, quint16 dnsClass = 1);
    DnsReplyBuilder &addCname(Section section, const QString &owner, const QString &target);
    DnsReplyBuilder &addNs(Section section, const QString &owner, const QString &target);
    DnsReplyBuilder &addSoa(Section section, const QString &owner);
    DnsReplyBuilder &addRecord(Section section, const QString &owner, quint16 type, const QByteArray &rdata,
                               quint16 dnsClass = 1);

    QByteArray build() const;

    // Fields of a query datagram (uncompressed question, as clients send).
    static quint16 queryId(const QByteArray &query);
    static QString queryName(const QByteArray &query);
    static quint16 queryType(const QByteArray &query);
    static bool recursionDesired(const QByteArray &query);
    // A name in wire form (length-prefixed labels, closing zero byte); the
    // text may escape octets as dig writes them ("evil\\.test" is one label).
    static QByteArray wireName(const QString &name);

private:
    quint16 id = 0;
    quint16 flags = 0x8000;  // QR: this is a response
    QByteArray question;     // wire bytes of the question entry, or empty
    QVector<QByteArray> sections[3];
};

#endif
