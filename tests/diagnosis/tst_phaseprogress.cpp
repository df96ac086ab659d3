// The run's phase table as a front end lists it (the states the phases end
// in are the phase runner's: tst_phaserunner).

#include "advice.h"
#include "phaseprogress.h"
#include "tester.h"

#include <QSet>
#include <QtTest>

class TestPhaseProgress : public QObject
{
    Q_OBJECT

private slots:
    void phaseTable();
};

void TestPhaseProgress::phaseTable()
{
    const QList<PhaseInfo> phases = Tester::phases();
    QStringList ids;
    for (const PhaseInfo &phase : phases) {
        ids << phase.id;
        QVERIFY2(!phase.title.isEmpty(), qPrintable(phase.id));
        QCOMPARE(phase.title, Advice::text(QStringLiteral("phase-") + phase.id));
    }
    // The run's order; phases added later come in between or after.
    const QStringList known = {"delegation", "ns-hosting", "address-views", "address-records", "web"};
    QStringList knownSeen;
    for (const QString &id : ids) {
        if (known.contains(id))
            knownSeen << id;
    }
    QCOMPARE(knownSeen, known);
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

QTEST_APPLESS_MAIN(TestPhaseProgress)
#include "tst_phaseprogress.moc"
