// Which name a run checks beside its own, and what of it is worth a row.

#include "advice.h"
#include "namepaths.h"

#include <QtTest>

class TestNamePaths : public QObject
{
    Q_OBJECT

private slots:
    void otherName_data();
    void otherName();
    void missingCode_data();
    void missingCode();
    void sharedProblemsAreTheOwnRow();
};

void TestNamePaths::otherName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("zone");   // what the run's phases check
    QTest::addColumn<QString>("apex");   // the delegated zone
    QTest::addColumn<QString>("other");

    QTest::newRow("the domain: www beside it") << "good.test" << "good.test" << "good.test" << "www.good.test";
    QTest::newRow("www typed, the zone checked: www") << "www.good.test" << "good.test" << "good.test" << "www.good.test";
    QTest::newRow("www typed and checked (a CNAME): the domain") << "www.cname.test" << "www.cname.test" << "cname.test"
                                                                 << "cname.test";
    QTest::newRow("a deeper name, the zone checked: that name") << "shop.example.ru" << "example.ru" << "example.ru"
                                                                << "shop.example.ru";
    QTest::newRow("a deeper name checked itself: nothing") << "shop.example.ru" << "shop.example.ru" << "example.ru" << "";
    QTest::newRow("no referral known: the zone stands for it") << "good.test" << "good.test" << "" << "www.good.test";
    QTest::newRow("letter case") << "Good.Test" << "good.test" << "good.test" << "www.good.test";
}

void TestNamePaths::otherName()
{
    QFETCH(QString, typed);
    QFETCH(QString, zone);
    QFETCH(QString, apex);
    QFETCH(QString, other);
    QCOMPARE(NamePaths::otherName(typed, zone, apex), other);
}

void TestNamePaths::missingCode_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("code");
    QTest::newRow("www") << "www.good.test" << "www-missing";
    QTest::newRow("the domain") << "good.test" << "apex-missing";
    QTest::newRow("a deeper name") << "shop.good.test" << "";
    QTest::newRow("nothing missing") << "" << "";
}

void TestNamePaths::missingCode()
{
    QFETCH(QString, missing);
    QFETCH(QString, code);
    QCOMPARE(NamePaths::missingCode(missing, QStringLiteral("good.test")), code);
    if (!code.isEmpty())
        QVERIFY(Advice::has(code));
}

void TestNamePaths::sharedProblemsAreTheOwnRow()
{
    const QList<Finding> found = {Advice::finding(QStringLiteral("tls-expired"), {}, {QStringLiteral("www.x.test")}),
                                  Advice::finding(QStringLiteral("tls-name-mismatch"), {}, {QStringLiteral("www.x.test")})};
    const QList<Finding> kept = NamePaths::notIn(found, {QStringLiteral("tls-expired"), QStringLiteral("a-many")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().code, QStringLiteral("tls-name-mismatch"));
    QCOMPARE(NamePaths::notIn(found, {}), found);
}

QTEST_APPLESS_MAIN(TestNamePaths)
#include "tst_namepaths.moc"
