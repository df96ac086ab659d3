// Whole diagnosis runs of the worker in the lab (real NSD and Unbound, the
// WHOIS responder, nginx), each judged on its log lines and report rows in
// order and on the way the run ended.

#include "dns.h"
#include "dnsreplybuilder.h"
#include "scenariolab.h"
#include "scripteddnsserver.h"
#include "tester.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Advice texts of the report rows.
const QString staleNsAdvice = QString::fromUtf8("NS записи на сервере вашего интернет-провайдера отличаются от действительных. Возможно вы недавно переделегировали домен.\nПроблема в кеше DNS. Нужно подождать пока он обновится.");
const QString staleAAdvice = QString::fromUtf8("A запись на сервере вашего интернет-провайдера отличается от действительной. Возможно вы недавно ее изменяли. Проблема в кеше DNS. Нужно подождать пока он обновится.");
const QString foreignNsClosing = QString::fromUtf8("Возможно Ваш домен размещен на другом хостинге. Вы можете перенести домен на хостинг «Орвена», если захотите.");
const QString foreignAClosing = QString::fromUtf8("Возможно Ваш сайт размещен на другом хостинге. Если это не так, то проверьте A записи вашего домена. Возможно они неверные.");
const QString noAddressAdvice = QString::fromUtf8("На Вашем домене отсутствуют A и CNAME записи. Это означает что сайт не будет доступен для посетителей.");
const QString manyAAdvice = QString::fromUtf8("На Вашем домене присутствуют более одной A записи. Это может приводить к ошибкам в работе сайта. Если Вам не нужно более одной A записи, то скорее всего это ошибка и лишние записи нужно удалить.");
const QString manyCnameAdvice = QString::fromUtf8("На Вашем домене присутствуют более одной CNAME записи. Это может приводить к ошибкам в работе сайта. Если Вам не нужно более одной CNAME записи, то скорее всего это ошибка и лишние записи нужно удалить.");
const QString aAndCnameAdvice = QString::fromUtf8("На Вашем домене присутствуют и A и CNAME записи. Скорее всего это ошибка и CNAME запись нужно удалить.");
const QString badCodeAdvice = QString::fromUtf8("Судя по коду ответа веб-сервера у вас на сайте ошибка. Обратитесь в техническую поддержку.");
const QString noLocationAdvice = QString::fromUtf8("Ваш сайт выдает неверные заголовки при редиректе. Обратитесь к разработчикам.");
const QString endlessAdvice = QString::fromUtf8("На Вашем сайте бесконечная цепочка редиректов. Проверьте содержимое файла .htaccess.");
const QString noDnsAdvice = QString::fromUtf8("Нет ответа от DNS сервера. Либо DNS сервер не доступен, либо у вас отсутствует подключение к интернету.");
const QString notDelegatedMessage = QString::fromUtf8("Домен не делегирован. Обычно это означает что он свободен или истек. Либо владелец не указал NS сервера.");
const QString zoneMessage = QString::fromUtf8("Не удалось получить иформацию о домене, хотя он делегирован. Обычно это означает, что зона удалена. Попробуйте привязать домен.");
const QString whoisMessage = QString::fromUtf8("Таймаут при попытке соединения с WHOIS сервером. Возможно Вы не подключены к интернету. Или удаленный сервер не отвечает.");

QString foreignNs(const QString &host)
{
    return QString::fromUtf8("Для Вашего домена указан DNS сервер %1, который не является DNS сервером хостинга «Орвена».").arg(host);
}

QString foreignA(const QString &address)
{
    return QString::fromUtf8("Для Вашего сайта указана A запись на ip адрес(%1), который не является ip адресом хостинга «Орвена».").arg(address);
}

QString warning(const QString &advice) { return QStringLiteral("warning: ") + advice; }
QString errorRow(const QString &advice) { return QStringLiteral("error: ") + advice; }

// What one run emitted.
struct Run
{
    QStringList log;
    QStringList errors;
    bool finished = false;
    QString result;
    bool ok = false;
    QStringList rows;  // "warning: advice" / "error: advice", in report order
};

Run diagnose(const QString &domain)
{
    Tester tester;
    QSignalSpy logs(&tester, &Tester::log);
    QSignalSpy errors(&tester, &Tester::error);
    QSignalSpy verdicts(&tester, qOverload<QString, bool>(&Tester::finished));
    tester.domain = domain;
    tester.start();
    if (!tester.wait(120000))
        qFatal("the run of %s did not end", qPrintable(domain));

    Run run;
    for (const QList<QVariant> &args : logs)
        run.log << args.at(0).toString();
    for (const QList<QVariant> &args : errors)
        run.errors << args.at(0).toString();
    if (!verdicts.isEmpty()) {
        run.finished = true;
        run.result = verdicts.first().at(0).toString();
        run.ok = verdicts.first().at(1).toBool();
        if (verdicts.size() > 1)
            qFatal("more than one verdict for %s", qPrintable(domain));
    }
    static const QRegularExpression row(QStringLiteral(
        "<tr><td><img src=\":/icons/(warning|error)\\.png\"/></td><td>(.*?)</td></tr>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = row.globalMatch(run.result); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        run.rows << m.captured(1) + QStringLiteral(": ") + m.captured(2);
    }
    return run;
}

// True when every expected line occurs in log in this order. An expected
// line that ends with "*" matches any line that begins with the rest.
bool inOrder(const QStringList &log, const QStringList &expected, QString *missing)
{
    int at = 0;
    for (const QString &want : expected) {
        const bool prefix = want.endsWith(QLatin1Char('*'));
        const QString text = prefix ? want.chopped(1) : want;
        while (at < log.size() && !(prefix ? log[at].startsWith(text) : log[at] == text))
            ++at;
        if (at == log.size()) {
            *missing = want;
            return false;
        }
        ++at;
    }
    return true;
}

// The run's own lines: without those of its resolver and WHOIS client.
QStringList ownLines(const QStringList &log)
{
    QStringList own;
    for (const QString &line : log) {
        if (line.startsWith(QLatin1String("Resolving ")) || line.startsWith(QLatin1String("dns: "))
            || line.startsWith(QLatin1String("whois: ")) || line.endsWith(QLatin1String(", adjusting query")))
            continue;
        own << line;
    }
    return own;
}

const QStringList httpOk = {QStringLiteral("Sending HTTP request..."),
                            QStringLiteral("HTTP request finished in *"),
                            QStringLiteral("+ HTTP Response code is 200 Ok")};

} // namespace

class TestDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void healthyDomainReadsLineForLine();
    void scenarios_data();
    void scenarios();
    void fatalEnds_data();
    void fatalEnds();
    void hostInsideZoneDiagnosesTheZone();
    void sameForeignAddressTwice();
    void hangingWhoisServer();
    void ispResolverDown();
    void cleanupTestCase();

private:
    ScenarioLab lab;
};

void TestDiagnosis::initTestCase()
{
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
}

void TestDiagnosis::cleanupTestCase()
{
    lab.stop();
}

void TestDiagnosis::healthyDomainReadsLineForLine()
{
    const Run run = diagnose(QStringLiteral("good.test"));
    const QStringList expected = {
        QStringLiteral("Running test for good.test"),
        QStringLiteral("Recursive NS lookup result:\n*"),
        QStringLiteral("Provider NS lookup result:\n*"),
        QStringLiteral("+ NS records at ISP DNS are up to date"),
        QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
        QStringLiteral("+ ns2.orvena.ru(127.0.10.2) NS server IP belongs to Orvena"),
        QStringLiteral("Recursive A lookup result:\n*"),
        QStringLiteral("Provider A lookup result:\n*"),
        QStringLiteral("+ A record at ISP DNS is up to date"),
        QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
        QStringLiteral("Sending HTTP request..."),
        QStringLiteral("HTTP request finished in *"),
        QStringLiteral("+ HTTP Response code is 200 Ok"),
    };
    const QStringList own = ownLines(run.log);
    QVERIFY2(own.size() == expected.size(), qPrintable(own.join(QLatin1String("\n|"))));
    QString missing;
    QVERIFY2(inOrder(own, expected, &missing), qPrintable(missing + QLatin1String("\n---\n") + own.join(QLatin1String("\n|"))));

    // The dumps hold the records and the answering server's line.
    QVERIFY2(own[1].contains(QStringLiteral("ns1.orvena.ru")) && own[1].contains(QStringLiteral("ns2.orvena.ru"))
                 && own[1].contains(QStringLiteral(";; SERVER: ")),
             qPrintable(own[1]));
    QVERIFY2(own[2].contains(QStringLiteral("#53(127.0.53.1)")), qPrintable(own[2]));
    QVERIFY2(own[6].contains(QStringLiteral("127.0.80.1")), qPrintable(own[6]));
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.finished);
    QVERIFY(run.ok);
    QCOMPARE(run.result, QString::fromUtf8("Проблем не выявлено"));
}

void TestDiagnosis::scenarios_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("lines");  // in this order, among the others
    QTest::addColumn<QStringList>("rows");   // exactly these, in this order

    QTest::newRow("stale NS at the ISP") << "stale-ns.test"
        << QStringList{QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n*"),
                       QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("+ A record at ISP DNS is up to date")}
        + httpOk
        << QStringList{warning(staleNsAdvice)};
    QTest::newRow("stale A at the ISP") << "stale-a.test"
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n*"),
                       QStringLiteral("+ A record IP(127.0.80.18) belongs to Orvena")}
        + httpOk
        << QStringList{warning(staleAAdvice)};
    QTest::newRow("registered after the ISP cached its absence") << "late.test"
        << QStringList{QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- HTTP request failed: *"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{warning(staleNsAdvice), warning(staleAAdvice), errorRow(badCodeAdvice)};
    QTest::newRow("one of two name servers foreign") << "mixed-ns.test"
        << QStringList{QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena")}
        + httpOk
        << QStringList{warning(foreignNs(QStringLiteral("ns.foreign.test"))), warning(foreignNsClosing)};
    QTest::newRow("all name servers and the address foreign") << "elsewhere.test"
        << QStringList{QStringLiteral("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                       QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena")}
        + httpOk
        << QStringList{warning(foreignNs(QStringLiteral("ns.foreign.test"))), warning(foreignNsClosing),
                       warning(foreignA(QStringLiteral("127.0.90.1"))), warning(foreignAClosing)};
    QTest::newRow("a name server that does not resolve") << "badns.test"
        << QStringList{QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("- ns.missing.test NS server name does not resolve to an IP address")}
        + httpOk
        << QStringList{warning(foreignNs(QStringLiteral("ns.missing.test"))), warning(foreignNsClosing)};
    QTest::newRow("foreign address") << "foreign-a.test"
        << QStringList{QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena")} + httpOk
        << QStringList{warning(foreignA(QStringLiteral("127.0.90.1"))), warning(foreignAClosing)};
    QTest::newRow("two A records") << "multi-a.test"
        << QStringList{QStringLiteral("+ A record IP(*"), QStringLiteral("+ A record IP(*"),
                       QStringLiteral("- more than one A record is present")}
        + httpOk
        << QStringList{warning(manyAAdvice)};
    QTest::newRow("a CNAME and the two A records behind it") << "www.cname.test"
        << QStringList{QStringLiteral("Running test for www.cname.test"),
                       QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("+ A record IP(*"), QStringLiteral("+ A record IP(*"),
                       QStringLiteral("- more than one A record is present"),
                       QStringLiteral("- both A and CNAME found")}
        + httpOk
        << QStringList{warning(manyAAdvice), warning(aAndCnameAdvice)};
    QTest::newRow("two CNAME records") << "www.twocname.test"
        << QStringList{QStringLiteral("- more than one CNAME record is present"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{warning(manyCnameAdvice), errorRow(badCodeAdvice)};
    QTest::newRow("no address record") << "noaddr.test"
        << QStringList{QStringLiteral("- no A or CNAME records found"),
                       QStringLiteral("Sending HTTP request..."),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow(noAddressAdvice), errorRow(badCodeAdvice)};
    QTest::newRow("a referral without glue") << "glueless.test"
        << QStringList{QStringLiteral("+ dns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.2) belongs to Orvena"),
                       QStringLiteral("+ HTTP Response code is 301 Moved Permanently")}
        << QStringList{};

    // The web server's answer.
    const QString sent = QStringLiteral("Sending HTTP request to *");
    QTest::newRow("301 then 200") << "redirect301.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to http://redirect301.test/home..."),
                       QStringLiteral("HTTP request finished in *"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{};
    QTest::newRow("307 then 200") << "redirect307.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 307 Temporary Redirect"),
                       sent, QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{};
    QTest::newRow("302 is not followed") << "redirect302.test"
        << QStringList{QStringLiteral("- HTTP Response code is 302")}
        << QStringList{errorRow(badCodeAdvice)};
    QTest::newRow("308 is not followed") << "redirect308.test"
        << QStringList{QStringLiteral("- HTTP Response code is 308")}
        << QStringList{errorRow(badCodeAdvice)};
    QTest::newRow("301 without Location") << "nolocation.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("No 'Location' header - giving up"),
                       QStringLiteral("- HTTP Response code is 301")}
        << QStringList{errorRow(noLocationAdvice), errorRow(badCodeAdvice)};
    QStringList endless;
    for (int i = 0; i < 10; ++i)
        endless << QStringLiteral("Sending HTTP request to http://loop.test/...");
    QTest::newRow("endless chain") << "loop.test"
        << endless + QStringList{QStringLiteral("Max redirection depth is reached - giving up"),
                                 QStringLiteral("- HTTP Response code is 301")}
        << QStringList{errorRow(endlessAdvice), errorRow(badCodeAdvice)};
    QTest::newRow("nine redirects then 200") << "chain9.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://chain9.test/9..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{};
    QTest::newRow("the tenth redirect answers 200") << "chain10.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://chain10.test/10..."),
                       QStringLiteral("Max redirection depth is reached - giving up"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{errorRow(endlessAdvice)};
    QTest::newRow("https Location with a port and a query") << "https.test"
        << QStringList{QStringLiteral("Sending HTTP request to https://https.test:8443/home?from=front..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{};
    QTest::newRow("relative Location") << "relative-root.test"
        << QStringList{QStringLiteral("Sending HTTP request to /index.php..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{};
    QTest::newRow("redirect to a host that refuses") << "to-refused.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://refused.test/..."),
                       QStringLiteral("- HTTP request failed: *"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow(badCodeAdvice)};
    QTest::newRow("no web server at the address") << "noweb.test"
        << QStringList{QStringLiteral("- HTTP request failed: *"), QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow(badCodeAdvice)};
    QTest::newRow("a web server that never answers") << "silent.test"
        << QStringList{QStringLiteral("- HTTP request failed: *"), QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow(badCodeAdvice)};
}

void TestDiagnosis::scenarios()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);

    const Run run = diagnose(domain);
    const QString log = run.log.join(QLatin1String("\n|"));
    QCOMPARE(run.log.value(0), QStringLiteral("Running test for ") + domain);
    QString missing;
    QVERIFY2(inOrder(run.log, lines, &missing), qPrintable(missing + QLatin1String("\n--- log:\n|") + log));
    QVERIFY2(run.finished, qPrintable(log));
    QVERIFY2(run.rows == rows, qPrintable(run.rows.join(QLatin1String("\n")) + QLatin1String("\n--- log:\n|") + log));
    QCOMPARE(run.ok, rows.isEmpty());
    if (rows.isEmpty())
        QCOMPARE(run.result, QString::fromUtf8("Проблем не выявлено"));
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
}

void TestDiagnosis::fatalEnds_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("free domain") << "free.test" << "domain is not delegated" << notDelegatedMessage;
    QTest::newRow("lame delegation") << "lame.test" << "Recursive NS lookup failed though domain is delegated" << zoneMessage;
}

void TestDiagnosis::fatalEnds()
{
    QFETCH(QString, domain);
    QFETCH(QString, line);
    QFETCH(QString, message);

    const Run run = diagnose(domain);
    QVERIFY2(!run.finished, qPrintable(run.result));
    QCOMPARE(run.errors, QStringList{message});
    QCOMPARE(ownLines(run.log), (QStringList{QStringLiteral("Running test for ") + domain, line}));
}

void TestDiagnosis::hostInsideZoneDiagnosesTheZone()
{
    const Run run = diagnose(QStringLiteral("www.good.test"));
    QCOMPARE(run.log.value(0), QStringLiteral("Running test for www.good.test"));
    QVERIFY2(run.log.contains(QStringLiteral("www.good.test belongs to good.test, adjusting query")),
             qPrintable(run.log.join(QLatin1String("\n|"))));
    // Every later lookup asks for the zone itself.
    bool askedZoneA = false;
    for (const QString &line : run.log) {
        if (line.startsWith(QLatin1String("Resolving ")) && line.contains(QLatin1String(" IN A at ")))
            askedZoneA = askedZoneA || line.startsWith(QLatin1String("Resolving good.test IN A at "));
        QVERIFY2(!(line.startsWith(QLatin1String("Resolving www.good.test IN A "))), qPrintable(line));
    }
    QVERIFY(askedZoneA);
    QVERIFY(run.finished);
    QVERIFY2(run.ok, qPrintable(run.result));
}

void TestDiagnosis::sameForeignAddressTwice()
{
    // No zone file can hold the same record twice, so dupaddr.test is served
    // by a scripted server whose A answer repeats its one foreign address.
    const QString serverAddress = QStringLiteral("127.0.99.53");
    ScriptedDnsServer server(serverAddress, [&](const QByteArray &query) {
        using S = DnsReplyBuilder::Section;
        const QString name = DnsReplyBuilder::queryName(query).toLower();
        const quint16 type = DnsReplyBuilder::queryType(query);
        DnsReplyBuilder reply(query);
        reply.setAuthoritative(true);
        if (name == QLatin1String("dupaddr.test") && type == 2)
            reply.addNs(S::Answer, QStringLiteral("dupaddr.test"), QStringLiteral("ns.dupaddr.test"));
        else if (name == QLatin1String("dupaddr.test") && type == 1)
            reply.addA(S::Answer, name, QStringLiteral("127.0.90.1")).addA(S::Answer, name, QStringLiteral("127.0.90.1"));
        else if (name == QLatin1String("ns.dupaddr.test") && type == 1)
            reply.addA(S::Answer, name, serverAddress);
        else
            reply.addSoa(S::Authority, QStringLiteral("dupaddr.test"));
        return QList<QByteArray>{reply.build()};
    });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QString tld = lab.world().zoneText(QStringLiteral("test"));
    QVERIFY2(lab.world().setZone(QStringLiteral("test"),
                                 tld + QStringLiteral("dupaddr.test.      IN NS   ns.dupaddr.test.\n"
                                                      "ns.dupaddr.test.   IN A    127.0.99.53\n")),
             qPrintable(lab.world().errorText()));

    const Run run = diagnose(QStringLiteral("dupaddr.test"));
    QVERIFY(lab.world().setZone(QStringLiteral("test"), tld));

    QString missing;
    QVERIFY2(inOrder(run.log,
                     {QStringLiteral("- ns.dupaddr.test(127.0.99.53) NS server IP does not belong to Orvena"),
                      QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena"),
                      QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena"),
                      QStringLiteral("- more than one A record is present")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QCOMPARE(run.rows, (QStringList{warning(foreignNs(QStringLiteral("ns.dupaddr.test"))),
                                    warning(foreignNsClosing),
                                    warning(foreignA(QStringLiteral("127.0.90.1"))),
                                    warning(foreignA(QStringLiteral("127.0.90.1"))),
                                    warning(foreignAClosing),
                                    warning(manyAAdvice)}));
    QVERIFY(run.finished);
}

void TestDiagnosis::hangingWhoisServer()
{
    // Every WHOIS answer now never ends: each address waits out its bound,
    // counts as foreign, and the run goes on to its verdict.
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Hang), qPrintable(lab.errorText()));
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));

    QCOMPARE(run.errors, (QStringList{whoisMessage, whoisMessage, whoisMessage}));
    QString missing;
    QVERIFY2(inOrder(run.log,
                     {QStringLiteral("whois: Timeout while wating for data"),
                      QStringLiteral("- ns1.orvena.ru(127.0.10.1) NS server IP does not belong to Orvena"),
                      QStringLiteral("whois: Timeout while wating for data"),
                      QStringLiteral("- ns2.orvena.ru(127.0.10.2) NS server IP does not belong to Orvena"),
                      QStringLiteral("whois: Timeout while wating for data"),
                      QStringLiteral("- A record IP(127.0.80.1) does not belong to Orvena"),
                      QStringLiteral("+ HTTP Response code is 200 Ok")},
                     &missing),
             qPrintable(missing));
    QCOMPARE(run.rows, (QStringList{warning(foreignNs(QStringLiteral("ns1.orvena.ru"))),
                                    warning(foreignNs(QStringLiteral("ns2.orvena.ru"))),
                                    warning(foreignNsClosing),
                                    warning(foreignA(QStringLiteral("127.0.80.1"))),
                                    warning(foreignAClosing)}));
    QVERIFY(run.finished);
}

void TestDiagnosis::ispResolverDown()
{
    // Last: the ISP resolver loses its cache when it comes back.
    lab.world().stopServer(LabWorld::Server::Isp);
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY(lab.world().startServer(LabWorld::Server::Isp));

    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("Recursive NS lookup result:\n*"),
                               QStringLiteral("No reponse from DNS, bailing out")}, &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.rows, QStringList{errorRow(noDnsAdvice)});
}

QTEST_GUILESS_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
