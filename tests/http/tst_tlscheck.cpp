// TlsCheck against the lab's TLS sites (a certificate authority made at lab
// start, nginx on 127.0.83.0/24), always from a worker thread as the
// diagnosis uses it: what each site's handshake gives as problems, log lines
// and the diagnosis's findings (codes and rows), the 15 s bound, and that a
// check whose stop token is stopped during a handshake is not kept waiting;
// for a leaf sent alone, the fetch of the issuer it names (IssuerFetch). Names resolve through the lab's DNS world, as the
// program's own requests do.

#include "advice.h"
#include "httpsfindings.h"
#include "issuerfetch.h"
#include "labworld.h"
#include "replywait.h"
#include "scriptedhttpserver.h"
#include "stoptoken.h"
#include "tlscheck.h"
#include "tlslab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using Kind = TlsProblem::Kind;

const QHostAddress silentAddress(QStringLiteral("127.0.83.200"));
const QHostAddress closingAddress(QStringLiteral("127.0.83.201"));

// Runs work in a fresh thread (which creates and destroys its own TlsCheck)
// and waits for it; false if it did not end within ms.
bool inWorker(const std::function<void()> &work, int ms = 30000)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    if (thread->wait(QDeadlineTimer(ms)))
        return true;
    thread->requestInterruption();
    thread->wait();
    return false;
}

TlsCheckResult checkIn(const QString &host, const QString &path = QString())
{
    TlsCheckResult result;
    inWorker([&] {
        TlsCheck check;
        result = check.check(host, path);
    });
    return result;
}

QStringList rowTexts(const QList<Finding> &findings)
{
    QStringList texts;
    for (const Finding &f : findings)
        texts << Finding::severityName(f.severity) + QStringLiteral(": ") + f.advice;
    return texts;
}

QList<int> kindsOf(const TlsCheckResult &result)
{
    QList<int> kinds;
    for (const TlsProblem &p : result.problems)
        kinds << int(p.kind);
    return kinds;
}

// A TLS peer that takes the connection and the client's hello, then closes:
// a reset in the middle of the handshake. Own thread, so it answers while
// the test's thread waits.
class ClosingServer : public QThread
{
public:
    explicit ClosingServer(const QHostAddress &address) : address(address) {}
    ~ClosingServer() override
    {
        requestInterruption();
        wait();
    }
    bool startListening()
    {
        start();
        return ready.load() || QTest::qWaitFor([this] { return ready.load() || isFinished(); }, 5000) ? ready.load() : false;
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(address, 443))
            return;
        ready = true;
        while (!isInterruptionRequested()) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            socket->waitForReadyRead(2000);
            socket->abort();
        }
    }

private:
    const QHostAddress address;
    std::atomic<bool> ready{false};
};

// Hands out accepted descriptors as they are, for a QSslSocket to take.
class DescriptorServer : public QTcpServer
{
public:
    QList<qintptr> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted << descriptor; }
};

// A TLS peer with a site's valid certificate that answers every request
// with a header and then a chunked body without end, for as long as the
// client reads. Own thread, blocking calls.
class EndlessBodyServer : public QThread
{
public:
    EndlessBodyServer(const QHostAddress &address, quint16 port) : address(address), port(port) {}
    ~EndlessBodyServer() override
    {
        requestInterruption();
        wait();
    }
    bool startListening(const QString &certificateFile, const QString &keyFile)
    {
        chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
        QFile keyData(keyFile);
        if (chain.isEmpty() || !keyData.open(QIODevice::ReadOnly))
            return false;
        key = QSslKey(keyData.readAll(), QSsl::Ec);
        if (key.isNull())
            return false;
        start();
        return QTest::qWaitFor([this] { return ready.load() || isFinished(); }, 5000) && ready.load();
    }
    qint64 bodyBytesSent() const { return sent.load(); }

protected:
    void run() override
    {
        DescriptorServer server;
        if (!server.listen(address, port))
            return;
        ready = true;
        const QByteArray piece(16 * 1024, 'x');
        const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        while (!isInterruptionRequested()) {
            if (server.accepted.isEmpty() && !server.waitForNewConnection(50))
                continue;
            if (server.accepted.isEmpty())
                continue;
            QSslSocket socket;
            if (!socket.setSocketDescriptor(server.accepted.takeFirst()))
                continue;
            socket.setLocalCertificateChain(chain);
            socket.setPrivateKey(key);
            socket.startServerEncryption();
            if (!socket.waitForEncrypted(5000))
                continue;
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
                request += socket.readAll();
            socket.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            while (!isInterruptionRequested() && socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(chunk);
                sent += piece.size();
                while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState
                       && !isInterruptionRequested())
                    socket.waitForBytesWritten(100);
            }
        }
    }

private:
    const QHostAddress address;
    const quint16 port;
    QList<QSslCertificate> chain;
    QSslKey key;
    std::atomic<bool> ready{false};
    std::atomic<qint64> sent{0};
};

} // namespace

class TestTlsCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rootTrustedInsideTheLabOnly();
    void site_data();
    void site();
    void redirectStepLeavesFailuresToHttp();
    void urlAsItStands();
    void hostingSitesAnswerHttps();
    void issuerNamedByLeaf_data();
    void issuerNamedByLeaf();
    void issuerFetch_data();
    void issuerFetch();
    void issuerFetchedOncePerRun();
    void stopDuringIssuerFetch();
    void atAnAddress();
    void handshakeFailure_data();
    void handshakeFailure();
    void freshHandshakeEveryCheck();
    void expiryWarning_data();
    void expiryWarning();
    void endlessBodyIsCut();
    void stopDuringHandshake();
    void silentServerHitsBound();

private:
    LabWorld world;
    TlsLab tls;
    ScriptedHttpServer silent{silentAddress, 443};
    ClosingServer closing{closingAddress};
};

void TestTlsCheck::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIntValue("ORVENA_LAB") == 1, "run inside tests/lab/lab-run");
    QVERIFY2(world.start(), qPrintable(world.errorText()));
    QVERIFY2(tls.start(), qPrintable(tls.errorText()));
    silent.neverAnswer();
    QVERIFY(silent.start());
    QVERIFY(closing.startListening());
}

void TestTlsCheck::cleanupTestCase()
{
    tls.stop();
    world.stop();
}

// The root is in the namespace's private trust folder while the lab runs;
// any other folder (outside lab-run --trust it is the machine's own store)
// is refused before anything is written.
void TestTlsCheck::rootTrustedInsideTheLabOnly()
{
    const QString folder = qEnvironmentVariable("ORVENA_LAB_TRUST");
    QVERIFY2(!folder.isEmpty(), "run under tests/lab/lab-run --trust");
    bool inFolder = false;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.pem")}, QDir::Files)) {
        if (QSslCertificate::fromPath(file.filePath()).contains(tls.rootCertificate()))
            inFolder = true;
    }
    QVERIFY(inFolder);
    QFile bundle(QDir(folder).filePath(QStringLiteral("ca-certificates.crt")));
    QVERIFY(bundle.open(QIODevice::ReadOnly));
    QVERIFY(bundle.readAll().contains(tls.rootCertificate().toPem()));

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    qputenv("ORVENA_LAB_TRUST", elsewhere.path().toUtf8());
    TlsLab second;
    const bool started = second.start();
    qputenv("ORVENA_LAB_TRUST", folder.toUtf8());
    QVERIFY(!started);
    QVERIFY2(second.errorText().contains(QStringLiteral("lab-run --trust")), qPrintable(second.errorText()));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestTlsCheck::site_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QStringList>("log");        // the follow-up after plain http
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("status");             // of the answer over https; 0 for none

    const auto iso = [this](const QString &host, bool expiry) {
        const QSslCertificate leaf = tls.leafCertificate(host);
        return TlsReport::logDate(expiry ? leaf.expiryDate() : leaf.effectiveDate());
    };
    const auto day = [this](const QString &host, bool expiry) {
        const QSslCertificate leaf = tls.leafCertificate(host);
        return HttpsFindings::rowDate(expiry ? leaf.expiryDate() : leaf.effectiveDate());
    };
    const QString untrustedRow = QStringLiteral(
        "error: Сертификат HTTPS сайта %1 выдан недоверенным центром сертификации. Браузеры его не примут: установите сертификат от признанного центра.");

    QTest::newRow("valid")
        << "secure.test" << QList<int>()
        << QStringList{"+ HTTPS certificate of secure.test is valid until " + iso("secure.test", true)
                           + " (issued for secure.test, www.secure.test)",
                       "+ HTTPS works too"}
        << QStringList() << 200;
    QTest::newRow("valid, second name")
        << "www.secure.test" << QList<int>()
        << QStringList{"+ HTTPS certificate of www.secure.test is valid until " + iso("secure.test", true)
                           + " (issued for secure.test, www.secure.test)",
                       "+ HTTPS works too"}
        << QStringList() << 200;
    QTest::newRow("expired")
        << "expired.test" << QList<int>{int(Kind::Expired)}
        << QStringList{"- HTTPS certificate of expired.test expired on " + iso("expired.test", true)}
        << QStringList{"error: Сертификат HTTPS сайта expired.test истёк " + day("expired.test", true)
                       + ". Посетители видят предупреждение браузера вместо сайта. Продлите сертификат."}
        << 0;
    QTest::newRow("not yet valid")
        << "notyet.test" << QList<int>{int(Kind::NotYetValid)}
        << QStringList{"- HTTPS certificate of notyet.test is not valid before " + iso("notyet.test", false)}
        << QStringList{"error: Сертификат HTTPS сайта notyet.test начнёт действовать только " + day("notyet.test", false)
                       + ". Проверьте дату выпуска сертификата и часы на этом компьютере."}
        << 0;
    QTest::newRow("wrong name")
        << "wrongname.test" << QList<int>{int(Kind::NameMismatch)}
        << QStringList{"- HTTPS certificate of wrongname.test is issued for other-name.test, www.other-name.test"}
        << QStringList{"error: Сертификат HTTPS выдан для other-name.test, www.other-name.test, а не для wrongname.test. "
                       "Выпустите сертификат, в который входит имя wrongname.test."}
        << 0;
    QTest::newRow("address instead of a name")
        << "127.0.83.1" << QList<int>{int(Kind::NameMismatch)}
        << QStringList{"- HTTPS certificate of 127.0.83.1 is issued for secure.test, www.secure.test"}
        << QStringList{"error: Сертификат HTTPS выдан для secure.test, www.secure.test, а не для 127.0.83.1. "
                       "Выпустите сертификат, в который входит имя 127.0.83.1."}
        << 0;
    QTest::newRow("self-signed")
        << "selfsigned.test" << QList<int>{int(Kind::Untrusted)}
        << QStringList{"- HTTPS certificate of selfsigned.test is not issued by a trusted authority (self-signed)"}
        << QStringList{untrustedRow.arg("selfsigned.test")} << 0;
    QTest::newRow("self-signed, key may not sign certificates")
        << "selfsigned-leaf.test" << QList<int>{int(Kind::Untrusted)}
        << QStringList{"- HTTPS certificate of selfsigned-leaf.test is not issued by a trusted authority (self-signed)"}
        << QStringList{untrustedRow.arg("selfsigned-leaf.test")} << 0;
    QTest::newRow("unknown authority")
        << "unknownca.test" << QList<int>{int(Kind::Untrusted)}
        << QStringList{"- HTTPS certificate of unknownca.test is not issued by a trusted authority (Unknown Lab Issuing CA)"}
        << QStringList{untrustedRow.arg("unknownca.test")} << 0;
    QTest::newRow("missing intermediate")
        << "nochain.test" << QList<int>{int(Kind::ChainIncomplete)}
        << QStringList{"- HTTPS certificate chain of nochain.test is incomplete"}
        << QStringList{"error: Сервер сайта nochain.test не отдаёт промежуточный сертификат. Часть браузеров и программ не откроют сайт. "
                       "Установите полную цепочку сертификатов."}
        << 0;
    QTest::newRow("missing intermediate, not named")
        << "nochain-noaia.test" << QList<int>{int(Kind::Untrusted)}
        << QStringList{"- HTTPS certificate of nochain-noaia.test is not issued by a trusted authority (Orvena Lab Issuing CA)"}
        << QStringList{untrustedRow.arg("nochain-noaia.test")} << 0;
    QTest::newRow("unknown authority's leaf alone, naming no issuer")
        << "unknownca-leaf.test" << QList<int>{int(Kind::Untrusted)}
        << QStringList{"- HTTPS certificate of unknownca-leaf.test is not issued by a trusted authority (Unknown Lab Issuing CA)"}
        << QStringList{untrustedRow.arg("unknownca-leaf.test")} << 0;
    QTest::newRow("unknown authority's leaf alone, naming its intermediate")
        << "unknownca-aia.test" << QList<int>{int(Kind::Untrusted)}
        << QStringList{"- HTTPS certificate of unknownca-aia.test is not issued by a trusted authority (Unknown Lab Issuing CA)"}
        << QStringList{untrustedRow.arg("unknownca-aia.test")} << 0;
    QTest::newRow("expires in 5 days")
        << "expiring.test" << QList<int>()
        << QStringList{"+ HTTPS certificate of expiring.test is valid until " + iso("expiring.test", true)
                           + " (issued for expiring.test, www.expiring.test)",
                       "+ HTTPS works too"}
        << QStringList{"warning: Сертификат HTTPS сайта expiring.test истекает " + day("expiring.test", true)
                       + " (через 5 дн.). Продлите его заранее."}
        << 200;
    QTest::newRow("http only")
        << "httponly.test" << QList<int>{int(Kind::Refused)}
        << QStringList{"- HTTPS is not set up"}
        << QStringList{"warning: HTTPS для сайта не настроен: браузеры показывают посетителям «Не защищено». "
                       "Выпустите бесплатный сертификат в панели «Орвена»."}
        << 0;
    QTest::newRow("https target of a redirect")
        << "tohttps.test" << QList<int>()
        << QStringList{"+ HTTPS certificate of tohttps.test is valid until " + iso("tohttps.test", true)
                           + " (issued for tohttps.test, www.tohttps.test)",
                       "+ HTTPS works too"}
        << QStringList() << 200;
    QTest::newRow("unknown host")
        << "nosuch.test" << QList<int>{int(Kind::NetworkError)}
        << QStringList{"- HTTPS request failed: Host nosuch.test not found"} << QStringList() << 0;
}

void TestTlsCheck::site()
{
    QFETCH(QString, host);
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, log);
    QFETCH(QStringList, rows);
    QFETCH(int, status);

    const TlsCheckResult result = checkIn(host);
    QVERIFY(!result.interrupted);
    QCOMPARE(kindsOf(result), kinds);
    QCOMPARE(TlsReport::followUpLogLines(result), log);
    QCOMPARE(rowTexts(HttpsFindings::followUp(result)), rows);
    QCOMPARE(result.header.statusCode(), status);
    QCOMPARE(result.certificateValid(), kinds.isEmpty());
    QCOMPARE(result.url.toString(), "https://" + host + "/");
    if (!tls.leafCertificate(host).isNull() && host != QLatin1String("httponly.test")) {
        // The facts come from the certificate the server sent.
        QVERIFY(!result.chain.isEmpty());
        QCOMPARE(result.chain.first(), tls.leafCertificate(host));
        QCOMPARE(result.expiry, tls.leafCertificate(host).expiryDate());
    }
}

// An https step of the redirect chain: a refused connection is the HTTP
// check's to report; certificate problems read as in the follow-up.
void TestTlsCheck::redirectStepLeavesFailuresToHttp()
{
    const TlsCheckResult refused = checkIn(QStringLiteral("httponly.test"));
    QVERIFY(refused.has(Kind::Refused));
    QCOMPARE(refused.failure, SyncHTTP::Failure::Refused);
    QVERIFY(!HttpsFindings::endsChain(refused));
    QVERIFY2(refused.errorText.contains(QStringLiteral("refused")), qPrintable(refused.errorText));
    QCOMPARE(TlsReport::logLines(refused), QStringList());
    QVERIFY(HttpsFindings::step(refused).isEmpty());

    const TlsCheckResult unknown = checkIn(QStringLiteral("nosuch.test"));
    QCOMPARE(unknown.failure, SyncHTTP::Failure::HostNotFound);
    QVERIFY(!HttpsFindings::endsChain(unknown));
    QVERIFY(HttpsFindings::step(unknown).isEmpty());

    const TlsCheckResult expired = checkIn(QStringLiteral("expired.test"));
    QVERIFY(HttpsFindings::endsChain(expired));
    QCOMPARE(TlsReport::logLines(expired), TlsReport::followUpLogLines(expired));
    QCOMPARE(rowTexts(HttpsFindings::step(expired)), rowTexts(HttpsFindings::followUp(expired)));

    const TlsCheckResult valid = checkIn(QStringLiteral("secure.test"));
    QCOMPARE(valid.failure, SyncHTTP::Failure::None);
    QVERIFY(!HttpsFindings::endsChain(valid));
    QCOMPARE(TlsReport::logLines(valid).size(), 1);
    QVERIFY(TlsReport::logLines(valid).first().startsWith(QStringLiteral("+ HTTPS certificate of secure.test is valid until ")));
}

// A redirect's https target is asked as it stands: its port and its query
// go along, and the rows name the port.
void TestTlsCheck::urlAsItStands()
{
    TlsCheckResult withQuery;
    TlsCheckResult otherPort;
    QVERIFY(inWorker([&] {
        TlsCheck check;
        withQuery = check.check(QUrl(QStringLiteral("https://secure.test/home?from=front&x=%C3%A9")));
        otherPort = check.check(QUrl(QStringLiteral("https://secure.test:8443/")));
    }));
    QVERIFY(withQuery.certificateValid());
    QCOMPARE(withQuery.header.statusCode(), 200);
    QCOMPARE(withQuery.host, QStringLiteral("secure.test"));
    const QStringList log = tls.accessLog();
    QVERIFY2(log.filter(QStringLiteral("\"GET /home?from=front&x=%C3%A9 HTTP/1.1\" 200 on")).size() == 1,
             qPrintable(log.join('\n')));

    QCOMPARE(otherPort.host, QStringLiteral("secure.test:8443"));
    QCOMPARE(otherPort.failure, SyncHTTP::Failure::Refused);
    QVERIFY(otherPort.has(Kind::Refused));
    QCOMPARE(rowTexts(HttpsFindings::followUp(otherPort)).size(), 1);
    QCOMPARE(HttpsFindings::followUp(otherPort).first().facts.value(QStringLiteral("host")).toString(),
             QStringLiteral("secure.test:8443"));
}

// Port 443 of every plain-http site of the lab answers with a valid
// certificate of that site's own names, at the addresses its name has (the
// list of names, the certificates made and nginx's addresses in step).
// Names without a zone of their own are asked at the first hosting address:
// the certificate goes by the name sent.
void TestTlsCheck::hostingSitesAnswerHttps()
{
    QVERIFY(TlsLab::hostingSites().contains(QStringLiteral("good.test")));
    QVERIFY(!TlsLab::hostingSites().contains(QStringLiteral("httponly.test")));
    for (const QString &name : TlsLab::hostingSites()) {
        QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        if (addresses.isEmpty())
            addresses << QHostAddress(QStringLiteral("127.0.80.1"));
        for (const QString &peerName : {name, QStringLiteral("www.") + name}) {
            for (const QHostAddress &address : std::as_const(addresses)) {
                // An address where the site has no web server at all (a
                // scenario's dead address) has no https either.
                QTcpSocket plain;
                plain.connectToHost(address, 80);
                if (!plain.waitForConnected(2000))
                    continue;
                plain.abort();
                QSslSocket socket;
                socket.connectToHostEncrypted(address.toString(), 443, peerName);
                const bool encrypted = socket.waitForEncrypted(5000);
                const QString where = peerName + QLatin1Char('@') + address.toString() + QStringLiteral(": ");
                QVERIFY2(encrypted, qPrintable(where + socket.errorString()));
                QVERIFY2(socket.sslHandshakeErrors().isEmpty(), qPrintable(where + socket.errorString()));
                const QSslCertificate leaf = socket.peerCertificate();
                QCOMPARE(leaf, tls.leafCertificate(name));
                QCOMPARE(leaf.subjectAlternativeNames().values(QSsl::DnsEntry).size(), 2);
                QVERIFY(leaf.subjectAlternativeNames().values(QSsl::DnsEntry).contains(peerName));
            }
        }
    }

    // Through the check itself, as the look at https after plain http makes it.
    const TlsCheckResult good = checkIn(QStringLiteral("good.test"));
    QCOMPARE(TlsReport::followUpLogLines(good),
             (QStringList{"+ HTTPS certificate of good.test is valid until " + TlsReport::logDate(tls.leafCertificate("good.test").expiryDate())
                              + " (issued for good.test, www.good.test)",
                          "+ HTTPS works too"}));
    QVERIFY(HttpsFindings::followUp(good).isEmpty());
}

void TestTlsCheck::issuerNamedByLeaf_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("issuerUrl");   // named by the leaf; empty: none
    QTest::addColumn<QString>("issuerError"); // why it did not help; empty: it chains
    QTest::addColumn<QString>("code");

    QTest::newRow("names the lab's intermediate")
        << "nochain.test" << "http://127.0.83.20/issuing-ca.crt" << "" << "tls-chain-incomplete";
    QTest::newRow("names no issuer") << "nochain-noaia.test" << "" << "" << "tls-untrusted";
    QTest::newRow("names an issuer nobody trusts")
        << "unknownca-aia.test" << "http://127.0.83.20/unknown-issuing-ca.crt"
        << "the issuer Unknown Lab Issuing CA is not trusted either" << "tls-untrusted";
    // Sent with its intermediate: nothing is fetched, whatever the leaf names.
    QTest::newRow("chain sent, untrusted") << "unknownca.test" << "" << "" << "tls-untrusted";
}

// A leaf sent alone: the issuer it names is fetched from the authorities'
// web server (the request in nginx's log), and the finding carries its URL.
void TestTlsCheck::issuerNamedByLeaf()
{
    QFETCH(QString, host);
    QFETCH(QString, issuerUrl);
    QFETCH(QString, issuerError);
    QFETCH(QString, code);

    const int fetchesBefore = tls.accessLog().filter(QStringLiteral(" 127.0.83.20 ")).size();
    const TlsCheckResult result = checkIn(host);
    QCOMPARE(result.issuerUrl.toString(), issuerUrl);
    QCOMPARE(result.issuerError, issuerError);
    const QList<Finding> findings = HttpsFindings::followUp(result);
    QCOMPARE(findings.size(), 1);
    QCOMPARE(findings.first().code, code);
    QCOMPARE(findings.first().facts.value(QStringLiteral("issuerUrl")).toString(), issuerUrl);
    const QStringList fetches = tls.accessLog().filter(QStringLiteral(" 127.0.83.20 ")).mid(fetchesBefore);
    if (issuerUrl.isEmpty()) {
        QCOMPARE(fetches, QStringList());
    } else {
        QCOMPARE(fetches.size(), 1);
        QVERIFY2(fetches.first().contains("\"GET " + QUrl(issuerUrl).path() + " HTTP/1.1\" 200 "), qPrintable(fetches.first()));
    }
}

void TestTlsCheck::issuerFetch_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("subject");   // the certificate's common name; empty: none
    QTest::addColumn<QString>("error");     // a part of the failure's text

    const QString server = QStringLiteral("http://127.0.83.20");
    QTest::newRow("DER, as authorities serve it") << server + "/issuing-ca.crt" << "Orvena Lab Issuing CA" << "";
    QTest::newRow("PEM") << server + "/issuing-ca.pem" << "Orvena Lab Issuing CA" << "";
    QTest::newRow("not found") << server + "/nosuch.crt" << "" << "HTTP status 404";
    QTest::newRow("no certificate in the answer") << server + "/garbage.crt" << "" << "no certificate in the answer";
    QTest::newRow("larger than 16 KiB") << server + "/oversized.crt" << "" << "larger than 16384 bytes";
    QTest::newRow("refused") << "http://127.0.83.20:81/issuing-ca.crt" << "" << "refused";
    QTest::newRow("https, which would need the trust being checked") << "https://127.0.83.1/" << "" << "not a plain http URL";
}

void TestTlsCheck::issuerFetch()
{
    QFETCH(QString, url);
    QFETCH(QString, subject);
    QFETCH(QString, error);

    IssuerFetch::Fetched got;
    QVERIFY(inWorker([&] { got = IssuerFetch::fetch(QUrl(url), StopToken()); }));
    QVERIFY(!got.interrupted);
    QCOMPARE(got.certificate.subjectInfo(QSslCertificate::CommonName).value(0), subject);
    QCOMPARE(got.certificate.isNull(), subject.isEmpty());
    if (error.isEmpty())
        QCOMPARE(got.error, QString());
    else
        QVERIFY2(got.error.contains(error, Qt::CaseInsensitive), qPrintable(got.error));
}

// One IssuerFetch stands for a run: the chain's steps and the request asked
// ahead, in two threads at once, fetch a URL once between them; a server
// that never answers costs its 5 s bound once.
void TestTlsCheck::issuerFetchedOncePerRun()
{
    const QUrl issuerUrl(QStringLiteral("http://127.0.83.20/issuing-ca.crt"));
    const auto fetchesOf = [this](const QString &path) {
        return tls.accessLog().filter(QStringLiteral("\"GET ") + path + QStringLiteral(" HTTP/1.1\"")).size();
    };
    const int before = fetchesOf(issuerUrl.path());
    IssuerFetch run;
    TlsCheckResult first;
    TlsCheckResult second;
    std::unique_ptr<QThread> beside(QThread::create([&] {
        TlsCheck check;
        check.setIssuerFetch(&run);
        first = check.check(QStringLiteral("nochain.test"));
    }));
    beside->start();
    QVERIFY(inWorker([&] {
        TlsCheck check;
        check.setIssuerFetch(&run);
        second = check.check(QStringLiteral("www.nochain.test"));
    }));
    QVERIFY(beside->wait(QDeadlineTimer(30000)));
    QCOMPARE(kindsOf(first), QList<int>{int(Kind::ChainIncomplete)});
    QCOMPARE(kindsOf(second), QList<int>{int(Kind::ChainIncomplete)});
    QCOMPARE(fetchesOf(issuerUrl.path()), before + 1);

    // A silent issuer's server: the 5 s bound, then the remembered failure.
    const QUrl silentUrl(QStringLiteral("http://127.0.83.200:443/issuing-ca.crt"));
    IssuerFetch::Fetched slow;
    IssuerFetch::Fetched again;
    qint64 firstMs = 0;
    qint64 againMs = 0;
    QVERIFY(inWorker([&] {
        QElapsedTimer timer;
        timer.start();
        slow = run.issuer(silentUrl, StopToken());
        firstMs = timer.restart();
        again = run.issuer(silentUrl, StopToken());
        againMs = timer.elapsed();
    }));
    QCOMPARE(IssuerFetch::timeoutMs, 5000);
    QVERIFY2(firstMs >= IssuerFetch::timeoutMs && firstMs < IssuerFetch::timeoutMs + 2000, qPrintable(QString::number(firstMs)));
    QCOMPARE(slow.error, QStringLiteral("no response within 5000 ms"));
    QCOMPARE(again.error, slow.error);
    QVERIFY2(againMs < 100, qPrintable(QString::number(againMs)));
}

// A stop ends a fetch under way and a wait for another thread's fetch at
// once; neither is remembered as the answer.
void TestTlsCheck::stopDuringIssuerFetch()
{
    using Clock = std::chrono::steady_clock;
    const QUrl silentUrl(QStringLiteral("http://127.0.83.200:443/stopped.crt"));
    IssuerFetch run;
    StopSource fetchingStop;
    StopSource waitingStop;
    IssuerFetch::Fetched fetching;
    IssuerFetch::Fetched waiting;
    Clock::time_point fetchingEnded;
    Clock::time_point waitingEnded;
    const int before = silent.connectionCount();
    std::unique_ptr<QThread> fetcher(QThread::create([&] {
        fetching = run.issuer(silentUrl, fetchingStop.token());
        fetchingEnded = Clock::now();
    }));
    fetcher->start();
    QTRY_VERIFY_WITH_TIMEOUT(silent.connectionCount() > before, 5000);
    std::unique_ptr<QThread> waiter(QThread::create([&] {
        waiting = run.issuer(silentUrl, waitingStop.token());
        waitingEnded = Clock::now();
    }));
    waiter->start();
    QTest::qWait(200);
    Clock::time_point stopped = Clock::now();
    waitingStop.requestStop();
    QVERIFY(waiter->wait(QDeadlineTimer(2000)));
    QVERIFY(waiting.interrupted);
    qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(waitingEnded - stopped).count();
    QVERIFY2(ms < 200, qPrintable(QString::number(ms)));

    stopped = Clock::now();
    fetchingStop.requestStop();
    QVERIFY(fetcher->wait(QDeadlineTimer(2000)));
    QVERIFY(fetching.interrupted);
    QVERIFY(fetching.certificate.isNull());
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(fetchingEnded - stopped).count();
    QVERIFY2(ms < 200, qPrintable(QString::number(ms)));
}

// The check at one given address: the connection goes there, the name is
// sent (SNI, Host) and the certificate judged for it.
void TestTlsCheck::atAnAddress()
{
    TlsCheckResult bySni;
    TlsCheckResult elsewhere;
    QVERIFY(inWorker([&] {
        TlsCheck check;
        // 127.0.80.18 serves good.test only by the name the client sends.
        bySni = check.check(QUrl(QStringLiteral("https://good.test/")), QHostAddress(QStringLiteral("127.0.80.18")));
        // The expired site's server, asked for secure.test.
        elsewhere = check.check(QUrl(QStringLiteral("https://secure.test/")), QHostAddress(QStringLiteral("127.0.83.2")));
    }));
    QVERIFY2(bySni.certificateValid(), qPrintable(bySni.errorText));
    QCOMPARE(bySni.host, QStringLiteral("good.test"));
    QCOMPARE(bySni.url, QUrl(QStringLiteral("https://good.test/")));
    QCOMPARE(bySni.chain.value(0), tls.leafCertificate(QStringLiteral("good.test")));
    QCOMPARE(bySni.header.statusCode(), 200);
    QVERIFY2(tls.accessLog().filter(QStringLiteral("good.test 127.0.80.18 \"GET / HTTP/1.1\" 200 on")).size() >= 1,
             qPrintable(tls.accessLog().join('\n')));

    QCOMPARE(elsewhere.host, QStringLiteral("secure.test"));
    QVERIFY(elsewhere.has(Kind::Expired));
    QVERIFY(elsewhere.has(Kind::NameMismatch));
    QCOMPARE(elsewhere.chain.value(0), tls.leafCertificate(QStringLiteral("expired.test")));
}

void TestTlsCheck::handshakeFailure_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("part");   // of Qt's text
    QTest::addColumn<QString>("row");    // the row's catalogue code

    // The cause named in Russian where it is known; Qt's words stay in the log.
    QTest::newRow("no shared protocol (TLS 1.0 only)") << "tls10.test" << "protocol version" << "tls-old-protocol";
    QTest::newRow("closed during the handshake") << closingAddress.toString() << "closed" << "tls-handshake";
}

// Qt's words go into the log line as they are, and into the row's facts.
void TestTlsCheck::handshakeFailure()
{
    QFETCH(QString, host);
    QFETCH(QString, part);
    QFETCH(QString, row);

    const TlsCheckResult failed = checkIn(host);
    QCOMPARE(kindsOf(failed), QList<int>{int(Kind::HandshakeFailed)});
    QVERIFY(!failed.encrypted);
    const QString detail = failed.problems.first().detail;
    QVERIFY2(detail.contains(part, Qt::CaseInsensitive), qPrintable(detail));
    QCOMPARE(TlsReport::followUpLogLines(failed), QStringList{"- TLS handshake with " + host + " failed: " + detail});
    QCOMPARE(rowTexts(HttpsFindings::followUp(failed)), QStringList{"error: " + Advice::text(row, {host})});
    QCOMPARE(HttpsFindings::followUp(failed).first().facts.value(QStringLiteral("error")).toString(), detail);
}

// Two checks of one site from one object: the second makes its own
// handshake (a kept connection would hide the certificate), and a good site
// after a bad one leaves nothing of the first behind.
void TestTlsCheck::freshHandshakeEveryCheck()
{
    TlsCheckResult first;
    TlsCheckResult second;
    TlsCheckResult third;
    QVERIFY(inWorker([&] {
        TlsCheck check;
        first = check.check(QStringLiteral("secure.test"));
        second = check.check(QStringLiteral("secure.test"), QStringLiteral("/again"));
        third = check.check(QStringLiteral("expired.test"));
    }));
    QVERIFY(first.certificateValid());
    QVERIFY(second.certificateValid());
    QVERIFY(second.encrypted);
    QCOMPARE(second.chain.size(), 2);
    QCOMPARE(second.header.statusCode(), 200);
    QCOMPARE(kindsOf(third), QList<int>{int(Kind::Expired)});
    QVERIFY(!third.header.isValid());
    const QStringList log = tls.accessLog();
    QVERIFY2(log.filter(QStringLiteral("\"GET /again HTTP/1.1\" 200 on")).size() == 1, qPrintable(log.join('\n')));
}

void TestTlsCheck::expiryWarning_data()
{
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<int>("days");   // 0: no warning

    QTest::newRow("a year") << qint64(365) * 86400 << 0;
    QTest::newRow("exactly 14 days") << qint64(14) * 86400 << 0;
    QTest::newRow("just under 14 days") << qint64(14) * 86400 - 1 << 13;
    QTest::newRow("5 days and an hour") << qint64(5) * 86400 + 3600 << 5;
    QTest::newRow("an hour: at least 1") << qint64(3600) << 1;
}

// The warning row's threshold and its days left, from a valid result.
void TestTlsCheck::expiryWarning()
{
    QFETCH(qint64, secondsLeft);
    QFETCH(int, days);

    TlsCheckResult valid = checkIn(QStringLiteral("secure.test"));
    QVERIFY(valid.certificateValid());
    const QDateTime now = valid.expiry.addSecs(-secondsLeft);
    const QStringList rows = rowTexts(HttpsFindings::step(valid, now));
    if (days == 0) {
        QCOMPARE(rows, QStringList());
    } else {
        QCOMPARE(HttpsFindings::daysLeft(valid.expiry, now), days);
        QCOMPARE(rows, QStringList{"warning: Сертификат HTTPS сайта secure.test истекает "
                                   + HttpsFindings::rowDate(valid.expiry)
                                   + QStringLiteral(" (через %1 дн.). Продлите его заранее.").arg(days)});
    }
}

void TestTlsCheck::endlessBodyIsCut()
{
    // secure.test's own certificate on another port of its address: the
    // handshake is valid, and the body never ends. The check reads up to
    // the bound, keeps the status and ends there.
    EndlessBodyServer endless(TlsLab::site(QStringLiteral("secure.test")).address, 8444);
    QVERIFY(endless.startListening(tls.certificateFile(QStringLiteral("secure.test")),
                                   tls.keyFile(QStringLiteral("secure.test"))));
    TlsCheckResult got;
    // Ended by the cut, not by the 15 s bound.
    QVERIFY(inWorker([&] {
        TlsCheck check;
        got = check.check(QUrl(QStringLiteral("https://secure.test:8444/")));
    }, TlsCheck::timeoutMs / 2));
    QVERIFY2(got.certificateValid(), qPrintable(got.errorText));
    QCOMPARE(got.header.statusCode(), 200);
    QCOMPARE(got.failure, SyncHTTP::Failure::None);
    QVERIFY(got.problems.isEmpty());
    QCOMPARE(got.bodyBytesRead, maxBodyBytes);
    QVERIFY2(endless.bodyBytesSent() > maxBodyBytes, qPrintable(QString::number(endless.bodyBytesSent())));
}

void TestTlsCheck::stopDuringHandshake()
{
    using Clock = std::chrono::steady_clock;
    StopSource stop;
    TlsCheckResult got;
    Clock::time_point returned;
    const int before = silent.connectionCount();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        TlsCheck check;
        check.setStopToken(stop.token());
        got = check.check(silentAddress.toString());
        returned = Clock::now();
    }));
    thread->start();
    // Stop only once the client's hello waits on the server.
    QTRY_VERIFY_WITH_TIMEOUT(silent.connectionCount() > before, 5000);
    QTest::qWait(200);
    const Clock::time_point stopped = Clock::now();
    stop.requestStop();
    QVERIFY(thread->wait(QDeadlineTimer(5000)));
    // The wait wakes on the stop: closing the window during a handshake
    // ends the check at once.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped).count();
    QVERIFY2(ms < 200, qPrintable(QString::number(ms)));
    QVERIFY(got.interrupted);
    QVERIFY(got.problems.isEmpty());
    QCOMPARE(TlsReport::followUpLogLines(got), QStringList());
    QVERIFY(HttpsFindings::followUp(got).isEmpty());
}

void TestTlsCheck::silentServerHitsBound()
{
    // The one test that waits on purpose: the bound is 15 s, handshake included.
    QCOMPARE(TlsCheck::timeoutMs, 15000);
    QElapsedTimer elapsed;
    elapsed.start();
    const TlsCheckResult got = checkIn(silentAddress.toString());
    const qint64 ms = elapsed.elapsed();
    QVERIFY2(ms >= TlsCheck::timeoutMs && ms < TlsCheck::timeoutMs + 3000, qPrintable(QString::number(ms)));
    QVERIFY(!got.interrupted);
    QCOMPARE(kindsOf(got), QList<int>{int(Kind::NetworkError)});
    QCOMPARE(got.errorText, QStringLiteral("no response within 15000 ms"));
    QCOMPARE(TlsReport::followUpLogLines(got), QStringList{"- HTTPS request failed: no response within 15000 ms"});
    // Silent on 443 after a working http site: browsers going to https hang.
    const QList<Finding> followUp = HttpsFindings::followUp(got);
    QCOMPARE(followUp.size(), 1);
    QCOMPARE(followUp.first().code, QStringLiteral("https-timeout"));
    QCOMPARE(followUp.first().severity, Finding::Severity::Warning);
}

// A QCoreApplication: the request's event loop needs one, in any thread.
QTEST_GUILESS_MAIN(TestTlsCheck)
#include "tst_tlscheck.moc"
