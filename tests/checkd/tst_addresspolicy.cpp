// The check service's rule of which addresses it may connect to, and how it
// reads a URL host that is an address in disguise.

#include "addresspolicy.h"

#include <QtTest>

class TestAddressPolicy : public QObject
{
    Q_OBJECT

private slots:
    void refusal_data();
    void refusal();
    void literal_data();
    void literal();
    void configuredRanges();
};

void TestAddressPolicy::refusal_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("refusal");   // empty: connected to

    QTest::newRow("public IPv4") << "93.184.216.34" << "";
    QTest::newRow("public IPv6") << "2a00:1450:4010:c05::65" << "";
    QTest::newRow("this network") << "0.0.0.0" << "this-network";
    QTest::newRow("10/8") << "10.1.2.3" << "private";
    QTest::newRow("172.16/12") << "172.31.255.1" << "private";
    QTest::newRow("172.32 is public") << "172.32.0.1" << "";
    QTest::newRow("192.168/16") << "192.168.0.1" << "private";
    QTest::newRow("CGNAT 100.64/10") << "100.127.0.1" << "shared (CGNAT)";
    QTest::newRow("100.128 is public") << "100.128.0.1" << "";
    QTest::newRow("loopback") << "127.0.0.1" << "loopback";
    QTest::newRow("loopback elsewhere in 127/8") << "127.200.1.1" << "loopback";
    QTest::newRow("link-local") << "169.254.169.254" << "link-local";
    QTest::newRow("protocol assignments") << "192.0.0.8" << "protocol assignments";
    QTest::newRow("TEST-NET-1") << "192.0.2.1" << "documentation";
    QTest::newRow("TEST-NET-2") << "198.51.100.1" << "documentation";
    QTest::newRow("TEST-NET-3") << "203.0.113.1" << "documentation";
    QTest::newRow("benchmarking") << "198.19.0.1" << "benchmarking";
    QTest::newRow("6to4 relay") << "192.88.99.1" << "6to4 relay";
    QTest::newRow("multicast") << "224.0.0.251" << "multicast";
    QTest::newRow("reserved 240/4") << "240.0.0.1" << "reserved";
    QTest::newRow("broadcast") << "255.255.255.255" << "broadcast";
    QTest::newRow("IPv6 loopback") << "::1" << "loopback";
    QTest::newRow("IPv6 unspecified") << "::" << "unspecified";
    QTest::newRow("IPv6 link-local") << "fe80::1" << "link-local";
    QTest::newRow("IPv6 unique-local") << "fd12:3456::1" << "unique-local";
    QTest::newRow("IPv6 site-local") << "fec0::1" << "site-local";
    QTest::newRow("IPv6 multicast") << "ff02::1" << "multicast";
    QTest::newRow("IPv6 documentation") << "2001:db8::1" << "documentation";
    QTest::newRow("Teredo") << "2001:0:4136:e378::1" << "protocol assignments";
    QTest::newRow("6to4") << "2002:7f00:1::1" << "6to4";
    QTest::newRow("NAT64 of a private address") << "64:ff9b::a00:1" << "NAT64";
    QTest::newRow("discard") << "100::1" << "discard";
    QTest::newRow("outside 2000::/3") << "4000::1" << "reserved";
    QTest::newRow("IPv4-compatible") << "::7f00:1" << "reserved";
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << "loopback";
    QTest::newRow("mapped private") << "::ffff:10.0.0.1" << "private";
    QTest::newRow("mapped link-local") << "::ffff:169.254.1.1" << "link-local";
    QTest::newRow("mapped public") << "::ffff:93.184.216.34" << "";
}

void TestAddressPolicy::refusal()
{
    QFETCH(QString, address);
    QFETCH(QString, refusal);
    const AddressPolicy policy;
    QCOMPARE(policy.refusal(QHostAddress(address)), refusal);
}

void TestAddressPolicy::literal_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");   // empty: a host name

    QTest::newRow("dotted quad") << "127.0.0.1" << "127.0.0.1";
    QTest::newRow("decimal") << "2130706433" << "127.0.0.1";
    QTest::newRow("octal") << "0177.0.0.1" << "127.0.0.1";
    QTest::newRow("hex") << "0x7f000001" << "127.0.0.1";
    QTest::newRow("hex parts") << "0x7f.1" << "127.0.0.1";
    QTest::newRow("two parts") << "127.1" << "127.0.0.1";
    QTest::newRow("octal private") << "012.0.0.1" << "10.0.0.1";
    QTest::newRow("bracketed IPv6") << "[::1]" << "::1";
    QTest::newRow("bracketed mapped") << "[::ffff:127.0.0.1]" << "::ffff:127.0.0.1";
    QTest::newRow("bare IPv6") << "fe80::1" << "fe80::1";
    QTest::newRow("host name") << "good.test" << "";
    QTest::newRow("digits in a name") << "1.2.3.4.example" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not Latin-1") << QString::fromUtf8("１２７.0.0.1") << "";
}

void TestAddressPolicy::literal()
{
    QFETCH(QString, host);
    QFETCH(QString, address);
    const std::optional<QHostAddress> got = AddressPolicy::literal(host);
    if (address.isEmpty()) {
        QVERIFY2(!got, qPrintable(got ? got->toString() : QString()));
        return;
    }
    QVERIFY(got);
    QCOMPARE(*got, QHostAddress(address));
    // What a literal stands for is judged as any other address.
    QVERIFY(!AddressPolicy().refusal(*got).isEmpty());
}

void TestAddressPolicy::configuredRanges()
{
    QString bad;
    AddressPolicy policy;
    policy.setAllowed(AddressPolicy::parseRanges({QStringLiteral("127.0.71.0/24")}, &bad));
    policy.setDenied(AddressPolicy::parseRanges({QStringLiteral("127.0.71.128/25"), QStringLiteral("93.184.216.0/24")},
                                                &bad));
    QVERIFY(bad.isEmpty());
    // The lab's range is let through, the rest of loopback is not.
    QCOMPARE(policy.refusal(QHostAddress(QStringLiteral("127.0.71.1"))), QString());
    QCOMPARE(policy.refusal(QHostAddress(QStringLiteral("::ffff:127.0.71.1"))), QString());
    QCOMPARE(policy.refusal(QHostAddress(QStringLiteral("127.0.0.1"))), QStringLiteral("loopback"));
    // A management range wins over an allowed one and over being public.
    QCOMPARE(policy.refusal(QHostAddress(QStringLiteral("127.0.71.200"))), QStringLiteral("management"));
    QCOMPARE(policy.refusal(QHostAddress(QStringLiteral("93.184.216.34"))), QStringLiteral("management"));
    QCOMPARE(policy.refusal(QHostAddress(QStringLiteral("::ffff:93.184.216.34"))), QStringLiteral("management"));

    AddressPolicy::parseRanges({QStringLiteral("10.0.0.0/8"), QStringLiteral("nonsense")}, &bad);
    QCOMPARE(bad, QStringLiteral("nonsense"));
}

QTEST_APPLESS_MAIN(TestAddressPolicy)
#include "tst_addresspolicy.moc"
