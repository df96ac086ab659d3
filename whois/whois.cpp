#include "whois.h"

#include "exchangerecorder.h"

#include "buildconfig.h"
#include "eventwait.h"
#include "hostlookup.h"
#include "tcpconnect.h"
#include "whoisranges.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QHash>
#include <QTcpSocket>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// RFC 3912: WHOIS servers listen on TCP port 43.
constexpr quint16 whoisPort = 43;
// Wait for the connection, host-name lookup included.
constexpr int connectTimeoutMs = 5000;
// Wait, once connected, for the server to close the connection.
constexpr int answerTimeoutMs = 5000;
// A RIPE answer for one address is a few kilobytes; anything near this size
// is a misbehaving server, and keeping it would only cost memory.
constexpr qint64 maxAnswerBytes = 1024 * 1024;

// A wait for a free connection to a busy server: the other queries' own
// bounds (connection and answer), several rounds of them.
constexpr int slotWaitMs = 60000;

// The connections open to each WHOIS server from this process.
class ServerSlots
{
public:
    // False when the stop came first or no connection came free in time.
    bool acquire(const QString &server, const StopToken &stop)
    {
        const StopToken::Callback wake = stop.wakeOnStop(mutex, changed);
        std::unique_lock lock(mutex);
        const bool free = changed.wait_for(lock, std::chrono::milliseconds(slotWaitMs), [&] {
            return stop.stopRequested() || busy.value(server) < Whois::maxConnectionsPerServer;
        });
        if (!free || stop.stopRequested())
            return false;
        busy[server] += 1;
        return true;
    }

    void release(const QString &server)
    {
        {
            std::lock_guard lock(mutex);
            busy[server] -= 1;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    QHash<QString, int> busy;
};

ServerSlots &serverSlots()
{
    static ServerSlots table;
    return table;
}

// The address a query line asks about: its last word (RIPE's flags come first).
QHostAddress queriedAddress(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QHostAddress address;
    if (!words.isEmpty())
        address.setAddress(words.last());
    return address;
}

} // namespace

Whois::Whois(QObject *parent)
    : QObject(parent), socket(new QTcpSocket(this))
{
    // A missing or unreadable resource reads as empty: every choice then
    // falls back to the RIPE server.
    QFile list(QStringLiteral(":/whois-servers.list"));
    list.open(QIODevice::ReadOnly);
    servers = parseServerList(list.readAll());
}

QString Whois::ripeAddressQuery(const QString &address)
{
    return QStringLiteral("-r ") + address;
}

bool Whois::isUsableAnswer(const QString &answer)
{
    bool range = false;
    bool netname = false;
    const QStringList lines = answer.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("%ERROR")))
            return false;
        range = range || line.startsWith(QLatin1String("inetnum:"), Qt::CaseInsensitive)
                || line.startsWith(QLatin1String("inet6num:"), Qt::CaseInsensitive);
        netname = netname || line.startsWith(QLatin1String("netname:"), Qt::CaseInsensitive);
    }
    return range && netname;
}

QString Whois::ripeWhoisServer() { return QStringLiteral(ORVENA_RIPE_WHOIS_SERVER); }

QMap<QString, QString> Whois::parseServerList(const QByteArray &list)
{
    QMap<QString, QString> table;
    const QStringList lines = decodeText(list).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char(';')))
            continue;
        // Only "key server" with exactly one blank is an entry: the title
        // line, empty lines and lines with extra blanks or tabs give none.
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() == 2)
            table.insert(fields.at(0), fields.at(1));
    }
    return table;
}

QString Whois::chooseServer(const QMap<QString, QString> &servers, const QString &text)
{
    // The key is a single label, so two-label entries are never chosen.
    const QString key = text.split(QLatin1Char('.')).last();
    const QString server = servers.value(key);
    return server.isEmpty() ? ripeWhoisServer() : server;
}

QString Whois::decodeText(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.first(nul));
}

QString Whois::query(QString text, QString server)
{
    if (server.isEmpty())
        server = chooseServer(servers, text);
    // In a batch: an answer kept for the address's range stands for this one.
    const QHostAddress address = ranges ? queriedAddress(text) : QHostAddress();
    if (!address.isNull()) {
        const WhoisRanges::Claim claim =
            ranges->claim(server, address, QDeadlineTimer(WhoisRanges::neighbourWaitMs), stop);
        if (claim.answer)
            return *claim.answer;
    }
    const ExchangeRecorder::Timer timer;
    QString outcome;
    QString answer;
    if (serverSlots().acquire(server, stop)) {
        answer = exchange(text, server, &outcome);
        serverSlots().release(server);
    } else if (stop.stopRequested()) {
        outcome = QStringLiteral("interrupted");
    } else {
        outcome = QStringLiteral("connect-timeout");
        fail(QStringLiteral("whois: Timeout while wating for connection"));
    }
    if (!address.isNull())
        ranges->done(server, address, answer);
    if (recorder) {
        recorder->record(QStringLiteral("whois"), timer,
                         {{QStringLiteral("server"), server},
                          {QStringLiteral("query"), text},
                          {QStringLiteral("answer"), answer.left(ExchangeRecorder::maxWhoisChars)},
                          {QStringLiteral("answerCut"), answer.size() > ExchangeRecorder::maxWhoisChars},
                          {QStringLiteral("outcome"), outcome}});
    }
    return answer;
}

QString Whois::exchange(const QString &text, const QString &server, QString *outcome)
{
    // Drop whatever an earlier, failed query left on the socket.
    socket->abort();

    bool refused = false;
    switch (connectToServer(server, text.toLatin1() + "\r\n", &refused)) {
    case Wait::Interrupted:
        *outcome = QStringLiteral("interrupted");
        return {};
    case Wait::Failed:
        *outcome = refused ? QStringLiteral("refused") : QStringLiteral("connect-timeout");
        fail(refused ? QStringLiteral("whois: Connection refused by %1").arg(server)
                     : QStringLiteral("whois: Timeout while wating for connection"));
        return {};
    case Wait::Done:
        break;
    }

    switch (waitForAnswer()) {
    case Wait::Interrupted:
        *outcome = QStringLiteral("interrupted");
        return {};
    case Wait::Failed:
        if (socket->bytesAvailable() > maxAnswerBytes) {
            *outcome = QStringLiteral("too-long");
            fail(QStringLiteral("whois: Answer longer than %1 bytes").arg(maxAnswerBytes));
        } else {
            *outcome = QStringLiteral("timeout");
            fail(QStringLiteral("whois: Timeout while wating for data"));
        }
        return {};
    case Wait::Done:
        break;
    }
    *outcome = QStringLiteral("answer");
    return decodeText(socket->readAll());
}

Whois::Wait Whois::connectToServer(const QString &server, const QByteArray &request, bool *refused)
{
    // One bound for the lookup and the connection together.
    const QDeadlineTimer deadline(connectTimeoutMs);
    QHostAddress address;
    if (!address.setAddress(server)) {
        HostLookup lookup(server);
        switch (lookup.wait(deadline, stop)) {
        case EventWait::Result::Stopped:
            return Wait::Interrupted;
        case EventWait::Result::TimedOut:
            return Wait::Failed;
        case EventWait::Result::Done:
            break;
        }
        address = lookup.address();
        if (address.isNull())
            return Wait::Failed; // host name not found
    }

    switch (TcpConnect::connect(*socket, address.toString(), whoisPort, deadline, stop)) {
    case TcpConnect::Outcome::Connected:
        break;
    case TcpConnect::Outcome::Stopped:
        return Wait::Interrupted;
    case TcpConnect::Outcome::Refused:
        *refused = true;
        return Wait::Failed;
    case TcpConnect::Outcome::Failed:
    case TcpConnect::Outcome::TimedOut:
        return Wait::Failed; // unreachable, or no answer to the SYNs
    }
    // The query line is the only thing ever sent; the socket sends it
    // while the answer is awaited.
    socket->write(request);
    return Wait::Done;
}

Whois::Wait Whois::waitForAnswer()
{
    EventWait wait(stop);
    wait.endOn(socket, &QIODevice::readyRead);
    wait.endOn(socket, &QAbstractSocket::disconnected);
    wait.endOn(socket, &QAbstractSocket::errorOccurred);
    const QDeadlineTimer deadline(answerTimeoutMs);
    for (;;) {
        if (socket->bytesAvailable() > maxAnswerBytes)
            return Wait::Failed;
        // RFC 3912 section 2: the server closing the connection ends the answer.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return socket->error() == QAbstractSocket::RemoteHostClosedError ? Wait::Done : Wait::Failed;
        switch (wait.wait(deadline)) {
        case EventWait::Result::Done:
            break;
        case EventWait::Result::TimedOut:
            return Wait::Failed;
        case EventWait::Result::Stopped:
            return Wait::Interrupted;
        }
    }
}

void Whois::fail(const QString &line)
{
    emit log(line);
    emit error(QString::fromLatin1(timeoutError), {});
}
