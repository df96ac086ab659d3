// The catalogue library alone: the texts behind the codes the DNS and WHOIS
// clients and the DNS records dialog name their messages by, and the report
// as rows, which every view of it (the window's HTML, the copied and saved
// text, orvena-check) is rendered from.

#include "advice.h"
#include "dns.h"
#include "finding.h"
#include "report.h"
#include "whois.h"

#include <QRegularExpression>
#include <QtTest>

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void clientErrorCodes_data();
    void clientErrorCodes();
    void dialogTexts_data();
    void dialogTexts();
    void rows_data();
    void rows();
    void tableImageSource();
};

void TestCatalogue::clientErrorCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");

    // Every code the clients' error signals carry, and the text the user
    // has always read for it.
    QTest::newRow("dns: direct question unanswered")
        << QString::fromLatin1(Dns::timeoutError)
        << QString::fromUtf8("Нет ответа от DNS-сервера. Возможно, у вашего интернет-провайдера технические проблемы или нет подключения к интернету.");
    QTest::newRow("whois: query failed")
        << QString::fromLatin1(Whois::timeoutError)
        << QString::fromUtf8("Нет ответа от сервера WHOIS. Возможно, вы не подключены к интернету или сервер не отвечает.");
}

void TestCatalogue::clientErrorCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, text);

    QVERIFY2(Advice::has(code), qPrintable(code));
    QCOMPARE(Advice::text(code), text);
    // A run hands its clients' codes to its error sink without their
    // arguments: a text with a %1 would reach the user unfilled.
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    QVERIFY2(!Advice::text(code).contains(marker), qPrintable(Advice::text(code)));
}

void TestCatalogue::dialogTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");

    // The dialog's texts that its own suite does not reach (a hosting
    // server that cannot be found, a walk that fails, a stop under way).
    QTest::newRow("waiting") << "dialog-waiting" << QStringList() << QString::fromUtf8("Жду ответа…");
    QTest::newRow("stopping") << "dialog-stopping" << QStringList() << QString::fromUtf8("Останавливаю запрос…");
    QTest::newRow("hosting server unknown")
        << "dialog-no-hosting-server" << QStringList{QStringLiteral("ns1.orvena.ru")}
        << QString::fromUtf8("Не удалось определить адрес DNS-сервера «Орвена» (ns1.orvena.ru), поэтому запрос не "
                             "отправлен. Проверьте подключение к интернету.");
    QTest::newRow("walk failed")
        << "dialog-walk-failed" << QStringList()
        << QString::fromUtf8("Не удалось получить ответ, спускаясь от корневых DNS-серверов: ни один сервер на пути "
                             "не дал пригодного ответа.");
    QTest::newRow("server failed") << "dialog-server-failed" << QStringList{QStringLiteral("192.0.2.53")}
                                   << QString::fromUtf8("DNS-сервер 192.0.2.53 не дал пригодного ответа.");
    QTest::newRow("no flags") << "dialog-no-flags" << QStringList() << QString::fromUtf8("нет");
    QTest::newRow("NOTIMP") << "dialog-rcode-notimp" << QStringList() << QString::fromUtf8("запрос не поддерживается");
}

void TestCatalogue::dialogTexts()
{
    QFETCH(QString, code);
    QFETCH(QStringList, args);
    QFETCH(QString, text);

    QVERIFY2(Advice::has(code), qPrintable(code));
    QCOMPARE(Advice::text(code, args), text);
}

namespace {

Finding finding(Finding::Severity severity, const QString &code, const QString &advice,
                const QVariantMap &facts = {})
{
    return Finding{severity, code, advice, facts};
}

} // namespace

void TestCatalogue::rows_data()
{
    QTest::addColumn<QList<Finding>>("findings");
    QTest::addColumn<QStringList>("icons");

    using S = Finding::Severity;
    const QVariantMap facts{{QStringLiteral("address"), QStringLiteral("192.0.2.1")}};
    QTest::newRow("no findings") << QList<Finding>() << QStringList();
    QTest::newRow("one of each severity")
        << QList<Finding>{finding(S::Error, QStringLiteral("no-address"), QStringLiteral("e")),
                          finding(S::Warning, QStringLiteral("a-many"), QStringLiteral("w")),
                          finding(S::Info, QStringLiteral("site-new-address-answers"), QStringLiteral("i"), facts)}
        << QStringList{QStringLiteral("error"), QStringLiteral("warning"), QStringLiteral("good")};
    // The findings' order, not their severity's: the run's order is the report's.
    QTest::newRow("order kept")
        << QList<Finding>{finding(S::Info, QStringLiteral("site-new-address-answers"), QStringLiteral("i")),
                          finding(S::Warning, QStringLiteral("ns-foreign"), QStringLiteral("w1"), facts),
                          finding(S::Error, QStringLiteral("http-refused"), QStringLiteral("e")),
                          finding(S::Warning, QStringLiteral("a-many"), QStringLiteral("w2"))}
        << QStringList{QStringLiteral("good"), QStringLiteral("warning"), QStringLiteral("error"),
                       QStringLiteral("warning")};
    // Names from DNS answers may hold markup: plain in the row, escaped in the HTML.
    QTest::newRow("markup in the advice")
        << QList<Finding>{finding(S::Warning, QStringLiteral("ns-foreign"), QStringLiteral("<b>ns</b>&\"x\".test"))}
        << QStringList{QStringLiteral("warning")};
    // An advice over two lines stays one row.
    QTest::newRow("two-line advice")
        << QList<Finding>{finding(S::Warning, QStringLiteral("ns-cache-stale"), QStringLiteral("one\ntwo"))}
        << QStringList{QStringLiteral("warning")};
}

void TestCatalogue::rows()
{
    QFETCH(QList<Finding>, findings);
    QFETCH(QStringList, icons);

    const QList<Report::Row> rows = Report::rows(findings);
    QCOMPARE(rows.size(), findings.size());
    QString shown;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Report::Row &row = rows.at(i);
        const Finding &f = findings.at(i);
        QCOMPARE(row.severity, f.severity);
        QCOMPARE(row.code, f.code);
        QCOMPARE(row.icon, icons.at(i));
        QCOMPARE(row.iconPath(), QStringLiteral(":/icons/%1.png").arg(icons.at(i)));
        QCOMPARE(row.advice, f.advice);
        QCOMPARE(row.facts, f.facts);
        shown += QStringLiteral("<tr><td><img src=\":/icons/%1.png\"/></td><td>%2</td></tr>")
                     .arg(icons.at(i), f.advice.toHtmlEscaped());
    }
    // The window's HTML shows exactly these rows, in this order.
    const QString expected = findings.isEmpty()
                                 ? Advice::text(QStringLiteral("report-ok"))
                                 : QStringLiteral("<html><body><table>%1</table></body></html>").arg(shown);
    QCOMPARE(Report::html(findings), expected);
    QCOMPARE(Report::table(rows), QStringLiteral("<table>%1</table>").arg(shown));
}

void TestCatalogue::tableImageSource()
{
    const QList<Report::Row> rows = Report::rows(
        {finding(Finding::Severity::Error, QStringLiteral("no-address"), QStringLiteral("e")),
         finding(Finding::Severity::Info, QStringLiteral("site-new-address-answers"), QStringLiteral("i"))});
    QStringList asked;
    const QString table = Report::table(rows, [&asked](const QString &path) {
        asked << path;
        return QStringLiteral("data:") + path.mid(2);
    });
    QCOMPARE(asked, (QStringList{QStringLiteral(":/icons/error.png"), QStringLiteral(":/icons/good.png")}));
    QCOMPARE(table, QStringLiteral("<table><tr><td><img src=\"data:icons/error.png\"/></td><td>e</td></tr>"
                                   "<tr><td><img src=\"data:icons/good.png\"/></td><td>i</td></tr></table>"));
}

QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
