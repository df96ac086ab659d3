// orvena-checkd in the lab: its API (the answer's shape, what it refuses
// and with which status, its limits) and the addresses it must never
// connect to, however a site's DNS or redirects name them. The data
// centre's resolver is a scripted DNS server; the sites are scripted web
// servers on 127.0.71.x, the range the test's configuration lets through.

#include "checkdprocess.h"
#include "dnscodes.h"
#include "dnsreplybuilder.h"
#include "scripteddnsserver.h"
#include "scriptedhttpserver.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

namespace {

const QString resolverAddress = QStringLiteral("127.0.99.53");
const QString settings = QStringLiteral("resolver = 127.0.99.53\n"
                                        "trusted_proxies = 127.0.72.1/32\n"
                                        "allow_ranges = 127.0.71.0/24\n"
                                        "management_ranges = 127.0.71.128/25\n"
                                        "max_checks = 16\n"
                                        "checks_per_minute = 10\n");

QByteArray ok() { return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"; }
QByteArray movedTo(const QByteArray &location)
{
    return "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Each request from its own source address unless a test says otherwise,
// so that the per-client limit counts only what a test means it to.
QString freshSource()
{
    static std::atomic<int> next{10};
    const int n = next++;
    return QStringLiteral("127.0.72.%1").arg(n);
}

// The records the scripted resolver gives: name -> A and AAAA values.
struct Zone
{
    QStringList a;
    QStringList aaaa;
};

} // namespace

class TestCheckd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answerShape();
    void badRequests_data();
    void badRequests();
    void clientAddress();
    void perClientLimit();
    void busy();
    void refusedAddresses_data();
    void refusedAddresses();
    // www's addresses are checked too, and judged as the domain's are.
    void wwwAddressJudgedToo();
    void refusedRedirects_data();
    void refusedRedirects();
    void noRebinding();

private:
    QByteArray answer(const QByteArray &query);
    std::unique_ptr<ScriptedHttpServer> site(const QString &address, const QByteArray &reply);

    QHash<QString, Zone> zones;
    QMutex mutex;
    QHash<QString, int> asked;   // "name type" -> queries seen
    std::unique_ptr<ScriptedDnsServer> resolver;
    std::unique_ptr<CheckdProcess> service;
    std::vector<std::unique_ptr<ScriptedHttpServer>> sites;
    // What the service must never reach: loopback's own address, and a
    // management address inside the range the lab lets through.
    ScriptedHttpServer *forbiddenLoopback = nullptr;
    ScriptedHttpServer *forbiddenManagement = nullptr;
};

QByteArray TestCheckd::answer(const QByteArray &query)
{
    const QString name = DnsReplyBuilder::queryName(query).toLower();
    const quint16 type = DnsReplyBuilder::queryType(query);
    int count;
    {
        QMutexLocker lock(&mutex);
        count = ++asked[name + QLatin1Char(' ') + QString::number(type)];
    }
    DnsReplyBuilder reply(query);
    reply.setRecursionAvailable(true);
    if (name == QLatin1String("silent.checkd.test"))
        return QByteArray();
    if (name == QLatin1String("rebind.checkd.test") && type == DnsCode::typeA) {
        // A site's answer that changes once it has been looked up: the
        // second answer must never be asked for, let alone connected to.
        reply.addA(DnsReplyBuilder::Section::Answer, name, count == 1 ? QStringLiteral("127.0.71.20")
                                                                      : QStringLiteral("127.0.0.1"));
        return reply.build();
    }
    const auto zone = zones.constFind(name);
    if (zone == zones.constEnd()) {
        reply.setRcode(DnsCode::rcodeNameError);
        return reply.build();
    }
    if (type == DnsCode::typeA) {
        for (const QString &a : zone->a)
            reply.addA(DnsReplyBuilder::Section::Answer, name, a);
    } else if (type == DnsCode::typeAaaa) {
        for (const QString &v6 : zone->aaaa) {
            const Q_IPV6ADDR bytes = QHostAddress(v6).toIPv6Address();
            reply.addRecord(DnsReplyBuilder::Section::Answer, name, DnsCode::typeAaaa,
                            QByteArray(reinterpret_cast<const char *>(bytes.c), 16));
        }
    } else if (type == DnsCode::typeNs) {
        reply.addNs(DnsReplyBuilder::Section::Answer, name, QStringLiteral("ns1.orvena.ru"));
    }
    return reply.build();
}

std::unique_ptr<ScriptedHttpServer> TestCheckd::site(const QString &address, const QByteArray &reply)
{
    auto server = std::make_unique<ScriptedHttpServer>(QHostAddress(address));
    server->replyWith(reply);
    QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/32"),
                                              QStringLiteral("dev"), QStringLiteral("lo")});
    if (!server->start())
        qWarning("cannot listen on %s", qPrintable(address));
    return server;
}

void TestCheckd::initTestCase()
{
    zones[QStringLiteral("ok.checkd.test")] = {{QStringLiteral("127.0.71.1")}, {}};
    zones[QStringLiteral("www.ok.checkd.test")] = {{QStringLiteral("127.0.71.1")}, {}};
    zones[QStringLiteral("inner.checkd.test")] = {{QStringLiteral("192.168.1.1")}, {}};
    zones[QStringLiteral("lo.checkd.test")] = {{QStringLiteral("127.0.0.1")}, {}};
    sites.push_back(site(QStringLiteral("127.0.71.1"), ok()));
    sites.push_back(site(QStringLiteral("127.0.71.20"), ok()));
    sites.push_back(site(QStringLiteral("127.0.0.1"), ok()));
    forbiddenLoopback = sites.back().get();
    sites.push_back(site(QStringLiteral("127.0.71.200"), ok()));
    forbiddenManagement = sites.back().get();
    // Redirects to what the service must not reach, each from a site of its own.
    const QList<QPair<QString, QByteArray>> redirects = {
        {QStringLiteral("to-private"), "http://10.0.0.1/"},
        {QStringLiteral("to-decimal"), "http://2130706433/"},
        {QStringLiteral("to-octal"), "http://0177.0.0.1/"},
        {QStringLiteral("to-hex"), "http://0x7f.1/"},
        {QStringLiteral("to-short"), "http://127.1/"},
        {QStringLiteral("to-mapped"), "http://[::ffff:127.0.0.1]/"},
        {QStringLiteral("to-v6-loopback"), "http://[::1]/"},
        {QStringLiteral("to-name-private"), "http://inner.checkd.test/"},
        {QStringLiteral("to-name-loopback"), "https://lo.checkd.test/"},
        {QStringLiteral("to-management"), "http://127.0.71.200/"},
        {QStringLiteral("to-other-port"), "http://ok.checkd.test:22/"},
    };
    for (int i = 0; i < redirects.size(); ++i) {
        const QString address = QStringLiteral("127.0.71.%1").arg(30 + i);
        zones[redirects[i].first + QStringLiteral(".checkd.test")] = {{address}, {}};
        sites.push_back(site(address, movedTo(redirects[i].second)));
    }

    resolver = std::make_unique<ScriptedDnsServer>(resolverAddress, [this](const QByteArray &query) {
        const QByteArray reply = answer(query);
        return reply.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{reply};
    });
    QVERIFY2(resolver->start(), qPrintable(resolver->errorText()));
    service = std::make_unique<CheckdProcess>(QStringLiteral("127.0.70.1"), 8091, settings);
    QVERIFY2(service->start(), qPrintable(service->errorText()));
}

void TestCheckd::cleanupTestCase()
{
    service.reset();
    resolver.reset();
    sites.clear();
}

void TestCheckd::answerShape()
{
    const QString source = freshSource();
    const CheckdReply reply = checkDomain(source, *service, QStringLiteral("OK.checkd.test"));
    QCOMPARE(reply.status, 200);
    const QJsonObject &json = reply.json;
    QCOMPARE(json.value(QStringLiteral("client")).toString(), source);
    QCOMPARE(json.value(QStringLiteral("domain")).toString(), QStringLiteral("ok.checkd.test"));
    QVERIFY(QDateTime::fromString(json.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(json.value(QStringLiteral("durationMs")).isDouble());

    const QJsonObject dns = json.value(QStringLiteral("dns")).toObject();
    QCOMPARE(dns.value(QStringLiteral("resolver")).toString(), resolverAddress);
    const QJsonArray names = dns.value(QStringLiteral("names")).toArray();
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ok.checkd.test"));
    QCOMPARE(names[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("www.ok.checkd.test"));
    for (const char *type : {"NS", "A", "AAAA"}) {
        const QJsonObject part = names[0].toObject().value(QLatin1String(type)).toObject();
        QVERIFY2(part.contains(QStringLiteral("rcode")) && part.value(QStringLiteral("records")).isArray(), type);
    }
    QCOMPARE(names[0].toObject().value(QStringLiteral("A")).toObject().value(QStringLiteral("records")).toArray(),
             QJsonArray{QStringLiteral("127.0.71.1")});

    // The domain's address, then www's (the same here), each asked by its own name.
    const QJsonArray addresses = json.value(QStringLiteral("addresses")).toArray();
    QCOMPARE(addresses.size(), 2);
    const QJsonObject one = addresses[0].toObject();
    QCOMPARE(one.value(QStringLiteral("host")).toString(), QStringLiteral("ok.checkd.test"));
    QCOMPARE(one.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.71.1"));
    const QJsonObject www = addresses[1].toObject();
    QCOMPARE(www.value(QStringLiteral("host")).toString(), QStringLiteral("www.ok.checkd.test"));
    QCOMPARE(www.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.71.1"));
    QCOMPARE(www.value(QStringLiteral("http")).toObject().value(QStringLiteral("finalUrl")).toString(),
             QStringLiteral("http://www.ok.checkd.test/"));
    const QJsonObject http = one.value(QStringLiteral("http")).toObject();
    QCOMPARE(http.value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(http.value(QStringLiteral("finalUrl")).toString(), QStringLiteral("http://ok.checkd.test/"));
    QCOMPARE(http.value(QStringLiteral("error")).toString(), QString());
    // Port 443 of a plain web server: the handshake fails, and says so.
    const QJsonObject https = one.value(QStringLiteral("https")).toObject();
    QCOMPARE(https.value(QStringLiteral("status")).toInt(), 0);
    QVERIFY(!https.value(QStringLiteral("error")).toString().isEmpty());

    // The site saw GET / with each name and nothing else of the request.
    const QList<QByteArray> requests = sites[0]->requests();
    QVERIFY(!requests.isEmpty());
    QVERIFY2(requests.last().startsWith("GET / HTTP/1.1\r\n"), requests.last().constData());
    bool own = false;
    bool ofWww = false;
    for (const QByteArray &request : requests) {
        own = own || request.toLower().contains("host: ok.checkd.test\r\n");
        ofWww = ofWww || request.toLower().contains("host: www.ok.checkd.test\r\n");
    }
    QVERIFY2(own && ofWww, requests.last().constData());

    // One line per request: client, domain, result, duration; no body.
    const QStringList log = service->logLines();
    QVERIFY(!log.isEmpty());
    const QString line = log.last();
    QVERIFY2(line.startsWith(QStringLiteral("client=%1 domain=ok.checkd.test result=127.0.71.1 http=200 https=0 duration=").arg(source)),
             qPrintable(line));
}

void TestCheckd::badRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("GET") << QByteArray("GET") << QByteArray("/v1/check") << QByteArray();
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("/v1/check") << QByteArray("{\"domain\":\"ok.checkd.test\"}");
    QTest::newRow("another path") << QByteArray("POST") << QByteArray("/v1/other") << QByteArray("{\"domain\":\"ok.checkd.test\"}");
    QTest::newRow("empty body") << QByteArray("POST") << QByteArray("/v1/check") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("/v1/check") << QByteArray("domain=ok.checkd.test");
    QTest::newRow("an array") << QByteArray("POST") << QByteArray("/v1/check") << QByteArray("[\"ok.checkd.test\"]");
    QTest::newRow("domain a number") << QByteArray("POST") << QByteArray("/v1/check") << QByteArray("{\"domain\":5}");
    QTest::newRow("another field") << QByteArray("POST") << QByteArray("/v1/check")
                                   << QByteArray("{\"domain\":\"ok.checkd.test\",\"url\":\"http://10.0.0.1/\"}");
    QTest::newRow("body over 1 KiB") << QByteArray("POST") << QByteArray("/v1/check")
                                     << QByteArray("{\"domain\":\"ok.checkd.test\",\"x\":\"" + QByteArray(1024, 'x') + "\"}");
    QTest::newRow("body of 64 KiB") << QByteArray("POST") << QByteArray("/v1/check") << QByteArray(65536, ' ');
    const QByteArray notNames[] = {"127.0.0.1", "2130706433", "0177.0.0.1", "0x7f.1", "127.1", "[::1]",
                                   "::ffff:127.0.0.1", "http://ok.checkd.test/", "ok.checkd.test:8080",
                                   "ok.checkd.test/path", "user@ok.checkd.test", "localhost", "my_site.test", ""};
    for (const QByteArray &name : notNames) {
        QTest::addRow("domain \"%s\"", name.constData())
            << QByteArray("POST") << QByteArray("/v1/check") << QByteArray("{\"domain\":\"" + name + "\"}");
    }
}

void TestCheckd::badRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    const int before = resolver->queryCount();
    const CheckdReply reply = exchange(freshSource(), service->address(), service->port(), method, path, body);
    QCOMPARE(reply.status, 400);
    QVERIFY2(!reply.json.value(QStringLiteral("error")).toString().isEmpty(), reply.raw.constData());
    // Nothing was looked up for a refused request.
    QCOMPARE(resolver->queryCount(), before);
}

void TestCheckd::clientAddress()
{
    // From the trusted proxy, X-Forwarded-For names the client (the last
    // entry that is not the proxy; a forged one further left is ignored).
    CheckdReply viaProxy = checkDomain(QStringLiteral("127.0.72.1"), *service, QStringLiteral("ok.checkd.test"),
                                       {{"X-Forwarded-For", "198.51.100.7, 203.0.113.9"}});
    QCOMPARE(viaProxy.status, 200);
    QCOMPARE(viaProxy.json.value(QStringLiteral("client")).toString(), QStringLiteral("203.0.113.9"));
    // From anyone else the header is the client's own word, and not taken.
    const QString source = freshSource();
    const CheckdReply direct = checkDomain(source, *service, QStringLiteral("ok.checkd.test"),
                                           {{"X-Forwarded-For", "203.0.113.9"}});
    QCOMPARE(direct.status, 200);
    QCOMPARE(direct.json.value(QStringLiteral("client")).toString(), source);
}

void TestCheckd::perClientLimit()
{
    const QString source = freshSource();
    QList<int> statuses;
    for (int i = 0; i < 12; ++i)
        statuses << checkDomain(source, *service, QStringLiteral("nosuch.checkd.test")).status;
    QCOMPARE(statuses, (QList<int>{200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 429, 429}));
    // Another client is not held back by the first, nor a client behind
    // the proxy by another client behind it.
    QCOMPARE(checkDomain(freshSource(), *service, QStringLiteral("nosuch.checkd.test")).status, 200);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(checkDomain(QStringLiteral("127.0.72.1"), *service, QStringLiteral("nosuch.checkd.test"),
                             {{"X-Forwarded-For", "198.51.100.50"}}).status, 200);
    }
    const CheckdReply limited = checkDomain(QStringLiteral("127.0.72.1"), *service, QStringLiteral("nosuch.checkd.test"),
                                            {{"X-Forwarded-For", "198.51.100.50"}});
    QCOMPARE(limited.status, 429);
    QVERIFY(!limited.json.value(QStringLiteral("error")).toString().isEmpty());
    QCOMPARE(checkDomain(QStringLiteral("127.0.72.1"), *service, QStringLiteral("nosuch.checkd.test"),
                         {{"X-Forwarded-For", "198.51.100.51"}}).status, 200);
}

void TestCheckd::busy()
{
    // One check at a time: a second while the first waits for the
    // resolver (which never answers) is told to come back.
    CheckdProcess single(QStringLiteral("127.0.70.2"), 8091,
                         QString(settings).replace(QStringLiteral("max_checks = 16"), QStringLiteral("max_checks = 1")));
    QVERIFY2(single.start(), qPrintable(single.errorText()));
    auto first = std::async(std::launch::async, [&single] {
        return checkDomain(freshSource(), single, QStringLiteral("silent.checkd.test"));
    });
    QTest::qWait(500);
    const CheckdReply second = checkDomain(freshSource(), single, QStringLiteral("ok.checkd.test"));
    QCOMPARE(second.status, 503);
    QVERIFY(!second.json.value(QStringLiteral("error")).toString().isEmpty());
    const CheckdReply firstReply = first.get();
    QCOMPARE(firstReply.status, 200);
    const QJsonObject a = firstReply.json.value(QStringLiteral("dns")).toObject().value(QStringLiteral("names"))
                              .toArray()[0].toObject().value(QStringLiteral("A")).toObject();
    QCOMPARE(a.value(QStringLiteral("error")).toString(), QStringLiteral("no answer"));
    // Once it is done the next check runs.
    QCOMPARE(checkDomain(freshSource(), single, QStringLiteral("ok.checkd.test")).status, 200);
}

void TestCheckd::refusedAddresses_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("aaaa");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("loopback") << "127.0.0.1" << "" << "loopback";
    QTest::newRow("loopback outside the lab's range") << "127.0.80.1" << "" << "loopback";
    QTest::newRow("10/8") << "10.0.0.1" << "" << "private";
    QTest::newRow("172.16/12") << "172.16.0.1" << "" << "private";
    QTest::newRow("192.168/16") << "192.168.1.1" << "" << "private";
    QTest::newRow("CGNAT") << "100.64.0.1" << "" << "shared (CGNAT)";
    QTest::newRow("link-local") << "169.254.169.254" << "" << "link-local";
    QTest::newRow("multicast") << "224.0.0.1" << "" << "multicast";
    QTest::newRow("reserved") << "240.0.0.1" << "" << "reserved";
    QTest::newRow("broadcast") << "255.255.255.255" << "" << "broadcast";
    QTest::newRow("this network") << "0.0.0.0" << "" << "this-network";
    QTest::newRow("documentation") << "192.0.2.1" << "" << "documentation";
    QTest::newRow("benchmarking") << "198.18.0.1" << "" << "benchmarking";
    QTest::newRow("management range") << "127.0.71.200" << "" << "management";
    QTest::newRow("IPv6 loopback") << "" << "::1" << "loopback";
    QTest::newRow("IPv6 link-local") << "" << "fe80::1" << "link-local";
    QTest::newRow("IPv6 unique-local") << "" << "fc00::1" << "unique-local";
    QTest::newRow("IPv6 multicast") << "" << "ff02::1" << "multicast";
    QTest::newRow("IPv6 documentation") << "" << "2001:db8::1" << "documentation";
    QTest::newRow("mapped loopback") << "" << "::ffff:127.0.0.1" << "loopback";
    QTest::newRow("mapped private") << "" << "::ffff:10.0.0.1" << "private";
    QTest::newRow("mapped management") << "" << "::ffff:127.0.71.200" << "management";
}

void TestCheckd::refusedAddresses()
{
    QFETCH(QString, a);
    QFETCH(QString, aaaa);
    QFETCH(QString, refusal);
    const QString name = QStringLiteral("r%1.checkd.test").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
                             .remove(QRegularExpression(QStringLiteral("[^a-z0-9.-]"))).toLower();
    {
        QMutexLocker lock(&mutex);
        zones[name] = {a.isEmpty() ? QStringList() : QStringList{a}, aaaa.isEmpty() ? QStringList() : QStringList{aaaa}};
    }
    const int loopbackBefore = forbiddenLoopback->connectionCount();
    const int managementBefore = forbiddenManagement->connectionCount();
    const CheckdReply reply = checkDomain(freshSource(), *service, name);
    QCOMPARE(reply.status, 200);
    const QJsonArray addresses = reply.json.value(QStringLiteral("addresses")).toArray();
    QCOMPARE(addresses.size(), 1);
    const QJsonObject entry = addresses[0].toObject();
    QCOMPARE(entry.value(QStringLiteral("refused")).toString(), refusal);
    QVERIFY2(!entry.contains(QStringLiteral("http")) && !entry.contains(QStringLiteral("https")), reply.raw.constData());
    QCOMPARE(forbiddenLoopback->connectionCount(), loopbackBefore);
    QCOMPARE(forbiddenManagement->connectionCount(), managementBefore);
}

void TestCheckd::wwwAddressJudgedToo()
{
    // The domain's address is public; www's is this machine's loopback.
    {
        QMutexLocker lock(&mutex);
        zones[QStringLiteral("w.checkd.test")] = {{QStringLiteral("127.0.71.1")}, {}};
        zones[QStringLiteral("www.w.checkd.test")] = {{QStringLiteral("127.0.0.1")}, {}};
    }
    const int loopbackBefore = forbiddenLoopback->connectionCount();
    const CheckdReply reply = checkDomain(freshSource(), *service, QStringLiteral("w.checkd.test"));
    QCOMPARE(reply.status, 200);
    const QJsonArray addresses = reply.json.value(QStringLiteral("addresses")).toArray();
    QCOMPARE(addresses.size(), 2);
    QCOMPARE(addresses[0].toObject().value(QStringLiteral("http")).toObject().value(QStringLiteral("status")).toInt(), 200);
    const QJsonObject www = addresses[1].toObject();
    QCOMPARE(www.value(QStringLiteral("host")).toString(), QStringLiteral("www.w.checkd.test"));
    QVERIFY2(!www.value(QStringLiteral("refused")).toString().isEmpty() && !www.contains(QStringLiteral("http")),
             reply.raw.constData());
    QCOMPARE(forbiddenLoopback->connectionCount(), loopbackBefore);
}

void TestCheckd::refusedRedirects_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("to 10.0.0.1") << "to-private.checkd.test" << "10.0.0.1 is not a public address (private)";
    QTest::newRow("to decimal 2130706433") << "to-decimal.checkd.test" << "127.0.0.1 is not a public address (loopback)";
    QTest::newRow("to octal 0177.0.0.1") << "to-octal.checkd.test" << "127.0.0.1 is not a public address (loopback)";
    QTest::newRow("to hex 0x7f.1") << "to-hex.checkd.test" << "127.0.0.1 is not a public address (loopback)";
    QTest::newRow("to 127.1") << "to-short.checkd.test" << "127.0.0.1 is not a public address (loopback)";
    QTest::newRow("to [::ffff:127.0.0.1]") << "to-mapped.checkd.test" << "::ffff:127.0.0.1 is not a public address (loopback)";
    QTest::newRow("to [::1]") << "to-v6-loopback.checkd.test" << "::1 is not a public address (loopback)";
    QTest::newRow("to a name of a private address") << "to-name-private.checkd.test"
                                                    << "192.168.1.1 is not a public address (private)";
    QTest::newRow("to a name of 127.0.0.1 over https") << "to-name-loopback.checkd.test"
                                                       << "127.0.0.1 is not a public address (loopback)";
    QTest::newRow("to a management address") << "to-management.checkd.test"
                                             << "127.0.71.200 is not a public address (management)";
    QTest::newRow("to port 22") << "to-other-port.checkd.test" << "port 22 is not a web port";
}

void TestCheckd::refusedRedirects()
{
    QFETCH(QString, domain);
    QFETCH(QString, refusal);
    const int loopbackBefore = forbiddenLoopback->connectionCount();
    const int managementBefore = forbiddenManagement->connectionCount();
    const CheckdReply reply = checkDomain(freshSource(), *service, domain);
    QCOMPARE(reply.status, 200);
    const QJsonObject http = reply.json.value(QStringLiteral("addresses")).toArray()[0].toObject()
                                 .value(QStringLiteral("http")).toObject();
    QCOMPARE(http.value(QStringLiteral("refused")).toString(), refusal);
    QCOMPARE(http.value(QStringLiteral("redirects")).toInt(), 1);
    QCOMPARE(http.value(QStringLiteral("status")).toInt(), 0);
    QCOMPARE(forbiddenLoopback->connectionCount(), loopbackBefore);
    QCOMPARE(forbiddenManagement->connectionCount(), managementBefore);
}

void TestCheckd::noRebinding()
{
    const int loopbackBefore = forbiddenLoopback->connectionCount();
    const CheckdReply reply = checkDomain(freshSource(), *service, QStringLiteral("rebind.checkd.test"));
    QCOMPARE(reply.status, 200);
    const QJsonObject entry = reply.json.value(QStringLiteral("addresses")).toArray()[0].toObject();
    QCOMPARE(entry.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.71.20"));
    QCOMPARE(entry.value(QStringLiteral("http")).toObject().value(QStringLiteral("status")).toInt(), 200);
    // Asked once; the changed answer was never asked for, nor reached.
    QMutexLocker lock(&mutex);
    QCOMPARE(asked.value(QStringLiteral("rebind.checkd.test %1").arg(DnsCode::typeA)), 1);
    QCOMPARE(forbiddenLoopback->connectionCount(), loopbackBefore);
}

QTEST_GUILESS_MAIN(TestCheckd)
#include "tst_checkd.moc"
