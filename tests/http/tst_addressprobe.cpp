// The per-address probe against the lab's nginx and scripted servers, from a
// worker thread as the diagnosis uses it: the request goes to the address
// given with the site's name in Host:, any status counts as an answer and no
// redirect is followed, and a server that never answers is left at the bound
// or once the probe's stop token is stopped.

#include "addressprobe.h"
#include "nginxlab.h"
#include "scriptedhttpserver.h"
#include "stoptoken.h"
#include "synchttp.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

const QHostAddress nginxSite(QStringLiteral("127.0.84.2"));     // moved.test's new address
const QHostAddress nothingThere(QStringLiteral("127.0.84.4"));  // nothing listens
const QHostAddress recorderAddress(QStringLiteral("127.0.84.200"));
const QHostAddress silentAddress(QStringLiteral("127.0.84.201"));

// Runs work in a fresh thread (the probe is made, used and destroyed there).
void inWorker(const std::function<void()> &work, const std::function<void(QThread &)> &meanwhile = {})
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    if (meanwhile)
        meanwhile(*thread);
    if (!thread->wait(QDeadlineTimer(60000)))
        qFatal("the probe did not end");
}

AddressProbe::Result probe(const QHostAddress &address, const QString &host)
{
    AddressProbe::Result result;
    inWorker([&] { result = AddressProbe().get(address, host); });
    return result;
}

} // namespace

class TestAddressProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outcome_data();
    void outcome();
    void requestGoesToTheAddressWithTheSiteName();
    void oneProbeSeveralAddresses();
    void silentServerHitsTheBound();
    void stopEndsTheWait();
    void cleanupTestCase();

private:
    NginxLab nginx;
    ScriptedHttpServer recorder{recorderAddress};
    ScriptedHttpServer silent{silentAddress};
};

void TestAddressProbe::initTestCase()
{
    QVERIFY2(nginx.start(), "nginx did not start");
    silent.neverAnswer();
    QVERIFY(recorder.start());
    QVERIFY(silent.start());
}

void TestAddressProbe::cleanupTestCase()
{
    recorder.stop();
    silent.stop();
    nginx.stop();
}

void TestAddressProbe::outcome_data()
{
    QTest::addColumn<QByteArray>("scripted");  // the recorder's reply; empty: ask `address`
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // Whether exactly one connection must reach the recorder: not where the
    // server hangs up unanswered or mid-body, which Qt itself may answer by
    // sending the request again before the probe has let go.
    QTest::addColumn<bool>("once");

    QTest::newRow("nginx: 200") << QByteArray() << nginxSite.toString() << true << 200 << QString() << true;
    QTest::newRow("nothing listens") << QByteArray() << nothingThere.toString() << false << 0
                                     << QStringLiteral("Connection refused") << true;
    QTest::newRow("a redirect is an answer, not followed")
        << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.84.4/\r\nContent-Length: 0\r\n\r\n")
        << recorderAddress.toString() << true << 301 << QString() << true;
    QTest::newRow("an error status is an answer")
        << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\n\r\nbusy\n")
        << recorderAddress.toString() << true << 503 << QString() << true;
    QTest::newRow("header first, body never ends")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial")
        << recorderAddress.toString() << true << 200 << QString() << false;
    QTest::newRow("garbage instead of HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n")
                                             << recorderAddress.toString() << false << 0 << QStringLiteral("*") << false;
}

void TestAddressProbe::outcome()
{
    QFETCH(QByteArray, scripted);
    QFETCH(QString, address);
    QFETCH(bool, answered);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(bool, once);

    if (!scripted.isEmpty())
        recorder.replyWith(scripted);
    const int before = recorder.connectionCount();
    QElapsedTimer clock;
    clock.start();
    const AddressProbe::Result got = probe(QHostAddress(address), QStringLiteral("moved.test"));
    QCOMPARE(got.answered, answered);
    QCOMPARE(got.statusCode, status);
    if (error == QLatin1String("*"))
        QVERIFY2(!got.errorText.isEmpty(), "a failure without a reason");
    else
        QCOMPARE(got.errorText, error);
    // An answer ends it: no redirect is followed, nothing asked again.
    if (!scripted.isEmpty() && once)
        QCOMPARE(recorder.connectionCount(), before + 1);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestAddressProbe::requestGoesToTheAddressWithTheSiteName()
{
    recorder.replyWith("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok\n");
    const qsizetype before = recorder.requests().size();
    // An IDN site name goes out in its ASCII form.
    QVERIFY(probe(recorderAddress, QString::fromUtf8("www.пример.test")).answered);
    QCOMPARE(recorder.requests().size(), before + 1);
    const QByteArray request = recorder.requests().last();
    QVERIFY2(request.startsWith("GET / HTTP/1.1\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nHost: www.xn--e1afmkfd.test\r\n"), request.constData());
    QCOMPARE(request.count("Host:"), 1);

    // nginx logs the Host header and the address it was reached at.
    const int count = nginx.requestCount(QStringLiteral("hosts.test"));
    QCOMPARE(probe(nginxSite, QStringLiteral("hosts.test")).statusCode, 200);
    QCOMPARE(nginx.requestCount(QStringLiteral("hosts.test")), count + 1);
    QVERIFY2(nginx.accessLog().last().startsWith(QStringLiteral("hosts.test 127.0.84.2 \"GET / HTTP/1.1\" 200")),
             qPrintable(nginx.accessLog().last()));
}

void TestAddressProbe::oneProbeSeveralAddresses()
{
    // One probe object asks one address after another, as a run does.
    QList<AddressProbe::Result> results;
    inWorker([&] {
        AddressProbe p;
        for (const QHostAddress &a : {nginxSite, nothingThere, nginxSite})
            results << p.get(a, QStringLiteral("moved.test"));
    });
    QCOMPARE(results.size(), 3);
    QCOMPARE(results[0].statusCode, 200);
    QVERIFY(!results[1].answered);
    QCOMPARE(results[2].statusCode, 200);
}

void TestAddressProbe::silentServerHitsTheBound()
{
    QElapsedTimer clock;
    clock.start();
    const AddressProbe::Result got = probe(silentAddress, QStringLiteral("moved.test"));
    const qint64 took = clock.elapsed();
    QVERIFY(!got.answered);
    QCOMPARE(got.errorText, QStringLiteral("no response within %1 ms").arg(SyncHTTP::timeoutMs));
    QVERIFY2(took >= SyncHTTP::timeoutMs - 50 && took < SyncHTTP::timeoutMs + 5000, qPrintable(QString::number(took)));
}

void TestAddressProbe::stopEndsTheWait()
{
    using Clock = std::chrono::steady_clock;
    StopSource stop;
    AddressProbe::Result got;
    Clock::time_point stopped, returned;
    inWorker(
        [&] {
            AddressProbe probe;
            probe.setStopToken(stop.token());
            got = probe.get(silentAddress, QStringLiteral("moved.test"));
            returned = Clock::now();
        },
        [&](QThread &) {
            const qsizetype before = silent.connectionCount();
            QTRY_VERIFY_WITH_TIMEOUT(silent.connectionCount() > before, 5000);
            stopped = Clock::now();
            stop.requestStop();
        });
    QVERIFY(!got.answered);
    QCOMPARE(got.errorText, QStringLiteral("request interrupted"));
    // The wait wakes on the stop itself, long before the 15 s bound.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped).count();
    QVERIFY2(ms >= 0 && ms < 200, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(TestAddressProbe)
#include "tst_addressprobe.moc"
