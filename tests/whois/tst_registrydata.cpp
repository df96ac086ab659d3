// The registry's answers read: the .ru registry's WHOIS lines, RDAP's
// bootstrap file and domain object. Outside data: odd shapes give nothing.

#include "registrydata.h"

#include <QtTest>

class TestRegistryData : public QObject
{
    Q_OBJECT

private slots:
    void registryWhois_data();
    void registryWhois();
    void rdapServers_data();
    void rdapServers();
    void rdapExpiration_data();
    void rdapExpiration();
};

void TestRegistryData::registryWhois_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("paidTill");   // ISO 8601 UTC, or empty
    QTest::addColumn<QString>("freeDate");   // ISO date, or empty

    const QString head = QStringLiteral("% TCI Whois Service. Terms of use:\n% https://tcinet.ru/documents/whois_ru_rf.pdf\n\n");
    QTest::newRow("registered") << head + "domain:        EXAMPLE.RU\nnserver:       ns1.orvena.ru.\n"
                                          "paid-till:     2027-03-05T21:00:00Z\nfree-date:     2027-04-06\nsource:        TCI\n"
                                << "example.ru" << "2027-03-05T21:00:00Z" << "2027-04-06";
    QTest::newRow("no free date") << "domain: A.SU\npaid-till: 2026-01-01T00:00:00Z\n" << "a.su" << "2026-01-01T00:00:00Z" << "";
    QTest::newRow("CRLF lines, keys in capitals") << "Domain: XN--P1AI\r\nPAID-TILL: 2026-05-01T21:00:00Z\r\n"
                                                  << "xn--p1ai" << "2026-05-01T21:00:00Z" << "";
    QTest::newRow("a date without time") << "domain: b.ru\npaid-till: 2026-06-30\n" << "b.ru" << "2026-06-30T00:00:00Z" << "";
    QTest::newRow("the first of two objects") << "domain: c.ru\npaid-till: 2026-01-01T00:00:00Z\n\ndomain: other.ru\npaid-till: 2030-01-01T00:00:00Z\n"
                                              << "c.ru" << "2026-01-01T00:00:00Z" << "";
    QTest::newRow("not found") << "No entries found for the selected source(s).\n" << "" << "" << "";
    QTest::newRow("broken dates") << "domain: d.ru\npaid-till: 2027-02-30T25:00:00Z\nfree-date: soon\n" << "d.ru" << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
    QTest::newRow("colon first") << ":paid-till: 2026-01-01\n" << "" << "" << "";
}

void TestRegistryData::registryWhois()
{
    QFETCH(QString, answer);
    QFETCH(QString, domain);
    QFETCH(QString, paidTill);
    QFETCH(QString, freeDate);
    const RegistryData::Registration r = RegistryData::fromRegistryWhois(answer);
    QCOMPARE(r.domain, domain);
    QCOMPARE(r.paidTill.isValid() ? r.paidTill.toString(Qt::ISODate) : QString(), paidTill);
    QCOMPARE(r.freeDate.isValid() ? r.freeDate.toString(Qt::ISODate) : QString(), freeDate);
}

void TestRegistryData::rdapServers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QStringList>("servers");

    const QByteArray iana = R"({"version":"1.0","publication":"2026-01-01T00:00:00Z","services":[
        [["com","net"],["https://rdap.verisign.example/com/v1/"]],
        [["test"],["http://plain.example/rdap/","https://rdap.lab/rdap"]]]})";
    QTest::newRow("listed") << iana << "com" << QStringList{"https://rdap.verisign.example/com/v1/"};
    QTest::newRow("https first, a slash added") << iana << "test"
                                                << QStringList{"https://rdap.lab/rdap/", "http://plain.example/rdap/"};
    QTest::newRow("letter case") << iana << "NET" << QStringList{"https://rdap.verisign.example/com/v1/"};
    QTest::newRow("not listed") << iana << "org" << QStringList{};
    QTest::newRow("not JSON") << QByteArray("<html>") << "com" << QStringList{};
    QTest::newRow("odd shapes") << QByteArray(R"({"services":[1,[[]],[["com"],[2,null,"","ftp://x/"]]]})") << "com"
                                << QStringList{};
}

void TestRegistryData::rdapServers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, tld);
    QFETCH(QStringList, servers);
    QCOMPARE(RegistryData::rdapServers(json, tld), servers);
}

void TestRegistryData::rdapExpiration_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("expiration");

    QTest::newRow("RFC 9083 domain") << QByteArray(R"({"objectClassName":"domain","ldhName":"EXAMPLE.COM","events":[
        {"eventAction":"registration","eventDate":"1995-08-14T04:00:00Z"},
        {"eventAction":"expiration","eventDate":"2028-08-13T04:00:00Z"}]})") << "example.com" << "2028-08-13T04:00:00Z";
    QTest::newRow("milliseconds and an offset") << QByteArray(R"({"events":[{"eventAction":"expiration","eventDate":"2028-08-13T07:00:00.250+03:00"}]})")
                                                << "" << "2028-08-13T04:00:00Z";
    QTest::newRow("no expiration event") << QByteArray(R"({"ldhName":"a.test","events":[{"eventAction":"last changed","eventDate":"2026-01-01T00:00:00Z"}]})")
                                         << "a.test" << "";
    QTest::newRow("an error object") << QByteArray(R"({"errorCode":404,"title":"Not Found"})") << "" << "";
    QTest::newRow("events not a list") << QByteArray(R"({"events":{"eventAction":"expiration"}})") << "" << "";
    QTest::newRow("not JSON") << QByteArray("\x01\x02") << "" << "";
}

void TestRegistryData::rdapExpiration()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, domain);
    QFETCH(QString, expiration);
    const RegistryData::Registration r = RegistryData::fromRdap(json);
    QCOMPARE(r.domain, domain);
    QCOMPARE(r.paidTill.isValid() ? r.paidTill.toString(Qt::ISODate) : QString(), expiration);
}

QTEST_APPLESS_MAIN(TestRegistryData)
#include "tst_registrydata.moc"
