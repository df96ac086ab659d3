// Names as text: split into labels at unescaped dots only, compared label
// by label with ASCII case folded, one key per name.

#include <QtTest>

#include "dnsnames.h"

class tst_DnsNames : public QObject
{
    Q_OBJECT

private slots:
    void labels_data();
    void labels();
    void compare_data();
    void compare();
    void key_data();
    void key();
};

void tst_DnsNames::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QByteArray>>("labels");
    QTest::newRow("root") << "" << QList<QByteArray>{};
    QTest::newRow("root as a dot") << "." << QList<QByteArray>{};
    QTest::newRow("two labels") << "evil.test" << QList<QByteArray>{"evil", "test"};
    QTest::newRow("dot at the end dropped") << "evil.test." << QList<QByteArray>{"evil", "test"};
    QTest::newRow("escaped dot inside a label") << "evil\\.test" << QList<QByteArray>{"evil.test"};
    QTest::newRow("escaped dot at the end kept") << "a\\." << QList<QByteArray>{"a."};
    QTest::newRow("escaped backslash, then a boundary") << "a\\\\.b" << QList<QByteArray>{"a\\", "b"};
    QTest::newRow("decimal escapes") << "\\000\\255.b" << QList<QByteArray>{QByteArray("\0\xff", 2), "b"};
    QTest::newRow("decimal escape of a dot") << "a\\046b" << QList<QByteArray>{"a.b"};
    QTest::newRow("empty label in the middle") << "a..b" << QList<QByteArray>{"a", "", "b"};
}

void tst_DnsNames::labels()
{
    QFETCH(QString, name);
    QFETCH(QList<QByteArray>, labels);
    QCOMPARE(DnsNames::labels(name), labels);
    QCOMPARE(DnsNames::labelCount(name), labels.size());
}

void tst_DnsNames::compare_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("atOrBelow");

    QTest::newRow("identical") << "good.test" << "good.test" << true << true;
    QTest::newRow("ASCII case aside") << "WWW.Good.TEST" << "www.good.test" << true << true;
    QTest::newRow("dot at the end") << "good.test." << "good.test" << true << true;
    QTest::newRow("one label below") << "www.good.test" << "good.test" << false << true;
    QTest::newRow("everything below the root") << "good.test" << "" << false << true;
    QTest::newRow("the root is the root") << "" << "." << true << true;
    QTest::newRow("zone not below its child") << "good.test" << "www.good.test" << false << false;
    QTest::newRow("a.b not under b.b") << "a.b" << "b.b" << false << false;
    QTest::newRow("suffix of a label is no boundary") << "notgood.test" << "good.test" << false << false;
    QTest::newRow("escaped dot is no boundary") << "evil\\.test" << "test" << false << false;
    QTest::newRow("one label is not two") << "evil\\.test" << "evil.test" << false << false;
    QTest::newRow("escaped dot below its zone") << "a\\.b.test" << "test" << false << true;
    QTest::newRow("zone with an escaped dot") << "www.evil\\.test" << "evil\\.test" << false << true;
    QTest::newRow("spelled two ways") << "\\065\\.b" << "a\\046B" << true << true;
    QTest::newRow("escaped backslash then a boundary") << "x\\\\.test" << "test" << false << true;
    QTest::newRow("case of non-ASCII octets kept") << QStringLiteral("\\233.test") << QStringLiteral("\\201.test")
                                                    << false << false;
}

void tst_DnsNames::compare()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(bool, same);
    QFETCH(bool, atOrBelow);
    QCOMPARE(DnsNames::same(name, zone), same);
    QCOMPARE(DnsNames::same(zone, name), same);
    QCOMPARE(DnsNames::atOrBelow(name, zone), atOrBelow);
    QCOMPARE(DnsNames::below(name, zone), atOrBelow && !same);
    QCOMPARE(DnsNames::key(name) == DnsNames::key(zone), same);
}

void tst_DnsNames::key_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "Www.Good.Test" << "www.good.test";
    QTest::newRow("dot at the end") << "good.test." << "good.test";
    QTest::newRow("escapes as the decoder writes them") << "\\065\\.b\\ c" << "a\\.b\\032c";
    QTest::newRow("root") << "." << "";
}

void tst_DnsNames::key()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(DnsNames::key(name), key);
}

QTEST_APPLESS_MAIN(tst_DnsNames)
#include "tst_dnsnames.moc"
