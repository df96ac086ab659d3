// Whether a WHOIS answer puts an address in the hosting network: read as
// RPSL objects, only the netname: of the object that covers the address
// counts, compared whole.

#include "hostingmembership.h"
#include "rpsl.h"
#include "whois.h"

#include <QHostAddress>
#include <QtTest>

Q_DECLARE_METATYPE(HostingMembership::Result)

namespace {

using Result = HostingMembership::Result;

const QByteArray header = "% This is the RIPE Database query service.\n"
                          "% The objects are in RPSL format.\n"
                          "%\n\n";

QByteArray inetnum(const QByteArray &range, const QByteArray &netname, const QByteArray &more = {})
{
    return "inetnum:        " + range + "\nnetname:        " + netname + "\n" + more
           + "country:        RU\nsource:         RIPE # Filtered\n\n";
}

} // namespace

class TestHostingMembership : public QObject
{
    Q_OBJECT

private slots:
    void membership_data();
    void membership();
    void objects_data();
    void objects();
};

void TestHostingMembership::membership_data()
{
    QTest::addColumn<QByteArray>("answer");   // as the server sent it
    QTest::addColumn<QString>("address");
    QTest::addColumn<Result>("result");

    const QByteArray ours = "127.0.80.0 - 127.0.80.255";
    const QString site = QStringLiteral("127.0.80.1");
    QTest::newRow("member") << header + inetnum(ours, "MIRVALO-NET") << site << Result::Member;
    QTest::newRow("member in small letters") << header + inetnum(ours, "mirvalo-net") << site << Result::Member;
    QTest::newRow("member with a comment") << header + inetnum(ours, "MIRVALO-NET # the hosting") << site << Result::Member;
    QTest::newRow("member, CRLF lines") << QByteArray(header + inetnum(ours, "MIRVALO-NET")).replace("\n", "\r\n") << site
                                        << Result::Member;
    QTest::newRow("member as a prefix") << header + inetnum("127.0.80.0/24", "MIRVALO-NET") << site << Result::Member;
    QTest::newRow("netname on a continuation line")
        << header + "inetnum:        127.0.80.0 - 127.0.80.255\nnetname:\n+               MIRVALO-NET\n\n" << site
        << Result::Member;
    QTest::newRow("another holder") << header + inetnum(ours, "FOREIGN-NET") << site << Result::Foreign;
    // Another holder's object that merely mentions the name.
    QTest::newRow("remarks: netname: of a foreign object")
        << header + inetnum(ours, "FOREIGN-NET", "remarks:        netname: MIRVALO-NET\n") << site << Result::Foreign;
    QTest::newRow("descr: of a foreign object")
        << header + inetnum(ours, "FOREIGN-NET", "descr:          MIRVALO-NET customer\n") << site << Result::Foreign;
    QTest::newRow("indented netname: continues a remark")
        << header + inetnum(ours, "FOREIGN-NET", "remarks:        see\n netname: MIRVALO-NET\n") << site << Result::Foreign;
    QTest::newRow("netname in a comment line") << header + "% netname: MIRVALO-NET\n\n" + inetnum(ours, "FOREIGN-NET") << site
                                               << Result::Foreign;
    QTest::newRow("name that begins with ours") << header + inetnum(ours, "MIRVALO-NETWORK-OF-SOMEONE-ELSE") << site
                                                << Result::Foreign;
    QTest::newRow("name that ends with ours") << header + inetnum(ours, "NOT-MIRVALO-NET") << site << Result::Foreign;
    QTest::newRow("inet6num member") << header + "inet6num:       2001:db8:80::/48\nnetname:        MIRVALO-NET\n\n"
                                     << "2001:db8:80::5" << Result::Member;
    QTest::newRow("inet6num foreign") << header + "inet6num:       2001:db8:90::/48\nnetname:        FOREIGN-NET\n\n"
                                      << "2001:db8:90::1" << Result::Foreign;
    // Two objects: only the one that covers the address (the most specific) counts.
    QTest::newRow("ours does not cover the address")
        << header + inetnum(ours, "MIRVALO-NET") + inetnum("127.0.90.0 - 127.0.90.255", "FOREIGN-NET") << "127.0.90.1"
        << Result::Foreign;
    QTest::newRow("ours covers, a foreign one beside it")
        << header + inetnum("127.0.90.0 - 127.0.90.255", "FOREIGN-NET") + inetnum(ours, "MIRVALO-NET") << site << Result::Member;
    QTest::newRow("ours is the less specific")
        << header + inetnum("127.0.0.0 - 127.0.255.255", "MIRVALO-NET") + inetnum(ours, "FOREIGN-NET") << site << Result::Foreign;
    QTest::newRow("ours is the more specific")
        << header + inetnum("127.0.0.0 - 127.0.255.255", "FOREIGN-NET") + inetnum(ours, "MIRVALO-NET") << site << Result::Member;
    QTest::newRow("no object covers the address") << header + inetnum(ours, "MIRVALO-NET") << "127.0.81.1" << Result::Foreign;
    QTest::newRow("an IPv4 object for an IPv6 address") << header + inetnum(ours, "MIRVALO-NET") << "2001:db8:80::1"
                                                        << Result::Foreign;
    // Not usable: the check failed.
    QTest::newRow("NUL before the netname")
        << header + "inetnum:        127.0.80.0 - 127.0.80.255\n" + QByteArray(1, '\0') + "netname:        MIRVALO-NET\n\n" << site
        << Result::Unknown;
    QTest::newRow("NUL after the object") << header + inetnum(ours, "MIRVALO-NET") + QByteArray(1, '\0') + "junk" << site
                                          << Result::Member;
    // A prefix length past int's range (the fuzzer's find; Qt wraps it, to
    // a shift past 64 bits or to /48): no range, so ours does not cover.
    QTest::newRow("prefix length past int's range") << header + inetnum("127.0.80.0/2477777777", "MIRVALO-NET") << site
                                                    << Result::Foreign;
    QTest::newRow("inet6num prefix length past int's range")
        << header + "inet6num:       2001:db8:80::/4294967344\nnetname:        MIRVALO-NET\n\n" << "2001:db8:80::1"
        << Result::Foreign;
    QTest::newRow("empty") << QByteArray() << site << Result::Unknown;
    QTest::newRow("no netname") << header + "inetnum:        127.0.80.0 - 127.0.80.255\n\n" << site << Result::Unknown;
    QTest::newRow("access denied") << header + "%ERROR:201: access denied for 127.0.0.1\n" << site << Result::Unknown;
}

void TestHostingMembership::membership()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, address);
    QFETCH(Result, result);
    // As a query hands the answer over: decoded and cut at the first NUL.
    QCOMPARE(HostingMembership::judge(Whois::decodeText(answer), address), result);
}

void TestHostingMembership::objects_data()
{
    QTest::addColumn<QString>("text");
    // Each object as "class: name=value|name=value".
    QTest::addColumn<QStringList>("objects");

    QTest::newRow("two objects") << "inetnum: 1.2.3.0 - 1.2.3.255\nnetname: A\n\nperson: X\nphone: 1\n"
                                 << QStringList{"inetnum: inetnum=1.2.3.0 - 1.2.3.255|netname=A", "person: person=X|phone=1"};
    QTest::newRow("blank line of spaces ends an object") << "a: 1\n   \nb: 2"
                                                         << QStringList{"a: a=1", "b: b=2"};
    QTest::newRow("continuations") << "descr: one\n two\n\tthree\n+four\nx: y\n"
                                   << QStringList{"descr: descr=one two three four|x=y"};
    QTest::newRow("comment lines inside an object") << "a: 1\n% note\n# more\nb: 2\n"
                                                    << QStringList{"a: a=1|b=2"};
    QTest::newRow("names in small letters") << "NetName: X\n" << QStringList{"netname: netname=X"};
    QTest::newRow("line of another shape") << "a: 1\nnot an attribute\nb c: 2\n: 3\nd: 4\n"
                                           << QStringList{"a: a=1|d=4"};
    QTest::newRow("continuation with nothing before it") << "  x: 1\n" << QStringList();
    QTest::newRow("value without a blank") << "a:1\n" << QStringList{"a: a=1"};
    QTest::newRow("comment after a continued value") << "a: 1 # x\n 2\n" << QStringList{"a: a=1"};
    QTest::newRow("empty") << "" << QStringList();
}

void TestHostingMembership::objects()
{
    QFETCH(QString, text);
    QFETCH(QStringList, objects);

    QStringList got;
    for (const Rpsl::Object &object : Rpsl::parse(text)) {
        QStringList pairs;
        for (const Rpsl::Attribute &a : object.attributes)
            pairs << a.name + QLatin1Char('=') + a.value;
        got << object.className() + QStringLiteral(": ") + pairs.join(QLatin1Char('|'));
    }
    QCOMPARE(got, objects);
}

QTEST_APPLESS_MAIN(TestHostingMembership)
#include "tst_hostingmembership.moc"
