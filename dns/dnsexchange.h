#ifndef DNSEXCHANGE_H
#define DNSEXCHANGE_H

#include "stoptoken.h"

#include <QString>

#include <functional>
#include <memory>

#include "dnsquestion.h"

namespace SlicedWait {
enum class Outcome;
}

class DnsResponse;
class QUdpSocket;

// One query to one name server and its checked reply (after miekg/dns's
// Client.Exchange): over UDP, and once more over TCP when the reply comes
// back truncated (RFC 7766 5). A reply counts only when it carries the
// query's id and question and arrives on the connected socket (RFC 5452 9.1).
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

    // The socket is the caller's and is reused for every exchange; a null
    // log sink makes the exchange silent.
    DnsExchange(QUdpSocket *socket, LogSink log);
    void setStopToken(const StopToken &token) { stop = token; }

    // Asks server (an address text) on port 53 and waits at most waitMs for
    // the connection and at most waitMs for the reply, over each transport.
    Result run(const QString &server, const DnsQuestion &question, bool recursionDesired, int waitMs);

private:
    Result overUdp(const QString &server, const QByteArray &query, int waitMs);
    Result overTcp(const QString &server, const QByteArray &query, int waitMs);
    // The decoded reply when it answers the query, else null (and logged).
    std::unique_ptr<DnsResponse> accept(const QByteArray &message, const QString &server, bool *malformed);
    // Why a wait for the reply ended without one (logged as always, the same
    // over both transports); malformed: accept() refused what came.
    Failure missedReply(SlicedWait::Outcome received, bool malformed) const;
    void log(const QString &line) const;

    QUdpSocket *socket;
    LogSink sink;
    quint16 queryId = 0;
    DnsQuestion asked;  // as it went on the wire
    StopToken stop;
};

#endif
