// One exchange with one name server, against scripted peers: the UDP reply,
// the TCP retry after a cut reply (a TCP peer that answers, refuses, stays
// silent, or drops the first SYNs so that the connect needs a retransmission),
// replies the exchange must not take, and a stop during each wait. Each row
// gives the outcome and the log lines the exchange writes.

#include "dnscodes.h"
#include "dnsexchange.h"
#include "dnsrecord.h"
#include "dnsreplybuilder.h"
#include "dnsresponse.h"
#include "records.h"
#include "scripteddnsserver.h"
#include "stoptoken.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using Section = DnsReplyBuilder::Section;
using Script = ScriptedDnsServer::Script;
using Replies = QList<QByteArray>;
using Clock = std::chrono::steady_clock;

namespace {

// The scripted servers' addresses (tests/lab/README.md: 127.0.99.0/24).
const QString server = QStringLiteral("127.0.99.41");
const QString elsewhere = QStringLiteral("127.0.99.42");

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

QByteArray answer(const QByteArray &query, const QString &address)
{
    return DnsReplyBuilder(query).setAuthoritative(true)
        .addA(Section::Answer, DnsReplyBuilder::queryName(query), address).build();
}

Script answers(const QString &address)
{
    return [address](const QByteArray &q) { return Replies{answer(q, address)}; };
}

// A reply cut for UDP: TC set, nothing in it (RFC 7766 5).
const Script truncated = [](const QByteArray &q) { return Replies{DnsReplyBuilder(q).setTruncated(true).build()}; };
const Script silent = [](const QByteArray &) { return Replies{}; };

QString firstAddress(const DnsResponse *response)
{
    if (!response || response->answers.isEmpty() || response->answers.first()->type != DnsCode::typeA)
        return {};
    return static_cast<const record::A *>(response->answers.first())->address;
}

// What listens on TCP port 53 of the server's address.
enum class TcpPeer {
    Nothing,        // nothing: the connection is refused
    Answers,        // answers 127.0.0.2 at once (ScriptedDnsServer)
    Closes,         // reads the query and closes without a reply
    Silent,         // the kernel takes the connection, nobody ever reads
    FirstSynsLost,  // the accept queue is full for the first half second: the
                    // client's first SYN is dropped and retransmitted about a
                    // second later, then the query is answered with 127.0.0.2
    NeverAccepts,   // the accept queue stays full: every SYN is dropped
};

// A TCP peer on its own thread, for the kinds a ScriptedDnsServer cannot
// be: one whose accept queue is full (Linux drops a SYN that finds the
// queue full, and the client retransmits it after its initial RTO of one
// second), or one that never reads.
class TcpPeerThread
{
public:
    // How long FirstSynsLost keeps its queue full: past the client's first
    // SYN, before its retransmission.
    static constexpr int queueFullMs = 500;

    TcpPeerThread(TcpPeer kind, const QString &address) : kind(kind), address(address) {}
    ~TcpPeerThread()
    {
        stopping = true;
        if (thread)
            thread->wait();
    }

    bool start()
    {
        thread.reset(QThread::create([this] { run(); }));
        thread->start();
        while (state == 0)
            QThread::msleep(1);
        return state == 1;
    }

private:
    void run()
    {
        QTcpServer listener;
        const bool full = kind == TcpPeer::FirstSynsLost || kind == TcpPeer::NeverAccepts;
        // A backlog of one holds two connections (Linux counts from zero);
        // our own two fill it.
        if (full)
            listener.setListenBacklogSize(1);
        if (!listener.listen(QHostAddress(address), 53)) {
            state = -1;
            return;
        }
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        if (full) {
            for (int i = 0; i < 2; ++i) {
                fillers.push_back(std::make_unique<QTcpSocket>());
                fillers.back()->connectToHost(QHostAddress(address), 53);
                if (!fillers.back()->waitForConnected(2000)) {
                    state = -1;
                    return;
                }
            }
        }
        state = 1;
        const Clock::time_point started = Clock::now();
        if (kind != TcpPeer::FirstSynsLost) {
            while (!stopping)
                QThread::msleep(10);
            return;
        }
        while (!stopping && msBetween(started, Clock::now()) < queueFullMs)
            QThread::msleep(5);
        // Accepting empties the queue: the retransmitted SYN gets through.
        int fillersTaken = 0;
        while (!stopping) {
            if (!listener.hasPendingConnections() && !listener.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> connection(listener.nextPendingConnection());
            if (fillersTaken < 2) {
                ++fillersTaken;
                continue;
            }
            answerOne(*connection);
            return;
        }
    }

    void answerOne(QTcpSocket &connection)
    {
        QByteArray buffer;
        while (!stopping && connection.state() == QAbstractSocket::ConnectedState) {
            if (!connection.waitForReadyRead(20))
                continue;
            buffer += connection.readAll();
            if (buffer.size() < 2 || buffer.size() < 2 + qFromBigEndian<quint16>(buffer.constData()))
                continue;
            const QByteArray reply = answer(buffer.mid(2, qFromBigEndian<quint16>(buffer.constData())),
                                            QStringLiteral("127.0.0.2"));
            char length[2];
            qToBigEndian(quint16(reply.size()), length);
            connection.write(QByteArray(length, 2) + reply);
            connection.waitForBytesWritten(2000);
            connection.disconnectFromHost();
            return;
        }
    }

    const TcpPeer kind;
    const QString address;
    std::unique_ptr<QThread> thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> state{0};  // 0 starting, 1 ready, -1 failed
};

} // namespace

Q_DECLARE_METATYPE(ScriptedDnsServer::Script)
Q_DECLARE_METATYPE(TcpPeer)
Q_DECLARE_METATYPE(DnsExchange::Failure)

class TestDnsExchange : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
};

void TestDnsExchange::exchange_data()
{
    QTest::addColumn<Script>("udp");
    QTest::addColumn<Script>("stray");  // replies from another address first; null: none
    QTest::addColumn<TcpPeer>("tcp");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("stopAfterMs");  // -1: no stop
    QTest::addColumn<DnsExchange::Failure>("failure");
    QTest::addColumn<QString>("address");  // the answer's A record; empty: no answer
    // %1 the server; %2 the query's id, %3 the wrong id sent back.
    QTest::addColumn<QStringList>("log");

    using F = DnsExchange::Failure;
    const QString cut = QStringLiteral("dns: Truncated reply from %1, asking again over TCP");
    const QString noData = QStringLiteral("dns: Timeout while wating for data");
    const Script none;

    QTest::newRow("UDP reply") << answers(QStringLiteral("127.0.0.1")) << none << TcpPeer::Nothing << 5000 << -1
                               << F::None << "127.0.0.1" << QStringList();
    QTest::newRow("UDP silent") << silent << none << TcpPeer::Nothing << 300 << -1
                                << F::DataTimeout << "" << QStringList{noData};
    QTest::newRow("TC, then TCP") << truncated << none << TcpPeer::Answers << 5000 << -1
                                  << F::None << "127.0.0.2" << QStringList{cut};
    // A connect waited for in slices would give up before the retransmission.
    QTest::newRow("TC, then TCP after a lost SYN") << truncated << none << TcpPeer::FirstSynsLost << 5000 << -1
                                                   << F::None << "127.0.0.2" << QStringList{cut};
    QTest::newRow("TC, TCP refused") << truncated << none << TcpPeer::Nothing << 5000 << -1
                                     << F::Refused << ""
                                     << QStringList{cut, QStringLiteral("dns: Connection refused by %1")};
    QTest::newRow("TC, TCP never connects") << truncated << none << TcpPeer::NeverAccepts << 1500 << -1
                                            << F::ConnectTimeout << ""
                                            << QStringList{cut, QStringLiteral("dns: Timeout while wating for connection")};
    QTest::newRow("TC, TCP silent") << truncated << none << TcpPeer::Silent << 500 << -1
                                    << F::DataTimeout << "" << QStringList{cut, noData};
    QTest::newRow("TC, TCP closed without a reply") << truncated << none << TcpPeer::Closes << 5000 << -1
                                                    << F::DataTimeout << "" << QStringList{cut, noData};
    QTest::newRow("wrong id, then the reply")
        << Script([](const QByteArray &q) {
               return Replies{DnsReplyBuilder(q).setId(DnsReplyBuilder::queryId(q) ^ 0xffff)
                                  .addA(Section::Answer, DnsReplyBuilder::queryName(q), QStringLiteral("127.0.0.9"))
                                  .build(),
                              answer(q, QStringLiteral("127.0.0.1"))};
           })
        << none << TcpPeer::Nothing << 5000 << -1 << F::None << "127.0.0.1"
        << QStringList{QStringLiteral("dns: Ignored a reply with id %3 (the query's id is %2)")};
    // The connected socket never sees it: nothing to log.
    QTest::newRow("reply from another address, then the reply")
        << answers(QStringLiteral("127.0.0.1")) << answers(QStringLiteral("127.0.0.9")) << TcpPeer::Nothing << 5000
        << -1 << F::None << "127.0.0.1" << QStringList();
    QTest::newRow("only a reply from another address")
        << silent << answers(QStringLiteral("127.0.0.9")) << TcpPeer::Nothing << 300 << -1
        << F::DataTimeout << "" << QStringList{noData};
    QTest::newRow("stop during the UDP wait") << silent << none << TcpPeer::Nothing << 5000 << 200
                                              << F::Interrupted << ""
                                              << QStringList{QStringLiteral("dns: Interrupted while waiting for data")};
    QTest::newRow("stop during the TCP connect")
        << truncated << none << TcpPeer::NeverAccepts << 5000 << 300 << F::Interrupted << ""
        << QStringList{cut, QStringLiteral("dns: Interrupted while waiting for connection")};
    QTest::newRow("stop during the TCP wait")
        << truncated << none << TcpPeer::Silent << 5000 << 300 << F::Interrupted << ""
        << QStringList{cut, QStringLiteral("dns: Interrupted while waiting for data")};
}

void TestDnsExchange::exchange()
{
    QFETCH(Script, udp);
    QFETCH(Script, stray);
    QFETCH(TcpPeer, tcp);
    QFETCH(int, waitMs);
    QFETCH(int, stopAfterMs);
    QFETCH(DnsExchange::Failure, failure);
    QFETCH(QString, address);
    QFETCH(QStringList, log);

    Script tcpScript;
    if (tcp == TcpPeer::Answers)
        tcpScript = answers(QStringLiteral("127.0.0.2"));
    else if (tcp == TcpPeer::Closes)
        tcpScript = silent;
    ScriptedDnsServer udpServer(server, udp, tcpScript);
    if (stray)
        udpServer.alsoReplyFrom(elsewhere, stray);
    QVERIFY2(udpServer.start(), qPrintable(udpServer.errorText()));
    std::unique_ptr<TcpPeerThread> peer;
    if (tcp == TcpPeer::Silent || tcp == TcpPeer::FirstSynsLost || tcp == TcpPeer::NeverAccepts) {
        peer = std::make_unique<TcpPeerThread>(tcp, server);
        QVERIFY(peer->start());
    }

    StopSource stop;
    Clock::time_point stopped;
    std::thread stopper;
    if (stopAfterMs >= 0) {
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stopped = Clock::now();
            stop.requestStop();
        });
    }

    QUdpSocket socket;
    QStringList lines;
    DnsExchange exchange(&socket, [&lines](const QString &line) { lines << line; }, stop.token());
    const Clock::time_point started = Clock::now();
    const DnsExchange::Result result =
        exchange.run(server, DnsQuestion{QStringLiteral("host.test"), DnsCode::typeA, DnsCode::classIn}, false, waitMs);
    const Clock::time_point returned = Clock::now();
    if (stopper.joinable())
        stopper.join();

    QCOMPARE(result.failure, failure);
    QCOMPARE(firstAddress(result.reply.get()), address);
    QCOMPARE(bool(result.reply), !address.isEmpty());
    const QByteArray query = udpServer.queries().value(0);
    QVERIFY(!query.isEmpty());
    const quint16 id = DnsReplyBuilder::queryId(query);
    QStringList expected;
    for (const QString &line : std::as_const(log))
        expected << QString(line).replace(QLatin1String("%1"), server)
                        .replace(QLatin1String("%2"), QString::number(id))
                        .replace(QLatin1String("%3"), QString::number(id ^ 0xffff));
    QCOMPARE(lines, expected);

    const qint64 took = msBetween(started, returned);
    if (stopAfterMs >= 0) {
        // The stop ends the wait it comes in, whatever the bound.
        const qint64 afterStop = msBetween(stopped, returned);
        QVERIFY2(afterStop >= 0 && afterStop < 200, qPrintable(QString::number(afterStop)));
    } else {
        QVERIFY2(took < waitMs * 2 + 1000, qPrintable(QString::number(took)));
    }
    if (tcp == TcpPeer::FirstSynsLost) {
        // The fixture's own check: the first SYN really was dropped.
        QVERIFY2(took >= 900, qPrintable(QString::number(took)));
    }
    if (tcp == TcpPeer::Answers)
        QCOMPARE(udpServer.tcpQueryCount(), 1);
}

QTEST_GUILESS_MAIN(TestDnsExchange)

#include "tst_dnsexchange.moc"
