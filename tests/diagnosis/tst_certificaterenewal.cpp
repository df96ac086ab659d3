// When a certificate that renews itself has missed its renewal.

#include "certificaterenewal.h"

#include <QtTest>

class TestCertificateRenewal : public QObject
{
    Q_OBJECT

private slots:
    void overdue_data();
    void overdue();
};

void TestCertificateRenewal::overdue_data()
{
    QTest::addColumn<int>("lifetimeDays");
    QTest::addColumn<qint64>("leftSeconds");
    QTest::addColumn<bool>("overdue");

    constexpr qint64 day = 86400;
    QTest::newRow("90 days, 40 left: not due yet") << 90 << 40 * day << false;
    QTest::newRow("90 days, 31 left") << 90 << 31 * day << false;
    QTest::newRow("90 days, just under a third left") << 90 << 30 * day - 1 << true;
    QTest::newRow("90 days, 20 left") << 90 << 20 * day << true;
    QTest::newRow("90 days, 15 left") << 90 << 15 * day << true;
    // The expiry warning takes over from 14 days on.
    QTest::newRow("90 days, 14 left") << 90 << 14 * day << false;
    QTest::newRow("90 days, 5 left") << 90 << 5 * day << false;
    QTest::newRow("expired") << 90 << -day << false;
    QTest::newRow("a year, 100 days left") << 365 << 100 * day << true;
    QTest::newRow("a year, 200 days left") << 365 << 200 * day << false;
    QTest::newRow("no lifetime") << 0 << 20 * day << false;
}

void TestCertificateRenewal::overdue()
{
    QFETCH(int, lifetimeDays);
    QFETCH(qint64, leftSeconds);
    QFETCH(bool, overdue);
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime expiry = now.addSecs(leftSeconds);
    const QDateTime effective = expiry.addDays(-lifetimeDays);
    QCOMPARE(CertificateRenewal::overdue(effective, expiry, now), overdue);
}

QTEST_APPLESS_MAIN(TestCertificateRenewal)
#include "tst_certificaterenewal.moc"
