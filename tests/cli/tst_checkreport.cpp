// orvena-check's reading of finished runs, without a network: the exit
// status as monitoring tools read it, and the text form's tags.

#include "checkreport.h"
#include "checkrunner.h"
#include "domainlist.h"

#include <QtTest>

namespace {

using S = Finding::Severity;

DomainCheck checked(const QList<S> &severities, const QString &error = QString())
{
    DomainCheck check;
    check.typed = check.host = QStringLiteral("a.test");
    check.done = true;
    int n = 0;
    for (const S severity : severities)
        check.result.findings += Finding{severity, QStringLiteral("code-%1").arg(++n), QStringLiteral("advice"), {}};
    check.result.error = error;
    return check;
}

} // namespace

Q_DECLARE_METATYPE(QList<DomainCheck>)

class TestCheckReport : public QObject
{
    Q_OBJECT

private slots:
    void exitCode_data();
    void exitCode();
    void textTagsCarryTheCode();
    void domainList_data();
    void domainList();
};

void TestCheckReport::exitCode_data()
{
    QTest::addColumn<QList<DomainCheck>>("checks");
    QTest::addColumn<int>("code");
    QTest::newRow("no finding") << QList<DomainCheck>{checked({})} << 0;
    QTest::newRow("info only") << QList<DomainCheck>{checked({S::Info, S::Info})} << 0;
    QTest::newRow("a warning") << QList<DomainCheck>{checked({S::Warning})} << 1;
    QTest::newRow("info then a warning") << QList<DomainCheck>{checked({S::Info, S::Warning})} << 1;
    QTest::newRow("an error after warnings") << QList<DomainCheck>{checked({S::Warning, S::Warning, S::Error})} << 2;
    QTest::newRow("the run's message") << QList<DomainCheck>{checked({}, QStringLiteral("not delegated"))} << 3;
    QTest::newRow("no DNS server as the last row")
        << QList<DomainCheck>{[] {
               DomainCheck c = checked({S::Warning});
               c.result.findings += Finding{S::Error, QStringLiteral("dns-no-server"), QStringLiteral("x"), {}};
               return c;
           }()}
        << 3;
    QTest::newRow("the worst domain decides")
        << QList<DomainCheck>{checked({S::Error}), checked({}), checked({S::Warning})} << 2;
    QTest::newRow("undiagnosed anywhere wins")
        << QList<DomainCheck>{checked({S::Error}), checked({}, QStringLiteral("x")), checked({S::Warning})} << 3;
    QTest::newRow("no domain") << QList<DomainCheck>{} << 0;
}

void TestCheckReport::exitCode()
{
    QFETCH(QList<DomainCheck>, checks);
    QFETCH(int, code);
    QCOMPARE(CheckReport::exitCode(checks), code);
}

void TestCheckReport::textTagsCarryTheCode()
{
    DomainCheck check = checked({S::Warning, S::Info});
    check.result.findings[0].advice = QStringLiteral("first line\nsecond line");
    check.result.verdict = QStringLiteral("verdict");
    QCOMPARE(CheckReport::text(check), QStringLiteral("a.test: verdict\n"
                                                     "[warning code-1] first line\n"
                                                     "                 second line\n"
                                                     "[info code-2] advice\n\n"));
}

void TestCheckReport::domainList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("domains");
    QTest::newRow("one a line") << QByteArray("a.test\nb.test\n") << QStringList{"a.test", "b.test"};
    QTest::newRow("no last line feed") << QByteArray("a.test\nb.test") << QStringList{"a.test", "b.test"};
    QTest::newRow("CR LF") << QByteArray("a.test\r\nb.test\r\n") << QStringList{"a.test", "b.test"};
    QTest::newRow("byte order mark dropped") << QByteArray("\xef\xbb\xbf" "a.test\n") << QStringList{"a.test"};
    QTest::newRow("blank lines") << QByteArray("\n  \t\na.test\n\n") << QStringList{"a.test"};
    QTest::newRow("comment lines") << QByteArray("# list\n   # indented\na.test\n") << QStringList{"a.test"};
    QTest::newRow("comment after a blank") << QByteArray("a.test  # the shop\n") << QStringList{"a.test"};
    QTest::newRow("a fragment is no comment") << QByteArray("http://a.test/#top\n") << QStringList{"http://a.test/#top"};
    QTest::newRow("trimmed, kept as written") << QByteArray("  My_Site.RU \n") << QStringList{"My_Site.RU"};
    QTest::newRow("UTF-8") << QByteArray("\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0.\xd1\x80\xd1\x84\n") << QStringList{QString::fromUtf8("ёлка.рф")};
    QTest::newRow("nothing") << QByteArray() << QStringList();
}

void TestCheckReport::domainList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, domains);
    QCOMPARE(DomainList::parse(bytes), domains);
}

QTEST_APPLESS_MAIN(TestCheckReport)
#include "tst_checkreport.moc"
