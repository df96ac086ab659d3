#ifndef DNSEXCHANGE_H
#define DNSEXCHANGE_H

#include <QString>

#include <functional>
#include <memory>

#include "dnsquestion.h"
#include "exchangerecorder.h"
#include "stoptoken.h"

class DnsResponse;
class QUdpSocket;

// One query to one name server and its checked reply (after miekg/dns's
// Client.Exchange): over UDP, and once more over TCP when the reply comes
// back truncated (RFC 7766 5), or over TCP alone when asked to. Every query
// carries EDNS(0) as resolvers send it (DnsCodec::Edns) unless the caller
// turns it off for a server that does not speak it. A reply counts only when it carries the
// query's id and question and arrives on the connected socket (RFC 5452 9.1).
// Its waits wake on the sockets' signals and end on the stop token within
// a few milliseconds.
class DnsExchange
{
public:
    enum class Failure { None, ConnectTimeout, DataTimeout, Refused, Malformed, Interrupted };
    struct Result
    {
        std::unique_ptr<DnsResponse> reply;  // set when failure is None
        Failure failure = Failure::None;
    };
    using LogSink = std::function<void(const QString &line)>;

    // The socket is the caller's, lives in the calling thread and is reused
    // for every exchange; a null log sink makes the exchange silent. Without
    // a stop token the exchange waits its bounds out.
    DnsExchange(QUdpSocket *socket, LogSink log, const StopToken &stop = StopToken());

    // The stop of the following exchanges (Failure::Interrupted).
    void setStopToken(const StopToken &token) { stop = token; }
    // Where the following exchanges are recorded (the report bundle); none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { recorder = std::move(to); }
    // The kind the following exchanges are recorded as: "dns" unless told
    // otherwise ("ptr" for the reverse lookups that name servers in log
    // lines, which a comparison of views must tell from the checks' own).
    void setRecordKind(const QString &kind) { recordKind = kind; }

    enum class Transport { Udp, Tcp };
    // How one query goes: over UDP (then TCP on TC) or over TCP alone, and
    // with or without an OPT record.
    struct Options
    {
        Transport transport = Transport::Udp;
        bool edns = true;
    };

    // Asks server (an address text, IPv4 or IPv6) on port 53 and waits at
    // most waitMs for the connection and at most waitMs for the reply, over
    // each transport; a TCP connect is waited for whole (TcpConnect). With
    // EDNS over UDP.
    Result run(const QString &server, const DnsQuestion &question, bool recursionDesired, int waitMs);
    Result run(const QString &server, const DnsQuestion &question, bool recursionDesired, int waitMs,
               const Options &options);

    // How long the last run() waited for the server's turn (DnsRateLimit)
    // before it sent anything.
    qint64 queuedMs() const { return queued; }

private:
    Result overUdp(const QString &server, const QByteArray &query, int waitMs);
    Result overTcp(const QString &server, const QByteArray &query, int waitMs);
    // The decoded reply when it answers the query, else null (and logged).
    std::unique_ptr<DnsResponse> accept(const QByteArray &message, const QString &server, bool *malformed);
    // How a wait for the reply ended without one.
    enum class Missed { TimedOut, Stopped, Malformed };
    // Logs why a wait for the reply ended without one (the same over both
    // transports): Malformed means accept() refused what came and said why.
    Failure missedReply(Missed how) const;
    void log(const QString &line) const;
    void recordExchange(const ExchangeRecorder::Timer &timer, const QString &server, const DnsQuestion &question,
                        bool recursionDesired, bool tcp, Failure failure);

    QUdpSocket *socket;
    LogSink sink;
    StopToken stop;
    std::shared_ptr<ExchangeRecorder> recorder;
    QString recordKind = QStringLiteral("dns");
    qint64 queued = 0;
    QByteArray accepted;  // the wire bytes of the reply accept() took last
    quint16 queryId = 0;
    DnsQuestion asked;  // as it went on the wire
};

#endif
