// One exchange with one name server: UDP first, TCP when the reply is cut.

#include "dnsexchange.h"

#include "exchangerecorder.h"

#include "dnscodec.h"
#include "dnsnames.h"
#include "dnsratelimit.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include "eventwait.h"
#include "tcpconnect.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace {

constexpr quint16 dnsPort = 53;
// TCP messages carry a two-byte length before them (RFC 1035 4.2.2).
constexpr int tcpLengthSize = 2;

// The question as it went on the wire, so that the reply is compared with
// what the server was really asked: the caller's own for a plain name,
// otherwise (a name with empty labels, characters outside Latin-1, labels
// too long) the codec's reading of the query.
DnsQuestion sentQuestion(const QByteArray &query, const DnsQuestion &asked, bool plainName)
{
    if (plainName)
        return DnsQuestion{asked.name, asked.type & 0xffff, asked.dnsClass & 0xffff};
    std::unique_ptr<DnsResponse> own(DnsCodec::decodeDatagram(query));
    if (own && own->questions.size() == 1)
        return *own->questions.first();
    return DnsQuestion{asked.name, asked.type & 0xffff, asked.dnsClass & 0xffff};
}

} // namespace

DnsExchange::DnsExchange(QUdpSocket *s, LogSink log, const StopToken &token)
    : socket(s), sink(std::move(log)), stop(token)
{
}

void DnsExchange::log(const QString &line) const
{
    if (sink)
        sink(line);
}

DnsExchange::Result DnsExchange::run(const QString &server, const DnsQuestion &question,
                                     bool recursionDesired, int waitMs)
{
    return run(server, question, recursionDesired, waitMs, Options());
}

DnsExchange::Result DnsExchange::run(const QString &server, const DnsQuestion &question,
                                     bool recursionDesired, int waitMs, const Options &options)
{
    // An authoritative server's turn under the batch's rate; the wait is
    // not part of the exchange's own bounds.
    queued = 0;
    if (!recursionDesired && !DnsRateLimit::takeTurn(server, stop, &queued))
        return Result{nullptr, Failure::Interrupted};
    QByteArray query;
    bool plainName = false;
    DnsCodec::buildQuery(query, question, recursionDesired, options.edns ? DnsCodec::Edns::On : DnsCodec::Edns::Off,
                         &plainName);
    queryId = qFromBigEndian<quint16>(query.constData());
    asked = sentQuestion(query, question, plainName);

    const ExchangeRecorder::Timer timer;
    accepted.clear();
    if (options.transport == Transport::Tcp) {
        Result result = overTcp(server, query, waitMs);
        if (recorder)
            recordExchange(timer, server, question, recursionDesired, true, result.failure);
        return result;
    }
    Result result = overUdp(server, query, waitMs);
    bool overTcpToo = false;
    if (result.reply && result.reply->truncated) {
        // A cut reply is not the answer: ask the same question over TCP,
        // with the same bounds (RFC 7766 5).
        log(QStringLiteral("dns: Truncated reply from %1, asking again over TCP").arg(server));
        accepted.clear();
        result = overTcp(server, query, waitMs);
        overTcpToo = true;
    }
    if (recorder)
        recordExchange(timer, server, question, recursionDesired, overTcpToo, result.failure);
    return result;
}

void DnsExchange::recordExchange(const ExchangeRecorder::Timer &timer, const QString &server,
                                 const DnsQuestion &question, bool recursionDesired, bool tcp, Failure failure)
{
    static const char *const outcomes[] = {"answer", "connect-timeout", "timeout", "refused", "malformed", "interrupted"};
    recorder->record(recordKind, timer,
                     {{QStringLiteral("server"), server},
                      {QStringLiteral("transport"), tcp ? QStringLiteral("tcp") : QStringLiteral("udp")},
                      {QStringLiteral("question"), QVariantMap{{QStringLiteral("name"), question.name},
                                                               {QStringLiteral("type"), dnsTypeName(question.type)}}},
                      {QStringLiteral("recursionDesired"), recursionDesired},
                      {QStringLiteral("reply"), accepted.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(accepted.toBase64()))},
                      {QStringLiteral("outcome"), QString::fromLatin1(outcomes[int(failure)])}});
}

std::unique_ptr<DnsResponse> DnsExchange::accept(const QByteArray &message, const QString &server, bool *malformed)
{
    if (message.size() >= 2 && qFromBigEndian<quint16>(message.constData()) != queryId) {
        log(QStringLiteral("dns: Ignored a reply with id %1 (the query's id is %2)")
                .arg(qFromBigEndian<quint16>(message.constData())).arg(queryId));
        return nullptr;
    }
    QString failure;
    std::unique_ptr<DnsResponse> decoded(DnsCodec::decodeDatagram(message, &failure));
    if (!decoded) {
        log(QStringLiteral("dns: Malformed reply from %1: %2").arg(server, failure));
        *malformed = true;
        return nullptr;
    }
    // A reply without a question names none of ours (RFC 5452 9.1).
    if (decoded->questions.isEmpty()) {
        log(QStringLiteral("dns: Ignored a reply without a question section"));
        return nullptr;
    }
    for (const DnsQuestion *q : std::as_const(decoded->questions)) {
        if (!DnsNames::same(q->name, asked.name) || q->type != asked.type || q->dnsClass != asked.dnsClass) {
            log(QStringLiteral("dns: Ignored a reply to another question (%1 IN %2)")
                    .arg(q->name, dnsTypeName(q->type)));
            return nullptr;
        }
    }
    accepted = message;
    return decoded;
}

DnsExchange::Failure DnsExchange::missedReply(Missed how) const
{
    switch (how) {
    case Missed::Stopped:
        log(QStringLiteral("dns: Interrupted while waiting for data"));
        return Failure::Interrupted;
    case Missed::Malformed:
        return Failure::Malformed;  // accept() has said why
    case Missed::TimedOut:
        break;
    }
    log(QStringLiteral("dns: Timeout while wating for data"));
    return Failure::DataTimeout;
}

DnsExchange::Result DnsExchange::overUdp(const QString &server, const QByteArray &query, int waitMs)
{
    Result result;
    // A connected UDP socket: the kernel drops datagrams from any other source.
    socket->abort();
    {
        // Immediate for an address; a name would be looked up first.
        EventWait connecting(stop);
        connecting.endOn(socket, &QAbstractSocket::connected);
        connecting.endOn(socket, &QAbstractSocket::errorOccurred);
        socket->connectToHost(server, dnsPort, QIODevice::ReadWrite);
        const QDeadlineTimer deadline(waitMs);
        EventWait::Result waited = EventWait::Result::Done;
        while (waited == EventWait::Result::Done && socket->state() != QAbstractSocket::ConnectedState
               && socket->state() != QAbstractSocket::UnconnectedState)
            waited = connecting.wait(deadline);
        if (waited == EventWait::Result::Stopped || stop.stopRequested()) {
            socket->abort();
            log(QStringLiteral("dns: Interrupted while waiting for connection"));
            result.failure = Failure::Interrupted;
            return result;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->abort();
            log(QStringLiteral("dns: Timeout while wating for connection"));
            result.failure = Failure::ConnectTimeout;
            return result;
        }
    }
    socket->write(query);

    EventWait receiving(stop);
    receiving.endOn(socket, &QIODevice::readyRead);
    // One bound for the whole wait: datagrams that are dropped do not restart it.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        while (socket->hasPendingDatagrams()) {
            const qint64 size = socket->pendingDatagramSize();
            QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
            const qint64 got = socket->readDatagram(datagram.data(), datagram.size());
            if (got < 0)
                break;
            datagram.truncate(int(got));
            bool malformed = false;
            result.reply = accept(datagram, server, &malformed);
            if (malformed) {
                result.failure = missedReply(Missed::Malformed);
                return result;
            }
            if (result.reply)
                return result;
        }
        switch (receiving.wait(deadline)) {
        case EventWait::Result::Done:
            continue;
        case EventWait::Result::Stopped:
            result.failure = missedReply(Missed::Stopped);
            return result;
        case EventWait::Result::TimedOut:
            // Qt does not report an ICMP port unreachable on a UDP socket
            // reliably, so a port where nothing listens looks silent too.
            result.failure = missedReply(Missed::TimedOut);
            return result;
        }
    }
}

DnsExchange::Result DnsExchange::overTcp(const QString &server, const QByteArray &query, int waitMs)
{
    Result result;
    QTcpSocket tcp;
    switch (TcpConnect::connect(tcp, server, dnsPort, QDeadlineTimer(waitMs), stop)) {
    case TcpConnect::Outcome::Connected:
        break;
    case TcpConnect::Outcome::Stopped:
        log(QStringLiteral("dns: Interrupted while waiting for connection"));
        result.failure = Failure::Interrupted;
        return result;
    case TcpConnect::Outcome::Refused:
        log(QStringLiteral("dns: Connection refused by %1").arg(server));
        result.failure = Failure::Refused;
        return result;
    case TcpConnect::Outcome::Failed:
    case TcpConnect::Outcome::TimedOut:
        log(QStringLiteral("dns: Timeout while wating for connection"));
        result.failure = Failure::ConnectTimeout;
        return result;
    }

    EventWait receiving(stop);
    receiving.endOn(&tcp, &QIODevice::readyRead);
    receiving.endOn(&tcp, &QAbstractSocket::disconnected);
    receiving.endOn(&tcp, &QAbstractSocket::errorOccurred);
    // One query on the connection, its length first (RFC 1035 4.2.2).
    char length[tcpLengthSize];
    qToBigEndian(quint16(query.size()), length);
    tcp.write(QByteArray(length, tcpLengthSize) + query);

    QByteArray buffer;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        buffer += tcp.readAll();
        while (buffer.size() >= tcpLengthSize) {
            const int size = qFromBigEndian<quint16>(buffer.constData());
            if (buffer.size() < tcpLengthSize + size)
                break;
            const QByteArray message = buffer.mid(tcpLengthSize, size);
            buffer.remove(0, tcpLengthSize + size);
            bool malformed = false;
            result.reply = accept(message, server, &malformed);
            if (malformed) {
                result.failure = missedReply(Missed::Malformed);
                return result;
            }
            if (result.reply)
                return result;
        }
        if (tcp.state() != QAbstractSocket::ConnectedState && tcp.bytesAvailable() == 0) {
            // A close that cuts a message is the peer's fault, not a silence.
            if (!buffer.isEmpty()) {
                log(QStringLiteral("dns: Malformed reply from %1: the TCP connection closed inside a message")
                        .arg(server));
                result.failure = Failure::Malformed;
                return result;
            }
            // Closed without a reply: nothing more will come.
            result.failure = missedReply(Missed::TimedOut);
            return result;
        }
        switch (receiving.wait(deadline)) {
        case EventWait::Result::Done:
            continue;
        case EventWait::Result::Stopped:
            tcp.abort();
            result.failure = missedReply(Missed::Stopped);
            return result;
        case EventWait::Result::TimedOut:
            tcp.abort();
            result.failure = missedReply(Missed::TimedOut);
            return result;
        }
    }
}
