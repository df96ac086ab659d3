#ifndef DNS_H
#define DNS_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "dnsquestion.h"

class DnsRecord;
class DnsResponse;
class DnsReader;
class QUdpSocket;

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

// The system's own DNS resolver: one question at a time, either directly at
// one server or walking the delegation from the root servers. Every call
// blocks the calling thread; waits are bounded.
class Dns : public QObject
{
    Q_OBJECT

public:
    explicit Dns(QObject *parent = nullptr);
    ~Dns() override;

    void setServer(const QString &server);
    // A new response owned by the caller, or null.
    DnsResponse *resolve(DnsQuestion question, bool recursionDesired);

    // Address of the machine's configured DNS server, or a null string.
    static QString systemDnsServer();

    // The root name server table; the build-time setting unless a test replaced it.
    static QStringList rootServers();
    static void setRootServers(const QStringList &servers);

    // ---- message codec (uses no object state) ----
    // Writes a one-question query; the id comes from the process-wide counter.
    static void buildQuery(QByteArray &out, DnsQuestion question, bool recursionDesired);
    // A response for a well-formed reply with RCODE 0 or 3, otherwise null.
    static DnsResponse *parseResponse(const QByteArray &datagram);
    // A response for any well-formed reply whatever its RCODE; null for a
    // malformed datagram, with the reason in *failure when given.
    static DnsResponse *decodeDatagram(const QByteArray &datagram, QString *failure = nullptr);

    static DnsHeader readHeader(DnsReader &in);
    static DnsQuestion readQuestion(DnsReader &in);
    static DnsRecord *readRecord(DnsReader &in);
    static DnsRecord *readRecordData(DnsReader &in, const DnsRecord &header, quint16 rdLength);
    static QString readName(DnsReader &in);
    static QString readNameAt(DnsReader &in, int offset);
    // ---- end of message codec ----

    bool recursive = false;
    bool delegated = false;

signals:
    void log(QString str);
    void error(QString str);

private slots:
    DnsResponse *readyRead();

private:
    QString nextServerAddress(const DnsResponse *referral);

    QUdpSocket *socket = nullptr;
    QString server;
};

#endif
