#ifndef DNS_H
#define DNS_H

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "dnscodec.h"
#include "dnsdelegation.h"
#include "dnsexchange.h"
#include "dnsquestion.h"
#include "dnswalk.h"
#include "stoptoken.h"

class DnsRecord;
class DnsResponse;
class DnsReader;
class DnsRunCache;
class ExchangeRecorder;
class DnsServerNames;
class QUdpSocket;

// What one question asked directly at one server came back with.
struct DnsReply
{
    std::unique_ptr<DnsResponse> response;  // null: no usable reply
    DnsExchange::Failure failure = DnsExchange::Failure::None;
};

// The system's own DNS resolver: one question at a time, either asked
// directly at one server (ask()) or walked down the delegation from the
// root servers (walk()). Every call blocks the calling thread; every wait
// is bounded and ends early once the stop token is set.
class Dns : public QObject
{
    Q_OBJECT

public:
    // The wait for a direct exchange's connection and for its reply.
    static constexpr int directWaitMs = 5000;

    explicit Dns(QObject *parent = nullptr);
    ~Dns() override;

    // Asks server (an address; empty: the machine's configured one) with
    // recursion desired or not. Only NOERROR and NXDOMAIN replies are
    // answers, unless returnErrorReplies is set.
    DnsReply ask(const QString &server, const DnsQuestion &question, bool recursionDesired);
    // Walks from the root servers (or the deepest delegation the run cache
    // knows above the name). With a run cache and its pool, the same name's
    // questions of aheadTypes go to the first server of the name's own zone
    // beside this walk's question there, and a later walk() of the run for
    // one of them takes that answer instead of asking again (when that
    // server did not answer as the zone's own, it walks as before).
    DnsWalk::Outcome walk(const DnsQuestion &question, const QVector<quint16> &aheadTypes = {});

    // Every wait of this client ends once stop is set.
    void setStopToken(const StopToken &stop);
    // Where this client's exchanges (direct and walked) are recorded, for
    // the report bundle; none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to);

    void setServer(const QString &server);
    // Shares what this client learns with the other clients of one run
    // (DnsRunCache): walks then start at the deepest delegation known above
    // their name, and each server address is looked up by name once. Without
    // one every walk starts at the root, and server names are kept for the
    // life of this object.
    void setRunCache(std::shared_ptr<DnsRunCache> cache);
    // The window's and the dialog's way in: ask() at the server set, or
    // walk() when `recursive` is set, whose delegation it keeps in the
    // fields below. A new response owned by the caller, or null.
    DnsResponse *resolve(DnsQuestion question, bool recursionDesired);

    // Address of the machine's configured DNS server, or a null string.
    static QString systemDnsServer();
    // The first IPv4 "nameserver" of a resolv.conf file, or a null string.
    static QString systemDnsServerFrom(const QString &resolvConfPath);

    // The root name server table; the build-time setting unless a test replaced it.
    static QStringList rootServers();
    static void setRootServers(const QStringList &servers);

    // The message codec (DnsCodec) under the names its callers know.
    static void buildQuery(QByteArray &out, DnsQuestion question, bool recursionDesired)
    {
        DnsCodec::buildQuery(out, question, recursionDesired, nullptr);
    }
    static DnsResponse *parseResponse(const QByteArray &datagram) { return DnsCodec::parseResponse(datagram); }
    static DnsResponse *decodeDatagram(const QByteArray &datagram, QString *failure = nullptr)
    {
        return DnsCodec::decodeDatagram(datagram, failure);
    }
    static DnsHeader readHeader(DnsReader &in) { return DnsCodec::readHeader(in); }
    static DnsQuestion readQuestion(DnsReader &in) { return DnsCodec::readQuestion(in); }
    static DnsRecord *readRecord(DnsReader &in) { return DnsCodec::readRecord(in); }
    static DnsRecord *readRecordData(DnsReader &in, const DnsRecord &header, quint16 rdLength)
    {
        return DnsCodec::readRecordData(in, header, rdLength);
    }
    static QString readName(DnsReader &in) { return DnsCodec::readName(in); }
    static QString readNameAt(DnsReader &in, int offset) { return DnsCodec::readNameAt(in, offset); }

    bool recursive = false;
    bool delegated = false;
    // Set by a caller that shows replies as they came (the DNS records
    // dialog): a direct query's reply with an error RCODE (SERVFAIL, REFUSED,
    // ...) is returned instead of null.
    bool returnErrorReplies = false;
    // The referral into the zone that gave the last walk's response (null
    // before a walk, or when the root's servers answered).
    DnsDelegation delegation;
    // Every server the last walk of resolve() asked, in order, answered or not.
    QVector<DnsWalk::Hop> walkPath;

    // The code error() gives when a direct question's server did not answer
    // in time or refused the connection.
    static constexpr char timeoutError[] = "dns-timeout";

signals:
    void log(QString str);
    // A failure the user is told of, as a code of the text catalogue
    // (Advice::text) and the values of its %1, %2, ...: this library holds
    // no user's text.
    void error(QString code, QStringList args);

private:
    // A walk of question made ahead at zone's server address, on the run's pool.
    void walkAhead(const DnsQuestion &question, const QString &zone, const QString &address, int waitMs);
    // The outcome of a walk of question made ahead, when one was and it answered.
    std::optional<DnsWalk::Outcome> takeAhead(const DnsQuestion &question);
    // False (and logged) for a name no server could be asked.
    bool nameFits(const QString &name);
    // Whether a server is still asked with EDNS: not once it has shown it
    // does not speak it, to this client or to any of the run's (DnsRunCache).
    bool speaksEdns(const QString &address) const;
    void markNoEdns(const QString &address);
    // True when a query with EDNS came back as from a server that does not
    // speak it, so that it is asked once more without.
    static bool ednsRefused(const DnsExchange::Result &result, bool recursionDesired);

    QUdpSocket *socket = nullptr;
    QString server;
    // Host names of the servers asked, for log lines and responses.
    std::unique_ptr<DnsServerNames> names;
    std::shared_ptr<DnsRunCache> runCache;
    std::shared_ptr<ExchangeRecorder> recorder;
    StopToken stop;
    // Servers that do not speak EDNS, for a client without a run cache (the
    // dialog): for as long as it lives.
    QSet<QString> withoutEdns;
};

#endif
