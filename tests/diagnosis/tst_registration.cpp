// What a registration's dates mean for the customer, and which registry is
// asked; and what CAA records allow the hosting's authority.

#include "advice.h"
#include "caapolicy.h"
#include "registration.h"

#include <QtTest>

Q_DECLARE_METATYPE(CaaPolicy::Property)

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void registryWhoisTlds_data();
    void registryWhoisTlds();
    void caaSearchOrder_data();
    void caaSearchOrder();
    void caaBlocks_data();
    void caaBlocks();
};

namespace {
const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

QString rowDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}
} // namespace

void TestRegistration::judge_data()
{
    QTest::addColumn<qint64>("leftSeconds");
    QTest::addColumn<QDate>("freeDate");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("args");

    constexpr qint64 day = 86400;
    const QDateTime in10 = now.addSecs(10 * day + 3600);
    QTest::newRow("paid for a year") << 365 * day << QDate() << "+ Domain a.ru is registered until 2027-03-01T12:00:00Z"
                                     << "" << QStringList{};
    QTest::newRow("31 days left") << 31 * day << QDate() << "+ Domain a.ru is registered until 2026-04-01T12:00:00Z"
                                  << "" << QStringList{};
    QTest::newRow("30 days left") << 30 * day << QDate() << "- Registration of a.ru ends on 2026-03-31T12:00:00Z"
                                  << "domain-expiring" << QStringList{"a.ru", rowDate(now.addDays(30)), "30"};
    QTest::newRow("10 days and an hour") << 10 * day + 3600 << QDate() << "- Registration of a.ru ends on 2026-03-11T13:00:00Z"
                                         << "domain-expiring" << QStringList{"a.ru", rowDate(in10), "10"};
    QTest::newRow("an hour left: at least a day") << qint64(3600) << QDate() << "- Registration of a.ru ends on 2026-03-01T13:00:00Z"
                                                  << "domain-expiring" << QStringList{"a.ru", rowDate(now.addSecs(3600)), "1"};
    QTest::newRow("past paid-till, free date known") << -5 * day << QDate(2026, 3, 26)
                                                     << "- Registration of a.ru ends on 2026-02-24T12:00:00Z"
                                                     << "domain-expired" << QStringList{"a.ru", rowDate(now.addDays(-5)), "26.03.2026"};
    QTest::newRow("past paid-till, free date unknown") << -day << QDate() << "- Registration of a.ru ends on 2026-02-28T12:00:00Z"
                                                       << "domain-expired"
                                                       << QStringList{"a.ru", rowDate(now.addDays(-1)), Advice::text("domain-free-soon")};
}

void TestRegistration::judge()
{
    QFETCH(qint64, leftSeconds);
    QFETCH(QDate, freeDate);
    QFETCH(QString, line);
    QFETCH(QString, code);
    QFETCH(QStringList, args);
    const LocalResolution::Verdict v = Registration::judge(QStringLiteral("a.ru"), now.addSecs(leftSeconds), freeDate, now);
    QCOMPARE(v.logLines, QStringList{line});
    QCOMPARE(v.notes.size(), code.isEmpty() ? 0 : 1);
    if (!code.isEmpty()) {
        QCOMPARE(v.notes.first().code, code);
        QCOMPARE(v.notes.first().args, args);
        QVERIFY(Advice::has(code));
    }
    // Without a date, nothing is said.
    QVERIFY(Registration::judge(QStringLiteral("a.ru"), QDateTime(), freeDate, now).logLines.isEmpty());
}

void TestRegistration::registryWhoisTlds_data()
{
    QTest::addColumn<QString>("tld");
    QTest::addColumn<bool>("whois");
    QTest::newRow("ru") << "ru" << true;
    QTest::newRow("рф") << "xn--p1ai" << true;
    QTest::newRow("su") << "SU" << true;
    QTest::newRow("com: RDAP") << "com" << false;
    QTest::newRow("test: RDAP") << "test" << false;
}

void TestRegistration::registryWhoisTlds()
{
    QFETCH(QString, tld);
    QFETCH(bool, whois);
    QCOMPARE(Registration::usesRegistryWhois(tld), whois);
}

void TestRegistration::caaSearchOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("the zone") << "good.test" << "good.test" << QStringList{"good.test"};
    QTest::newRow("a name inside") << "www.shop.good.test" << "good.test"
                                   << QStringList{"www.shop.good.test", "shop.good.test", "good.test"};
    QTest::newRow("outside the zone: itself") << "a.other.test" << "good.test" << QStringList{"a.other.test"};
}

void TestRegistration::caaSearchOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(QStringList, order);
    QCOMPARE(CaaPolicy::searchOrder(name, zone), order);
}

void TestRegistration::caaBlocks_data()
{
    using P = CaaPolicy::Property;
    QTest::addColumn<QList<CaaPolicy::Property>>("properties");
    QTest::addColumn<bool>("blocks");
    QTest::addColumn<QStringList>("permitted");
    QTest::newRow("none") << QList<P>{} << false << QStringList{};
    QTest::newRow("another authority") << QList<P>{{"issue", "otherca.example"}} << true << QStringList{"otherca.example"};
    QTest::newRow("the hosting's among others") << QList<P>{{"issue", "otherca.example"}, {"ISSUE", " LetsEncrypt.org ; accounturi=x"}}
                                                << false << QStringList{"otherca.example", "letsencrypt.org"};
    QTest::newRow("issue ; permits none") << QList<P>{{"issue", ";"}} << true << QStringList{};
    QTest::newRow("issuewild and iodef only") << QList<P>{{"issuewild", "otherca.example"}, {"iodef", "mailto:x@y"}}
                                              << false << QStringList{};
}

void TestRegistration::caaBlocks()
{
    QFETCH(QList<CaaPolicy::Property>, properties);
    QFETCH(bool, blocks);
    QFETCH(QStringList, permitted);
    QCOMPARE(CaaPolicy::blocks(properties, {QStringLiteral("letsencrypt.org")}), blocks);
    QCOMPARE(CaaPolicy::permittedIssuers(properties), permitted);
}

QTEST_APPLESS_MAIN(TestRegistration)
#include "tst_registration.moc"
