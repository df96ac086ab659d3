// Parts of a run that go ahead side by side (RunTask, runInOrder) without a
// network: whatever finishes first, the run's log, errors, steps and findings
// come in the order the run would have made them one after another; the
// tasks really overlap, at most so many at once; a run asked to stop stops
// its tasks at once and takes nothing more from them.

#include "dns.h"
#include "dnsresponse.h"
#include "runcontext.h"
#include "runtask.h"
#include "slicedwait.h"
#include "whois.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// A wait that ends early once the calling thread (or the run it works for)
// is asked to stop, as every network wait of a run does.
void sleepInterruptibly(int ms)
{
    SlicedWait::run(ms, [](int slice) {
        QThread::msleep(slice);
        return SlicedWait::Step::Again;
    });
}

Finding finding(const QString &code)
{
    Finding f;
    f.code = code;
    return f;
}

} // namespace

class TestRunTask : public QObject
{
    Q_OBJECT

private slots:
    void takenInOrder_data();
    void takenInOrder();
    void atMostSoManyAtOnce();
    void factsOfAPhase();
    void stoppedRunTakesNothingMore();
    void runThreadStopReachesTasks();
};

void TestRunTask::takenInOrder_data()
{
    QTest::addColumn<QList<int>>("delays");  // ms each item takes
    QTest::addColumn<int>("atOnce");
    QTest::newRow("last done first") << QList<int>{300, 150, 0} << 3;
    QTest::newRow("one at a time") << QList<int>{100, 0, 50} << 1;
    QTest::newRow("two at a time, five items") << QList<int>{200, 0, 100, 0, 50} << 2;
    QTest::newRow("nothing to do") << QList<int>{} << 8;
}

void TestRunTask::takenInOrder()
{
    QFETCH(QList<int>, delays);
    QFETCH(int, atOnce);
    Dns dns;
    Whois whois;
    QStringList errors;
    QStringList steps;
    RunContext context(QStringLiteral("example.ru"), dns, whois, {}, {});
    context.setErrorSink([&](const QString &message) { errors << message; });
    context.setStepSink([&](const QString &, PhaseState, const QString &text) {
        if (!text.isEmpty())
            steps << text;
    });
    context.beginPhase(QStringLiteral("ns-hosting"));

    QStringList expectedLines, expectedErrors, expectedSteps, expectedCodes;
    const bool done = runInOrder(
        context, int(delays.size()), atOnce,
        [&](int i, RunContext &own) {
            own.step(QStringLiteral("step-whois"), {QString::number(i)});
            sleepInterruptibly(delays.at(i));
            own.log(QStringLiteral("item %1").arg(i));
            own.error(QStringLiteral("error %1").arg(i));
            own.add(finding(QStringLiteral("found-%1").arg(i)));
        },
        [&](int i) { context.log(QStringLiteral("taken %1").arg(i)); });
    QVERIFY(done);
    for (int i = 0; i < delays.size(); ++i) {
        expectedLines << QStringLiteral("item %1").arg(i) << QStringLiteral("taken %1").arg(i);
        expectedErrors << QStringLiteral("error %1").arg(i);
        expectedSteps << QString::fromUtf8("Проверяю адрес %1 в базе RIPE…").arg(i);
        expectedCodes << QStringLiteral("found-%1").arg(i);
    }
    QCOMPARE(context.logLines(), expectedLines);
    QCOMPARE(errors, expectedErrors);
    QCOMPARE(steps, expectedSteps);
    QStringList codes;
    for (const Finding &f : context.findings())
        codes << f.code;
    QCOMPARE(codes, expectedCodes);
}

void TestRunTask::atMostSoManyAtOnce()
{
    Dns dns;
    Whois whois;
    RunContext context(QStringLiteral("example.ru"), dns, whois, {}, {});
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    constexpr int items = 12;
    constexpr int atOnce = 4;
    constexpr int eachMs = 300;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runInOrder(
        context, items, atOnce,
        [&](int, RunContext &) {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            sleepInterruptibly(eachMs);
            --running;
        },
        [](int) {}));
    QCOMPARE(most.load(), atOnce);
    // Side by side: three rounds of four, not twelve one after another.
    QVERIFY2(clock.elapsed() < items * eachMs / 2, qPrintable(QString::number(clock.elapsed())));
}

void TestRunTask::factsOfAPhase()
{
    Dns dns;
    Whois whois;
    RunContext context(QStringLiteral("www.example.ru"), dns, whois, {}, {});
    auto providerNs = std::make_shared<const DnsResponse>();
    context.providerNs = providerNs;

    // A task starts from the facts as they stand and leaves what it found.
    RunTask task(context, [](RunContext &own) {
        QCOMPARE(own.zone, QStringLiteral("www.example.ru"));
        QVERIFY(own.providerNs);
        own.zone = QStringLiteral("example.ru");
        own.recursiveA = std::make_shared<const DnsResponse>();
    });
    // Meanwhile another phase learned something else.
    auto recursiveNs = std::make_shared<const DnsResponse>();
    context.recursiveNs = recursiveNs;
    QVERIFY(task.finish());
    QVERIFY(task.isDone());
    context.takeNew(task.factsAtStart(), task.facts());
    QCOMPARE(context.zone, QStringLiteral("example.ru"));
    QVERIFY(context.recursiveA);
    QCOMPARE(context.recursiveNs, recursiveNs);  // not taken back to null
    QCOMPARE(context.providerNs, providerNs);
}

void TestRunTask::stoppedRunTakesNothingMore()
{
    Dns dns;
    Whois whois;
    std::atomic<bool> stop{false};
    RunContext context(QStringLiteral("example.ru"), dns, whois, {}, [&stop] { return stop.load(); });
    QTimer::singleShot(200, [&stop] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    QStringList taken;
    // The timer fires on this thread's event loop: wait in slices that run it.
    QThread *waiter = QThread::create([&] {
        const bool done = runInOrder(
            context, 3, 3,
            [](int i, RunContext &own) {
                if (i > 0)
                    sleepInterruptibly(10000);
                own.log(QStringLiteral("item %1").arg(i));
            },
            [&](int i) { taken << QString::number(i); });
        QVERIFY(!done);
    });
    waiter->start();
    QTRY_VERIFY_WITH_TIMEOUT(waiter->isFinished(), 5000);
    delete waiter;
    qInfo("stopped after %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < 200 + 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(taken, QStringList{QStringLiteral("0")});
    QCOMPARE(context.logLines(), QStringList{QStringLiteral("item 0")});
}

void TestRunTask::runThreadStopReachesTasks()
{
    // The run's own thread asked to stop (the window closing): a task's wait,
    // and the wait of a thread the task started, end within a slice.
    std::atomic<qint64> grandchildEnded{-1};
    QElapsedTimer clock;
    QThread *run = QThread::create([&] {
        Dns dns;
        Whois whois;
        RunContext context(QStringLiteral("example.ru"), dns, whois, {},
                           [] { return QThread::currentThread()->isInterruptionRequested(); });
        RunTask task(context, [&](RunContext &) {
            const QList<QThread *> chain = SlicedWait::interruptionChain();
            std::unique_ptr<QThread> helper(QThread::create([&, chain] {
                SlicedWait::followInterruption(chain);
                sleepInterruptibly(10000);
                grandchildEnded = clock.elapsed();
            }));
            helper->start();
            sleepInterruptibly(10000);
            helper->wait();
        });
        task.finish();
    });
    clock.start();
    run->start();
    QTest::qWait(300);
    QVERIFY(run->isRunning());
    const qint64 asked = clock.elapsed();
    run->requestInterruption();
    QVERIFY(run->wait(5000));
    const qint64 took = clock.elapsed() - asked;
    qInfo("stopped after %lld ms", took);
    QVERIFY2(took < 2 * SlicedWait::sliceMs + 300, qPrintable(QString::number(took)));
    QVERIFY(grandchildEnded >= asked);
    delete run;
}

QTEST_GUILESS_MAIN(TestRunTask)
#include "tst_runtask.moc"
