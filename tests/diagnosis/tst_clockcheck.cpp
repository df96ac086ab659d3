// This computer's clock against a web server's Date header: the forms a
// header takes, and which offsets count as a clock that is off.

#include <QtTest>

#include "clockcheck.h"

class tst_ClockCheck : public QObject
{
    Q_OBJECT

private slots:
    void offsets_data();
    void offsets();
};

void tst_ClockCheck::offsets_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<qint64>("offset");  // this clock minus the server's
    QTest::addColumn<bool>("off");       // beyond the tolerance
    // This computer's clock: 2026-10-01 12:00:00 UTC.
    QTest::newRow("same second") << "Thu, 01 Oct 2026 12:00:00 GMT" << true << qint64(0) << false;
    QTest::newRow("RFC 9110's example form, server 59 min behind")
        << "Thu, 01 Oct 2026 11:01:00 GMT" << true << qint64(3540) << false;
    QTest::newRow("server two hours ahead") << "Thu, 01 Oct 2026 14:00:00 GMT" << true << qint64(-7200) << true;
    QTest::newRow("a day behind") << "Wed, 30 Sep 2026 12:00:00 GMT" << true << qint64(86400) << true;
    QTest::newRow("extra blanks") << "  Thu,  01 Oct 2026 12:00:30   GMT " << true << qint64(-30) << false;
    QTest::newRow("RFC 850 form is not read") << "Thursday, 01-Oct-26 12:00:00 GMT" << false << qint64(0) << false;
    QTest::newRow("asctime form is not read") << "Thu Oct  1 12:00:00 2026" << false << qint64(0) << false;
    QTest::newRow("no header") << "" << false << qint64(0) << false;
}

void tst_ClockCheck::offsets()
{
    QFETCH(QString, header);
    QFETCH(bool, parsed);
    QFETCH(qint64, offset);
    QFETCH(bool, off);
    const QDateTime now(QDate(2026, 10, 1), QTime(12, 0), Qt::UTC);
    qint64 got = 0;
    QCOMPARE(ClockCheck::offset(header, now, &got), parsed);
    if (!parsed)
        return;
    QCOMPARE(got, offset);
    QCOMPARE(qAbs(got) > ClockCheck::toleranceSeconds, off);
}

QTEST_APPLESS_MAIN(tst_ClockCheck)
#include "tst_clockcheck.moc"
