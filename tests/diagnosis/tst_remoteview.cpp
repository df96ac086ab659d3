// What the check service's view of a site beside this computer's means:
// the judge alone, from the two views, and how the service's answer is read.

#include "advice.h"
#include "remoteview.h"

#include <QJsonDocument>
#include <QtTest>

using RemoteView::Page;

namespace {

const QString goodCert = QStringLiteral("aa11");
const QString otherCert = QStringLiteral("bb22");

Page page(int status, const QString &finalUrl, const QString &error = QString(), const QString &sha256 = QString(),
          const QString &issuer = QString())
{
    return Page{status, finalUrl, error, sha256, issuer};
}

RemoteView::Service service(const Page &http, const Page &https, const QString &refused = QString())
{
    RemoteView::Service s;
    s.answered = true;
    s.client = QStringLiteral("198.51.100.23");
    s.addresses << RemoteView::Address{QStringLiteral("127.0.86.2"), refused, http, https};
    return s;
}

const Page siteHttp = page(200, QStringLiteral("http://site.test/"));
const Page siteHttps = page(200, QStringLiteral("https://site.test/"), {}, goodCert, QStringLiteral("Lab Issuing CA"));

} // namespace

Q_DECLARE_METATYPE(RemoteView::Page)
Q_DECLARE_METATYPE(RemoteView::Service)

class TestRemoteView : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void notAnswered();
    void answerRead_data();
    void answerRead();
    // The name the service is asked about for the name opened here.
    void serviceDomain_data();
    void serviceDomain();
};

void TestRemoteView::judge_data()
{
    QTest::addColumn<Page>("localHttp");
    QTest::addColumn<Page>("localHttps");
    QTest::addColumn<RemoteView::Service>("remote");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("firstArgs");
    QTest::addColumn<bool>("same");

    const QStringList clientOnly{QStringLiteral("client-address")};
    QTest::newRow("both sides open it") << siteHttp << siteHttps << service(siteHttp, siteHttps) << clientOnly
                                        << QStringList{QStringLiteral("198.51.100.23")} << true;
    QTest::newRow("down for everyone")
        << page(0, QStringLiteral("http://site.test/"), QStringLiteral("Connection refused"))
        << page(0, QStringLiteral("https://site.test/"), QStringLiteral("Connection refused"))
        << service(page(0, QStringLiteral("http://site.test/"), QStringLiteral("Connection refused")),
                   page(0, QStringLiteral("https://site.test/"), QStringLiteral("Connection refused")))
        << clientOnly << QStringList{QStringLiteral("198.51.100.23")} << true;
    QTest::newRow("403 here, 200 there")
        << page(403, QStringLiteral("http://site.test/")) << page(0, QString(), QStringLiteral("Connection refused"))
        << service(siteHttp, page(0, QString(), QStringLiteral("Connection refused")))
        << QStringList{QStringLiteral("remote-ok-local-fails"), QStringLiteral("client-address")}
        << QStringList{QStringLiteral("200"), Advice::text(QStringLiteral("remote-local-status"), {QStringLiteral("403")}),
                       QStringLiteral("198.51.100.23")} << false;
    QTest::newRow("no answer here, https there")
        << page(0, QStringLiteral("http://site.test/"), QStringLiteral("no response within 15000 ms"))
        << page(0, QStringLiteral("https://site.test/"), QStringLiteral("no response within 15000 ms"))
        << service(page(0, QString(), QStringLiteral("Connection refused")), siteHttps)
        << QStringList{QStringLiteral("remote-ok-local-fails"), QStringLiteral("client-address")}
        // The row says it in Russian; the backend's words stay in the facts.
        << QStringList{QStringLiteral("200"), Advice::text(QStringLiteral("remote-local-no-answer")), QStringLiteral("198.51.100.23")}
        << false;
    QTest::newRow("https still opens here") << page(403, QStringLiteral("http://site.test/")) << siteHttps
                                            << service(siteHttp, siteHttps) << clientOnly
                                            << QStringList{QStringLiteral("198.51.100.23")} << true;
    QTest::newRow("another page here")
        << page(200, QStringLiteral("http://blockpage.test/")) << siteHttps << service(siteHttp, siteHttps)
        << QStringList{QStringLiteral("local-page-differs"), QStringLiteral("client-address")}
        << QStringList{QStringLiteral("http://blockpage.test/"), QStringLiteral("http://site.test/")} << false;
    QTest::newRow("the same redirect on both sides")
        << page(200, QStringLiteral("http://site.test/home")) << siteHttps
        << service(page(200, QStringLiteral("http://site.test/home")), siteHttps) << clientOnly
        << QStringList{QStringLiteral("198.51.100.23")} << true;
    QTest::newRow("a certificate of another authority here")
        << siteHttp << page(0, QStringLiteral("https://site.test/"), QStringLiteral("untrusted"), otherCert,
                            QStringLiteral("Antivirus Root"))
        << service(siteHttp, siteHttps)
        << QStringList{QStringLiteral("tls-intercepted"), QStringLiteral("client-address")}
        << QStringList{QStringLiteral("Antivirus Root")} << false;
    QTest::newRow("another certificate of the same authority")
        << siteHttp << page(200, QStringLiteral("https://site.test/"), {}, otherCert, QStringLiteral("Lab Issuing CA"))
        << service(siteHttp, siteHttps) << clientOnly << QStringList{QStringLiteral("198.51.100.23")} << true;
    QTest::newRow("no https there to compare with")
        << siteHttp << page(0, QStringLiteral("https://site.test/"), QStringLiteral("untrusted"), otherCert,
                            QStringLiteral("Antivirus Root"))
        << service(siteHttp, page(0, QString(), QStringLiteral("Connection refused"))) << clientOnly
        << QStringList{QStringLiteral("198.51.100.23")} << true;
    QTest::newRow("the service refused the address")
        << page(403, QStringLiteral("http://site.test/")) << page(0, QString(), QStringLiteral("refused"))
        << service(Page(), Page(), QStringLiteral("private")) << clientOnly
        << QStringList{QStringLiteral("198.51.100.23")} << true;
}

void TestRemoteView::judge()
{
    QFETCH(Page, localHttp);
    QFETCH(Page, localHttps);
    QFETCH(RemoteView::Service, remote);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, firstArgs);
    QFETCH(bool, same);

    const RemoteView::Judgement j = RemoteView::judge(QStringLiteral("site.test"), localHttp, localHttps, remote);
    QStringList got;
    for (const LocalResolution::Note &note : j.notes) {
        got << note.code;
        QVERIFY2(Advice::has(note.code), qPrintable(note.code));
    }
    QCOMPARE(got, codes);
    QCOMPARE(j.notes.first().args, firstArgs);
    // What failed here, in the backend's words, is kept for support.
    if (codes.first() == QLatin1String("remote-ok-local-fails"))
        QCOMPARE(j.notes.first().facts.value(QStringLiteral("localError")).toString(), localHttp.error);
    QCOMPARE(j.notes.last().args, QStringList{QStringLiteral("198.51.100.23")});
    QCOMPARE(j.logLines.size(), 1);
    const QString line = j.logLines.first();
    QVERIFY2(line.startsWith(same ? QStringLiteral("+ The check service sees the same: ")
                                  : QStringLiteral("- The check service sees otherwise: ")),
             qPrintable(line));
}

void TestRemoteView::notAnswered()
{
    RemoteView::Service down;
    down.error = QStringLiteral("Connection refused");
    const RemoteView::Judgement j = RemoteView::judge(QStringLiteral("site.test"), siteHttp, siteHttps, down);
    QCOMPARE(j.logLines, QStringList{QStringLiteral("- The check service did not answer: Connection refused")});
    QVERIFY(j.notes.isEmpty());
}

void TestRemoteView::answerRead_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("summary");

    QTest::newRow("two addresses")
        << QByteArray(R"({"client":"198.51.100.23","time":"t","domain":"site.test","dns":{},"addresses":[
            {"address":"127.0.86.2","http":{"status":200,"finalUrl":"http://site.test/"},
             "https":{"status":0,"error":"Connection refused"}},
            {"address":"10.0.0.1","refused":"private"}]})")
        << true << "127.0.86.2 http 200, https Connection refused; 10.0.0.1 not checked (private)";
    // The domain's own entries are what this computer's look is set against;
    // www's travel in the answer only.
    QTest::newRow("the domain's and www's")
        << QByteArray(R"({"client":"198.51.100.23","addresses":[
            {"host":"site.test","address":"127.0.86.2","http":{"status":200},"https":{"status":200}},
            {"host":"www.site.test","address":"127.0.86.3","http":{"status":503},"https":{"status":0,"error":"x"}}]})")
        << true << "127.0.86.2 http 200, https 200";
    QTest::newRow("www's only") << QByteArray(R"({"client":"198.51.100.23","addresses":[
            {"host":"www.site.test","address":"127.0.86.3","http":{"status":200},"https":{"status":200}}]})")
        << true << "127.0.86.3 http 200, https 200";
    QTest::newRow("no address") << QByteArray(R"({"client":"198.51.100.23","addresses":[]})") << true << "no address";
    QTest::newRow("an error object") << QByteArray(R"({"error":"more than 10 checks a minute"})") << false << "";
    QTest::newRow("a control character from the service")
        << QByteArray(R"({"client":"x","addresses":[{"address":"1.2.3.4","http":{"status":0,"error":"bad\u001b[31m"},"https":{"status":200}}]})")
        << true << "1.2.3.4 http bad\\u{001B}[31m, https 200";
}

void TestRemoteView::answerRead()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, answered);
    QFETCH(QString, summary);
    const RemoteView::Service s = RemoteView::Service::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(s.answered, answered);
    if (answered)
        QCOMPARE(RemoteView::summary(RemoteView::addressesOf(s, QStringLiteral("site.test"))), summary);
}

void TestRemoteView::serviceDomain_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("asked");
    QTest::newRow("the domain") << "site.test" << "site.test";
    QTest::newRow("www of it") << "www.site.test" << "site.test";
    QTest::newRow("WWW in capitals") << "WWW.site.test" << "site.test";
    QTest::newRow("another host") << "shop.site.test" << "shop.site.test";
    QTest::newRow("www as the domain itself") << "www.ru" << "www.ru";
    QTest::newRow("www inside a label") << "wwwsite.test" << "wwwsite.test";
}

void TestRemoteView::serviceDomain()
{
    QFETCH(QString, host);
    QFETCH(QString, asked);
    QCOMPARE(RemoteView::serviceDomain(host), asked);
}

QTEST_APPLESS_MAIN(TestRemoteView)
#include "tst_remoteview.moc"
