// The latency lab's address plan: every server on its shadow address, the
// delaying proxy (delayproxy.py) on the well-known ones. Through the proxy the
// lab answers as it always does, each exchange costs two one-way delays, the
// ISP resolver walks through the proxies too and its own queries come from
// its shadow, and WHOIS, HTTP and HTTPS reach their servers (the TLS sites
// shadowed too, their root trusted in the lab's private store).

#include "labworld.h"
#include "nginxlab.h"
#include "shadowaddress.h"
#include "tlslab.h"
#include "whoisresponder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace {

constexpr int delayMs = 25;

struct Reply
{
    bool arrived = false;
    int rcode = -1;
    int answers = 0;
    qint64 ms = 0;
};

QByteArray query(quint16 id, const QString &name, quint16 type, bool recursionDesired)
{
    QByteArray out(12, '\0');
    qToBigEndian<quint16>(id, out.data());
    qToBigEndian<quint16>(recursionDesired ? 0x0100 : 0, out.data() + 2);
    qToBigEndian<quint16>(1, out.data() + 4);
    for (const QString &label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        out.append(char(label.size()));
        out.append(label.toLatin1());
    }
    out.append('\0');
    char tail[4];
    qToBigEndian<quint16>(type, tail);
    qToBigEndian<quint16>(1, tail + 2);
    out.append(tail, 4);
    return out;
}

// One UDP exchange, timed, checked by id.
Reply ask(const QString &server, const QString &name, quint16 type, bool recursionDesired = false)
{
    Reply reply;
    QUdpSocket socket;
    socket.connectToHost(QHostAddress(server), 53);
    if (!socket.waitForConnected(1000))
        return reply;
    const quint16 id = quint16(QRandomGenerator::global()->bounded(1, 65536));
    QElapsedTimer clock;
    clock.start();
    socket.write(query(id, name, type, recursionDesired));
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        const QByteArray datagram = socket.read(socket.pendingDatagramSize());
        if (datagram.size() < 12 || qFromBigEndian<quint16>(datagram.constData()) != id)
            continue;
        reply.ms = clock.elapsed();
        reply.arrived = true;
        reply.rcode = qFromBigEndian<quint16>(datagram.constData() + 2) & 0x000f;
        reply.answers = qFromBigEndian<quint16>(datagram.constData() + 6);
        break;
    }
    return reply;
}

// Everything a TCP server sends for one request line, until it closes (or
// the deadline); *ms is the time from connecting to the close.
QByteArray exchangeTcp(const QString &address, quint16 port, const QByteArray &request, qint64 *ms)
{
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(QHostAddress(address), port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(request);
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(int(deadline.remainingTime())))
            got += socket.readAll();
        // HTTP keeps the connection: the status line is all a test needs.
        if (got.startsWith("HTTP/") && got.contains("\r\n\r\n"))
            break;
    }
    got += socket.readAll();
    *ms = clock.elapsed();
    return got;
}

} // namespace

class TestLatencyLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serversBehindProxy_data();
    void serversBehindProxy();
    void ispResolverWalksThroughProxies();
    void osResolverThroughProxy();
    void whoisAndHttpThroughProxy();
    void httpsThroughProxy();

private:
    QTemporaryDir work;
    LabWorld world;
    WhoisResponder whois;
    NginxLab web;
    TlsLab tls;
    QProcess proxy;
    QString proxyLog;
};

void TestLatencyLab::initTestCase()
{
    QVERIFY(work.isValid());
    world.setShadowed(true);
    QVERIFY2(world.start(), qPrintable(world.errorText()));
    QVERIFY2(whois.start(WhoisResponder::Mode::Normal, shadowAddress(QLatin1String(WhoisResponder::ripeAddress))),
             qPrintable(whois.errorText()));
    web.setShadowed(true);
    QVERIFY2(web.start(), qPrintable(web.errorLog()));
    tls.setShadowed(true);
    QVERIFY2(tls.start(), qPrintable(tls.errorText()));

    proxyLog = work.filePath(QStringLiteral("proxy.log"));
    QStringList args{QStringLiteral(ORVENA_LAB_DIR "/delayproxy.py"), QStringLiteral("--log"), proxyLog,
                     QStringLiteral("--delay-ms"), QString::number(delayMs)};
    for (LabWorld::Server s : {LabWorld::Server::Root, LabWorld::Server::Tld, LabWorld::Server::Ns1,
                               LabWorld::Server::Ns2, LabWorld::Server::Foreign, LabWorld::Server::Isp}) {
        for (const QString &address : LabWorld::addresses(s)) {
            const QString pair = QStringLiteral("%1:53=%2:53").arg(address, shadowAddress(address));
            args << QStringLiteral("--udp") << pair << QStringLiteral("--tcp") << pair;
        }
    }
    for (const QString &front : {QStringLiteral("127.0.43.1:43"), QStringLiteral("127.0.80.1:80"), QStringLiteral("127.0.80.1:443")})
        args << QStringLiteral("--tcp") << front + QLatin1Char('=') + shadowAddress(front);
    proxy.start(QStringLiteral("python3"), args);
    QVERIFY(proxy.waitForStarted(5000));
    QByteArray said;
    QDeadlineTimer deadline(5000);
    while (!said.contains("ready\n") && !deadline.hasExpired() && proxy.state() == QProcess::Running) {
        proxy.waitForReadyRead(100);
        said += proxy.readAllStandardOutput();
    }
    QVERIFY2(said.contains("ready\n"), said.constData());
}

void TestLatencyLab::cleanupTestCase()
{
    proxy.terminate();
    proxy.waitForFinished(3000);
    tls.stop();
    web.stop();
    whois.stop();
    world.stop();
}

void TestLatencyLab::serversBehindProxy_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rcode");
    QTest::addColumn<int>("answers");
    QTest::newRow("root a") << "127.0.1.1" << "" << 0 << 1;
    QTest::newRow("root b") << "127.0.1.2" << "" << 0 << 1;
    QTest::newRow("tld: test.") << "127.0.2.1" << "test" << 0 << 1;
    QTest::newRow("ns1: good.test") << "127.0.10.1" << "good.test" << 0 << 1;
    QTest::newRow("ns2: good.test") << "127.0.10.2" << "good.test" << 0 << 1;
    QTest::newRow("foreign: elsewhere.test") << "127.0.20.1" << "elsewhere.test" << 0 << 1;
    QTest::newRow("ns1: lame.test refused") << "127.0.10.1" << "lame.test" << 5 << 0;
}

// The SOA of a zone: the same answer at the shadow and, two delays later,
// through the proxy at the well-known address.
void TestLatencyLab::serversBehindProxy()
{
    QFETCH(QString, server);
    QFETCH(QString, name);
    QFETCH(int, rcode);
    QFETCH(int, answers);
    const Reply direct = ask(shadowAddress(server), name, 6);
    QVERIFY2(direct.arrived, "no answer at the shadow address");
    QCOMPARE(direct.rcode, rcode);
    QCOMPARE(direct.answers, answers);
    const Reply proxied = ask(server, name, 6);
    QVERIFY2(proxied.arrived, "no answer through the proxy");
    QCOMPARE(proxied.rcode, rcode);
    QCOMPARE(proxied.answers, answers);
    QVERIFY2(proxied.ms >= 2 * delayMs - 2, qPrintable(QStringLiteral("through the proxy in %1 ms").arg(proxied.ms)));
}

void TestLatencyLab::ispResolverWalksThroughProxies()
{
    // Fresh resolver: it walks root, tld and ns1 (and looks up the glueless
    // name servers) through the proxies, at least three exchanges more.
    const Reply reply = ask(LabWorld::ispResolver(), QStringLiteral("good.test"), 1, true);
    QVERIFY2(reply.arrived, "the ISP resolver did not answer");
    QCOMPARE(reply.rcode, 0);
    QCOMPARE(reply.answers, 1);
    QVERIFY2(reply.ms >= 4 * 2 * delayMs - 2, qPrintable(QStringLiteral("answered in %1 ms").arg(reply.ms)));
    QFile log(proxyLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray fromShadow = "\"client\": \"" + shadowAddress(LabWorld::ispResolver()).toLatin1() + ":";
    QVERIFY2(log.readAll().count(fromShadow) >= 3, "the resolver's own queries are not in the proxy's log from its shadow");
}

void TestLatencyLab::osResolverThroughProxy()
{
    // Not in the hosts file: glibc asks the ISP resolver at its well-known address.
    const QHostInfo info = QHostInfo::fromName(QStringLiteral("ns2.orvena.ru"));
    QCOMPARE(info.error(), QHostInfo::NoError);
    QVERIFY(info.addresses().contains(QHostAddress(QStringLiteral("127.0.10.2"))));
}

void TestLatencyLab::whoisAndHttpThroughProxy()
{
    qint64 ms = 0;
    const QByteArray answer = exchangeTcp(QStringLiteral("127.0.43.1"), 43, "127.0.80.1\r\n", &ms);
    QVERIFY2(answer.contains("netname:        MIRVALO-NET"), answer.constData());
    // The handshake's round trip, then query and answer.
    QVERIFY2(ms >= 4 * delayMs - 2, qPrintable(QStringLiteral("WHOIS in %1 ms").arg(ms)));

    const QByteArray page = exchangeTcp(QStringLiteral("127.0.80.1"), 80,
                                        "GET / HTTP/1.1\r\nHost: good.test\r\nConnection: close\r\n\r\n", &ms);
    QVERIFY2(page.startsWith("HTTP/1.1 200"), page.constData());
    QVERIFY2(ms >= 4 * delayMs - 2, qPrintable(QStringLiteral("HTTP in %1 ms").arg(ms)));
    QCOMPARE(web.requestCount(QStringLiteral("good.test")), 1);
}

// good.test's https through the proxy: the certificate is valid for the
// name at the well-known address (the lab root trusted), the page answers,
// it costs the TCP handshake, the TLS handshake and the request (six
// delays at least), and the proxy's log names the server name asked for.
void TestLatencyLab::httpsThroughProxy()
{
    QSslSocket socket;
    socket.setPeerVerifyName(QStringLiteral("good.test"));
    QElapsedTimer clock;
    clock.start();
    socket.connectToHostEncrypted(QStringLiteral("127.0.80.1"), 443, QStringLiteral("good.test"));
    QVERIFY2(socket.waitForEncrypted(5000), qPrintable(socket.errorString()));
    QVERIFY2(socket.sslHandshakeErrors().isEmpty(), qPrintable(socket.sslHandshakeErrors().value(0).errorString()));
    socket.write("GET / HTTP/1.1\r\nHost: good.test\r\nConnection: close\r\n\r\n");
    QByteArray page;
    QDeadlineTimer deadline(5000);
    while (!page.contains("\r\n\r\n") && !deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime())))
        page += socket.readAll();
    const qint64 ms = clock.elapsed();
    QVERIFY2(page.startsWith("HTTP/1.1 200"), page.constData());
    QVERIFY2(ms >= 6 * delayMs - 2, qPrintable(QStringLiteral("HTTPS in %1 ms").arg(ms)));
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(3000);

    // nginx saw it over TLS, at the shadow address.
    const QString seen = QStringLiteral("good.test %1 \"GET / HTTP/1.1\" 200 on").arg(shadowAddress(QStringLiteral("127.0.80.1")));
    QVERIFY2(tls.accessLog().contains(seen), qPrintable(tls.accessLog().join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT([this] {
        QFile log(proxyLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("\"sni\": \"good.test\"");
    }(), 5000);
}

QTEST_GUILESS_MAIN(TestLatencyLab)
#include "tst_latencylab.moc"
