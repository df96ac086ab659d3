// The wait every client blocks in: it ends on a signal of an object of its
// thread, on a one-shot event of another thread, on its bound or on the
// stop token, each at once, and it tells which.

#include "eventwait.h"
#include "stoptoken.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Something with a signal, living in the test's thread.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void fired(int value);
};

} // namespace

Q_DECLARE_METATYPE(EventWait::Result)

class TestEventWait : public QObject
{
    Q_OBJECT

private slots:
    void endsOn_data();
    void endsOn();
    void signalBeforeTheWaitEndsTheNextOne();
    void stopFromAnotherThreadEndsAtOnce();
    void stopBeforeTheWait();
    void stopWinsOverASignal();
    void eventOfAnotherThread();
    void waitAgainAfterDone();
};

void TestEventWait::endsOn_data()
{
    QTest::addColumn<int>("signalAfterMs");  // -1: never
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<EventWait::Result>("result");

    QTest::newRow("signal within the bound") << 50 << 5000 << EventWait::Result::Done;
    QTest::newRow("bound before the signal") << 2000 << 100 << EventWait::Result::TimedOut;
    QTest::newRow("no signal at all") << -1 << 100 << EventWait::Result::TimedOut;
}

void TestEventWait::endsOn()
{
    QFETCH(int, signalAfterMs);
    QFETCH(int, boundMs);
    QFETCH(EventWait::Result, result);

    Emitter emitter;
    EventWait wait;
    wait.endOn(&emitter, &Emitter::fired);
    if (signalAfterMs >= 0)
        QTimer::singleShot(signalAfterMs, &emitter, [&emitter] { emit emitter.fired(1); });
    const Clock::time_point start = Clock::now();
    QCOMPARE(wait.wait(boundMs), result);
    const qint64 took = msBetween(start, Clock::now());
    const int expected = result == EventWait::Result::Done ? signalAfterMs : boundMs;
    // Ended by what it waited for, not by the next of some slices.
    QVERIFY2(took >= expected - 5 && took < expected + 200, qPrintable(QString::number(took)));
}

void TestEventWait::signalBeforeTheWaitEndsTheNextOne()
{
    Emitter emitter;
    EventWait wait;
    wait.endOn(&emitter, &Emitter::fired);
    emit emitter.fired(1);
    const Clock::time_point start = Clock::now();
    QCOMPARE(wait.wait(5000), EventWait::Result::Done);
    QVERIFY(msBetween(start, Clock::now()) < 200);
    // Taken: the wait after it runs to its bound.
    QCOMPARE(wait.wait(50), EventWait::Result::TimedOut);
}

void TestEventWait::stopFromAnotherThreadEndsAtOnce()
{
    StopSource source;
    EventWait wait(source.token());
    Clock::time_point stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopped = Clock::now();
        source.requestStop();
    });
    const EventWait::Result result = wait.wait(60000);
    const Clock::time_point returned = Clock::now();
    stopper.join();
    QCOMPARE(result, EventWait::Result::Stopped);
    QVERIFY(wait.stopRequested());
    const qint64 ms = msBetween(stopped, returned);
    QVERIFY2(ms < 200, qPrintable(QString::number(ms)));
}

void TestEventWait::stopBeforeTheWait()
{
    StopSource source;
    source.requestStop();
    EventWait wait(source.token());
    const Clock::time_point start = Clock::now();
    QCOMPARE(wait.wait(60000), EventWait::Result::Stopped);
    QVERIFY(msBetween(start, Clock::now()) < 200);
}

void TestEventWait::stopWinsOverASignal()
{
    // A stopped run takes no answer, even one that came in the same turn.
    StopSource source;
    Emitter emitter;
    EventWait wait(source.token());
    wait.endOn(&emitter, &Emitter::fired);
    emit emitter.fired(1);
    source.requestStop();
    QCOMPARE(wait.wait(5000), EventWait::Result::Stopped);
}

void TestEventWait::eventOfAnotherThread()
{
    StopSource event;
    EventWait wait;
    wait.endOn(event.token());
    Clock::time_point set;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        set = Clock::now();
        event.requestStop();
    });
    const EventWait::Result result = wait.wait(60000);
    const Clock::time_point returned = Clock::now();
    worker.join();
    QCOMPARE(result, EventWait::Result::Done);
    const qint64 ms = msBetween(set, returned);
    QVERIFY2(ms < 200, qPrintable(QString::number(ms)));

    // An event set before its wait began ends that wait at once.
    StopSource early;
    early.requestStop();
    EventWait second;
    second.endOn(early.token());
    QCOMPARE(second.wait(5000), EventWait::Result::Done);
}

void TestEventWait::waitAgainAfterDone()
{
    // Read, look, wait again: each signal ends one wait.
    Emitter emitter;
    EventWait wait;
    wait.endOn(&emitter, &Emitter::fired);
    int done = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &emitter, [&emitter] { emit emitter.fired(1); });
    ticker.start(20);
    while (wait.wait(5000) == EventWait::Result::Done && ++done < 3) {
    }
    QCOMPARE(done, 3);
}

QTEST_GUILESS_MAIN(TestEventWait)

#include "tst_eventwait.moc"
