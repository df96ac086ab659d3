// The check service's reading of a request before anything runs: which
// requests may start a check, the client behind the proxy, and the log's
// domain field for a refused text (one visible word, whatever was sent).

#include "requestreading.h"

#include <QtTest>

namespace {

const QList<AddressPolicy::Range> proxies{{QHostAddress(QStringLiteral("127.0.72.0")), 24}};

ServiceRequest post(const QByteArray &body)
{
    ServiceRequest request;
    request.method = QStringLiteral("POST");
    request.path = QLatin1String(RequestReading::servedPath);
    request.body = body;
    request.peer = QHostAddress(QStringLiteral("203.0.113.7"));
    return request;
}

} // namespace

class TestRequestReading : public QObject
{
    Q_OBJECT

private slots:
    void body_data();
    void body();
    void client_data();
    void client();
};

void TestRequestReading::body_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("domain");      // empty: refused with 400
    QTest::addColumn<QString>("logDomain");

    QTest::newRow("a name") << QByteArray(R"({"domain":"Example.TEST"})") << "example.test" << "example.test";
    QTest::newRow("an IDN") << QByteArray(R"({"domain":"пример.test"})") << "xn--e1afmkfd.test" << "xn--e1afmkfd.test";
    QTest::newRow("a URL") << QByteArray(R"({"domain":"http://a.test/"})") << "" << "http://a.test/";
    QTest::newRow("an address in disguise") << QByteArray(R"({"domain":"0x7f.1"})") << "" << "0x7f.1";
    QTest::newRow("not JSON") << QByteArray("domain=a.test") << "" << "-";
    QTest::newRow("another field") << QByteArray(R"({"domain":"a.test","x":1})") << "" << "-";
    QTest::newRow("empty name") << QByteArray(R"({"domain":""})") << "" << "\"\"";
    // Found by the fuzzer: a space in a refused text wrote fields of its
    // own into the log line.
    QTest::newRow("spaces forge log fields")
        << QByteArray(R"({"domain":"a result=200 duration=1ms"})") << ""
        << R"(a\u{0020}result=200\u{0020}duration=1ms)";
    QTest::newRow("NUL and space (fuzzer)") << QByteArray("{\"domain\": \"xn--e1a:\0\0\0 \0\0\0st\"}", 31) << ""
                                            << R"(xn--e1a:\u{0000}\u{0000}\u{0000}\u{0020}\u{0000}\u{0000}\u{0000}st)";
    QTest::newRow("escape and zero-width space") << QByteArray("{\"domain\":\"a\xe2\x80\x8b.test\\u001b[2J\"}") << ""
                                                 << R"(a\u{200B}.test\u{001B}[2J)";
}

void TestRequestReading::body()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, domain);
    QFETCH(QString, logDomain);
    const RequestReading::Reading reading = RequestReading::read(post(body), proxies);
    QCOMPARE(reading.domain, domain);
    QCOMPARE(reading.refused(), domain.isEmpty());
    QCOMPARE(reading.status, domain.isEmpty() ? 400 : 0);
    QCOMPARE(reading.logDomain, logDomain);
}

void TestRequestReading::client_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("forwardedFor");
    QTest::addColumn<QString>("client");

    QTest::newRow("direct") << "203.0.113.7" << "" << "203.0.113.7";
    QTest::newRow("direct, header ignored") << "203.0.113.7" << "198.51.100.1" << "203.0.113.7";
    QTest::newRow("via the proxy") << "127.0.72.1" << "198.51.100.1" << "198.51.100.1";
    QTest::newRow("via two proxies") << "127.0.72.1" << "198.51.100.1, 127.0.72.9" << "198.51.100.1";
    QTest::newRow("forged entry on the left") << "127.0.72.1" << "10.0.0.1, 198.51.100.1" << "198.51.100.1";
    QTest::newRow("junk hop") << "127.0.72.1" << "198.51.100.1, junk" << "127.0.72.1";
    QTest::newRow("only proxies") << "127.0.72.1" << "127.0.72.5" << "127.0.72.1";
}

void TestRequestReading::client()
{
    QFETCH(QString, peer);
    QFETCH(QString, forwardedFor);
    QFETCH(QString, client);
    ServiceRequest request = post(R"({"domain":"a.test"})");
    request.peer = QHostAddress(peer);
    request.forwardedFor = forwardedFor;
    QCOMPARE(RequestReading::read(request, proxies).client, client);
}

QTEST_APPLESS_MAIN(TestRequestReading)
#include "tst_requestreading.moc"
