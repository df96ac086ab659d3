// The run's machinery without a network: phases as functions on the run's
// pool, started once the facts they read are written, shown in the table's
// order whatever finished first; each phase's end state from its findings;
// parts of a phase side by side; one stop that ends it all.

#include "advice.h"
#include "phaserunner.h"
#include "runclients.h"
#include "runfacts.h"
#include "stoptoken.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

namespace {

struct Step
{
    QString phase;
    PhaseState state;
    QString text;
};

// What the fake phases do, set by each test before the run.
struct Script
{
    QMap<QString, int> sleepMs;           // by phase id
    QMap<QString, QStringList> codes;     // findings each phase adds
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QString zoneSeenByLater;
};
Script *script = nullptr;

void enter()
{
    const int now = ++script->running;
    int most = script->mostAtOnce.load();
    while (now > most && !script->mostAtOnce.compare_exchange_weak(most, now)) {
    }
}

PhaseOutput fake(const char *id, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    // As the real phases do: what it logs is shown while it runs.
    const RunClients::Recording recording(clients, out);
    enter();
    out.log(QStringLiteral("%1 begins").arg(QLatin1String(id)));
    out.step(QStringLiteral("step-http"));
    stop.waitFor(script->sleepMs.value(QLatin1String(id)));
    for (const QString &code : script->codes.value(QLatin1String(id)))
        out.add(code);
    out.log(QStringLiteral("%1 ends").arg(QLatin1String(id)));
    --script->running;
    return out;
}

PhaseOutput first(const RunFacts &, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out = fake("first", clients, stop);
    out.facts.zone = QStringLiteral("zone.test");
    return out;
}
PhaseOutput second(const RunFacts &, RunClients &clients, const StopToken &stop)
{
    return fake("second", clients, stop);
}
PhaseOutput third(const RunFacts &, RunClients &clients, const StopToken &stop)
{
    return fake("third", clients, stop);
}
PhaseOutput later(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    script->zoneSeenByLater = in.zone;
    return fake("later", clients, stop);
}
PhaseOutput fatal(const RunFacts &, RunClients &, const StopToken &)
{
    PhaseOutput out;
    out.log(QStringLiteral("fatal ends the run"));
    out.facts.fatalMessage = QStringLiteral("why");
    out.end = PhaseEnd::Fatal;
    return out;
}

// Three phases that read nothing, and one that reads what the first writes.
const PhaseRow table[] = {
    {"first", first, {}, Fact::Zone},
    {"second", second, {}, {}},
    {"third", third, {}, {}},
    {"later", later, Fact::Zone, {}},
};
const PhaseRow fatalTable[] = {
    {"fatal", fatal, {}, Fact::FatalMessage},
    {"second", second, {}, {}},
};

struct Recorded
{
    QStringList lines;
    QList<Step> steps;
    QStringList errors;
};

PhaseRunner::Sinks sinksInto(Recorded &r)
{
    return {[&r](const QString &line) { r.lines << line; },
            [&r](const QString &phase, PhaseState state, const QString &text) { r.steps << Step{phase, state, text}; },
            [&r](const QString &message) { r.errors << message; }};
}

} // namespace

class TestPhaseRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shownInTableOrder_data();
    void shownInTableOrder();
    void endStateFromFindings_data();
    void endStateFromFindings();
    void factsReachLaterPhases();
    void earlyEndStopsTheRest();
    void stopEndsTheRunAtOnce();
    void partsTakenInOrderAtMostSoManyAtOnce();
    void stoppedPartIsNotTaken();
    void partRunByItsTakerIsShownLive();

private:
    Script current;
    QThreadPool pool;
};

void TestPhaseRunner::init()
{
    script = &current;
    current.sleepMs.clear();
    current.codes.clear();
    current.running = 0;
    current.mostAtOnce = 0;
    current.zoneSeenByLater.clear();
    pool.setMaxThreadCount(16);
}

void TestPhaseRunner::cleanup()
{
    pool.waitForDone();
    script = nullptr;
}

void TestPhaseRunner::shownInTableOrder_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("secondMs");
    QTest::addColumn<int>("thirdMs");
    QTest::newRow("in order") << 10 << 60 << 120;
    QTest::newRow("last first") << 150 << 80 << 10;
    QTest::newRow("middle first") << 120 << 10 << 60;
    QTest::newRow("all at once") << 0 << 0 << 0;
}

void TestPhaseRunner::shownInTableOrder()
{
    QFETCH(int, firstMs);
    QFETCH(int, secondMs);
    QFETCH(int, thirdMs);
    current.sleepMs = {{"first", firstMs}, {"second", secondMs}, {"third", thirdMs}};
    current.codes = {{"second", {"a-many"}}, {"third", {"no-address"}}};
    Recorded r;
    PhaseRunner runner(sinksInto(r));
    StopSource stop;
    QElapsedTimer clock;
    clock.start();
    const PhaseRunner::Outcome outcome = runner.run(table, 4, RunFacts{}, RunShared{{}, {}, &pool}, stop.token());
    QVERIFY(!outcome.stopped);
    QCOMPARE(outcome.end, PhaseEnd::Continue);
    QCOMPARE(r.lines, (QStringList{"first begins", "first ends", "second begins", "second ends", "third begins",
                                   "third ends", "later begins", "later ends"}));
    QCOMPARE(runner.findings().size(), 2);
    QCOMPARE(runner.findings().at(0).code, QStringLiteral("a-many"));
    QCOMPARE(runner.findings().at(1).code, QStringLiteral("no-address"));
    // Side by side: the three independent phases overlapped.
    QVERIFY2(current.mostAtOnce >= 2 || firstMs + secondMs + thirdMs == 0, qPrintable(QString::number(current.mostAtOnce)));
    // Each phase: began, its step, ended.
    QCOMPARE(r.steps.size(), 12);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(r.steps[3 * i].state, PhaseState::Running);
        QVERIFY(r.steps[3 * i].text.isEmpty());
        QCOMPARE(r.steps[3 * i + 1].text, Advice::text(QStringLiteral("step-http")));
        QCOMPARE(r.steps[3 * i + 2].phase, r.steps[3 * i].phase);
    }
    QCOMPARE(r.steps[5].state, PhaseState::Warning);
    QCOMPARE(r.steps[8].state, PhaseState::Error);
}

void TestPhaseRunner::endStateFromFindings_data()
{
    QTest::addColumn<QStringList>("codes");   // codes the second phase adds
    QTest::addColumn<int>("state");
    QTest::newRow("nothing found") << QStringList() << int(PhaseState::Passed);
    QTest::newRow("a warning") << QStringList{"ns-foreign"} << int(PhaseState::Warning);
    QTest::newRow("an error") << QStringList{"no-address"} << int(PhaseState::Error);
    QTest::newRow("error after warning") << QStringList{"a-many", "http-refused"} << int(PhaseState::Error);
    QTest::newRow("warning after error") << QStringList{"http-refused", "a-many"} << int(PhaseState::Error);
}

void TestPhaseRunner::endStateFromFindings()
{
    QFETCH(QStringList, codes);
    QFETCH(int, state);
    // An earlier phase's error does not colour the next one.
    current.codes = {{"first", {"no-address"}}, {"second", codes}};
    Recorded r;
    PhaseRunner runner(sinksInto(r));
    StopSource stop;
    runner.run(table, 4, RunFacts{}, RunShared{{}, {}, &pool}, stop.token());
    QCOMPARE(r.steps[2].state, PhaseState::Error);
    QCOMPARE(r.steps[5].phase, QStringLiteral("second"));
    QCOMPARE(int(r.steps[5].state), state);
    QCOMPARE(r.steps[8].state, PhaseState::Passed);
}

void TestPhaseRunner::factsReachLaterPhases()
{
    // "later" reads the zone: it starts only once "first" has written it,
    // even when "first" takes longest.
    current.sleepMs = {{"first", 100}};
    Recorded r;
    PhaseRunner runner(sinksInto(r));
    StopSource stop;
    RunFacts start;
    start.zone = QStringLiteral("typed.test");
    const PhaseRunner::Outcome outcome = runner.run(table, 4, start, RunShared{{}, {}, &pool}, stop.token());
    QCOMPARE(current.zoneSeenByLater, QStringLiteral("zone.test"));
    QCOMPARE(outcome.facts.zone, QStringLiteral("zone.test"));
}

void TestPhaseRunner::earlyEndStopsTheRest()
{
    current.sleepMs = {{"second", 5000}};
    Recorded r;
    PhaseRunner runner(sinksInto(r));
    StopSource stop;
    QElapsedTimer clock;
    clock.start();
    const PhaseRunner::Outcome outcome =
        runner.run(fatalTable, 2, RunFacts{}, RunShared{{}, {}, &pool}, stop.token(),
                   [](PhaseEnd end, const RunFacts &facts, PhaseOutput &out) {
                       QCOMPARE(end, PhaseEnd::Fatal);
                       out.error(facts.fatalMessage);
                   });
    QCOMPARE(outcome.end, PhaseEnd::Fatal);
    QCOMPARE(outcome.facts.fatalMessage, QStringLiteral("why"));
    QCOMPARE(r.errors, QStringList{"why"});
    // The phase that went ahead is stopped unread, not waited out.
    QVERIFY(!r.lines.contains(QStringLiteral("second ends")));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(r.steps.last().phase, QStringLiteral("fatal"));
}

void TestPhaseRunner::stopEndsTheRunAtOnce()
{
    current.sleepMs = {{"first", 20000}, {"second", 20000}, {"third", 20000}};
    Recorded r;
    PhaseRunner runner(sinksInto(r));
    StopSource stop;
    QElapsedTimer clock;
    std::unique_ptr<QThread> stopper(QThread::create([&] {
        QThread::msleep(100);
        clock.start();
        stop.requestStop();
    }));
    stopper->start();
    const PhaseRunner::Outcome outcome = runner.run(table, 4, RunFacts{}, RunShared{{}, {}, &pool}, stop.token());
    const qint64 took = clock.elapsed();
    QVERIFY(stopper->wait(5000));
    QVERIFY(outcome.stopped);
    // The phase under way showed its first line before the stop.
    QCOMPARE(r.lines, QStringList{"first begins"});
    QVERIFY2(took < 200, qPrintable(QString::number(took)));
}

void TestPhaseRunner::partsTakenInOrderAtMostSoManyAtOnce()
{
    StopSource stop;
    const RunShared shared{{}, {}, &pool};
    std::atomic<int> running{0}, most{0};
    PhaseOutput out;
    RunClients clients(shared, stop.token());
    QStringList taken;
    const bool done = runInOrder(
        out, clients, 12, 4,
        [&](int i, PhaseOutput &own, RunClients &ownClients) {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            ownClients.stop().waitFor(40 - 3 * i);  // later items finish sooner
            own.log(QStringLiteral("item %1").arg(i));
            --running;
        },
        [&](int i) { taken << QString::number(i); });
    QVERIFY(done);
    QCOMPARE(taken.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(taken.at(i), QString::number(i));
        QCOMPARE(out.events.at(i).text, QStringLiteral("item %1").arg(i));
    }
    QVERIFY2(most <= 4, qPrintable(QString::number(most)));
    QVERIFY2(most >= 2, qPrintable(QString::number(most)));
}

void TestPhaseRunner::stoppedPartIsNotTaken()
{
    // A part asked to stop hands back nothing more, and its waiter returns
    // at once; the part ends within its clients' reaction time.
    StopSource stop;
    const RunShared shared{{}, {}, &pool};
    std::atomic<bool> ended{false};
    auto part = std::make_unique<Aside>(shared, stop.token(), [&](PhaseOutput &own, RunClients &ownClients) {
        own.log(QStringLiteral("before"));
        ownClients.stop().waitFor(20000);
        ended = true;
    });
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> stopper(QThread::create([&] {
        QThread::msleep(100);
        stop.requestStop();
    }));
    stopper->start();
    PhaseOutput out;
    QVERIFY(!part->takeInto(out));
    part.reset();
    QVERIFY(ended);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(stopper->wait(5000));
}

void TestPhaseRunner::partRunByItsTakerIsShownLive()
{
    // A part the pool has no thread for is run by its taker itself: its
    // events still reach the taker's output as they come (the window shows
    // the step under way while the part waits), not all at once at its end.
    QThreadPool busy;
    busy.setMaxThreadCount(1);
    StopSource release;
    const auto released = qScopeGuard([&release] { release.requestStop(); });
    busy.start([token = release.token()] { token.waitFor(20000); });
    StopSource stop;
    const RunShared shared{{}, {}, &busy};
    std::atomic<int> shown{0};
    PhaseOutput out(std::make_shared<EventChannel>([&shown] { ++shown; }));
    int shownWhileWaiting = -1;
    Aside part(shared, stop.token(), [&](PhaseOutput &own, RunClients &) {
        own.step(QStringLiteral("step-http"));
        shownWhileWaiting = shown.load();
        own.log(QStringLiteral("done"));
    });
    QVERIFY(part.takeInto(out));
    QCOMPARE(shownWhileWaiting, 1);
    QCOMPARE(out.events.size(), 2);
    QCOMPARE(shown.load(), 2);
}

QTEST_APPLESS_MAIN(TestPhaseRunner)
#include "tst_phaserunner.moc"
