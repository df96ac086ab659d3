// One exchange with one name server: UDP first, TCP when the reply is cut.

#include "dnsexchange.h"

#include "dnscodec.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include "slicedwait.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace {

constexpr quint16 dnsPort = 53;
// TCP messages carry a two-byte length before them (RFC 1035 4.2.2).
constexpr int tcpLengthSize = 2;

using SlicedWait::Outcome;
using SlicedWait::Step;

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

DnsExchange::DnsExchange(QUdpSocket *s, LogSink log)
    : socket(s), sink(std::move(log))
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
    QByteArray query;
    bool plainName = false;
    DnsCodec::buildQuery(query, question, recursionDesired, &plainName);
    queryId = qFromBigEndian<quint16>(query.constData());
    asked = sentQuestion(query, question, plainName);

    Result result = overUdp(server, query, waitMs);
    if (result.reply && result.reply->truncated) {
        // A cut reply is not the answer: ask the same question over TCP,
        // with the same bounds (RFC 7766 5).
        log(QStringLiteral("dns: Truncated reply from %1, asking again over TCP").arg(server));
        result = overTcp(server, query, waitMs);
    }
    return result;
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
    return decoded;
}

DnsExchange::Failure DnsExchange::missedReply(SlicedWait::Outcome received, bool malformed) const
{
    if (received == Outcome::Interrupted) {
        log(QStringLiteral("dns: Interrupted while waiting for data"));
        return Failure::Interrupted;
    }
    if (malformed)
        return Failure::Malformed;  // accept() has said why
    log(QStringLiteral("dns: Timeout while wating for data"));
    return Failure::DataTimeout;
}

DnsExchange::Result DnsExchange::overUdp(const QString &server, const QByteArray &query, int waitMs)
{
    Result result;
    // A connected UDP socket: the kernel drops datagrams from any other source.
    socket->abort();
    socket->connectToHost(server, dnsPort, QIODevice::ReadWrite);
    const Outcome connected = SlicedWait::run(waitMs, [this](int ms) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            return Step::Done;
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return Step::Failed;
        return socket->waitForConnected(ms) ? Step::Done : Step::Again;
    });
    if (connected == Outcome::Interrupted) {
        log(QStringLiteral("dns: Interrupted while waiting for connection"));
        result.failure = Failure::Interrupted;
        return result;
    }
    if (connected != Outcome::Done) {
        log(QStringLiteral("dns: Timeout while wating for connection"));
        result.failure = Failure::ConnectTimeout;
        return result;
    }
    socket->write(query);

    bool malformed = false;
    // One bound for the whole wait: datagrams that are dropped do not restart it.
    const Outcome received = SlicedWait::run(waitMs, [&](int ms) {
        if (!socket->hasPendingDatagrams() && !socket->waitForReadyRead(ms))
            return Step::Again;
        while (socket->hasPendingDatagrams()) {
            const qint64 size = socket->pendingDatagramSize();
            QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
            const qint64 got = socket->readDatagram(datagram.data(), datagram.size());
            if (got < 0)
                break;
            datagram.truncate(int(got));
            result.reply = accept(datagram, server, &malformed);
            if (malformed)
                return Step::Failed;
            if (result.reply)
                return Step::Done;
        }
        return Step::Again;
    });
    if (received == Outcome::Done)
        return result;
    result.reply.reset();
    // Qt does not report an ICMP port unreachable on a UDP socket reliably,
    // so a port where nothing listens looks silent too.
    result.failure = missedReply(received, malformed);
    return result;
}

DnsExchange::Result DnsExchange::overTcp(const QString &server, const QByteArray &query, int waitMs)
{
    Result result;
    QTcpSocket tcp;
    tcp.connectToHost(server, dnsPort);
    bool refused = false;
    const Outcome connected = SlicedWait::run(waitMs, [&](int ms) {
        if (tcp.waitForConnected(ms))
            return Step::Done;
        if (tcp.error() == QAbstractSocket::ConnectionRefusedError) {
            refused = true;
            return Step::Failed;
        }
        return tcp.state() == QAbstractSocket::UnconnectedState ? Step::Failed : Step::Again;
    });
    if (connected == Outcome::Interrupted) {
        log(QStringLiteral("dns: Interrupted while waiting for connection"));
        result.failure = Failure::Interrupted;
        return result;
    }
    if (connected != Outcome::Done) {
        if (refused) {
            log(QStringLiteral("dns: Connection refused by %1").arg(server));
            result.failure = Failure::Refused;
        } else {
            log(QStringLiteral("dns: Timeout while wating for connection"));
            result.failure = Failure::ConnectTimeout;
        }
        return result;
    }
    // One query on the connection, its length first (RFC 1035 4.2.2).
    char length[tcpLengthSize];
    qToBigEndian(quint16(query.size()), length);
    tcp.write(QByteArray(length, tcpLengthSize) + query);

    QByteArray buffer;
    bool malformed = false;
    bool closed = false;
    const Outcome received = SlicedWait::run(waitMs, [&](int ms) {
        if (tcp.bytesAvailable() == 0 && !tcp.waitForReadyRead(ms)) {
            if (tcp.state() != QAbstractSocket::ConnectedState) {
                closed = true;
                return Step::Failed;
            }
            return Step::Again;
        }
        buffer += tcp.readAll();
        while (buffer.size() >= tcpLengthSize) {
            const int size = qFromBigEndian<quint16>(buffer.constData());
            if (buffer.size() < tcpLengthSize + size)
                return Step::Again;
            const QByteArray message = buffer.mid(tcpLengthSize, size);
            buffer.remove(0, tcpLengthSize + size);
            result.reply = accept(message, server, &malformed);
            if (malformed)
                return Step::Failed;
            if (result.reply)
                return Step::Done;
        }
        return Step::Again;
    });
    if (received == Outcome::Done)
        return result;
    result.reply.reset();
    // A close that cuts a message is the peer's fault, not a silence (it
    // ends the wait as Failed, so it is neither a stop nor a bad message).
    if (closed && !buffer.isEmpty()) {
        log(QStringLiteral("dns: Malformed reply from %1: the TCP connection closed inside a message").arg(server));
        result.failure = Failure::Malformed;
        return result;
    }
    result.failure = missedReply(received, malformed);
    return result;
}
