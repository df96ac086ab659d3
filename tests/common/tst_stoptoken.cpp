// The stop token of a run: what a stop wakes, on which thread its callbacks
// run, what a removed callback and a child source do, and that removing a
// callback waits for its call under way elsewhere.

#include "stoptoken.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

qint64 msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

class TestStopToken : public QObject
{
    Q_OBJECT

private slots:
    void defaultTokenNeverStops();
    void stopWakesWaitFor();
    void waitForAfterStopReturnsAtOnce();
    void callbackRunsOnceOnTheStoppingThread();
    void callbackAfterStopRunsAtOnce();
    void removedCallbackNeverRuns();
    void movedCallbackStaysRegistered();
    void childStopsWithItsParent_data();
    void childStopsWithItsParent();
    void childOfStoppedParentIsStopped();
    void removingARunningCallbackWaitsForIt();
    void callbackMayRemoveItself();
};

void TestStopToken::defaultTokenNeverStops()
{
    const StopToken token;
    QVERIFY(!token.stopRequested());
    const Clock::time_point start = Clock::now();
    QVERIFY(!token.waitFor(50));
    QVERIFY2(msSince(start) >= 45, qPrintable(QString::number(msSince(start))));
    bool called = false;
    const StopToken::Callback callback = token.onStop([&called] { called = true; });
    QVERIFY(!called);
}

void TestStopToken::stopWakesWaitFor()
{
    StopSource source;
    const StopToken token = source.token();
    Clock::time_point stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopped = Clock::now();
        source.requestStop();
    });
    const bool woken = token.waitFor(60000);
    const Clock::time_point returned = Clock::now();
    stopper.join();
    QVERIFY(woken);
    QVERIFY(token.stopRequested());
    QVERIFY(source.stopRequested());
    // Woken by the stop itself, not by a look now and then.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped).count();
    QVERIFY2(ms < 200, qPrintable(QString::number(ms)));
}

void TestStopToken::waitForAfterStopReturnsAtOnce()
{
    StopSource source;
    source.requestStop();
    const Clock::time_point start = Clock::now();
    QVERIFY(source.token().waitFor(60000));
    QVERIFY2(msSince(start) < 200, qPrintable(QString::number(msSince(start))));
}

void TestStopToken::callbackRunsOnceOnTheStoppingThread()
{
    StopSource source;
    std::atomic<int> calls{0};
    std::thread::id ranOn;
    const StopToken::Callback callback = source.token().onStop([&] {
        ++calls;
        ranOn = std::this_thread::get_id();
    });
    std::thread::id stopperId;
    std::thread stopper([&] {
        stopperId = std::this_thread::get_id();
        source.requestStop();
        source.requestStop();  // a second stop calls nothing again
    });
    stopper.join();
    source.requestStop();
    QCOMPARE(calls.load(), 1);
    QVERIFY(ranOn == stopperId);
}

void TestStopToken::callbackAfterStopRunsAtOnce()
{
    StopSource source;
    source.requestStop();
    int calls = 0;
    const StopToken::Callback callback = source.token().onStop([&calls] { ++calls; });
    QCOMPARE(calls, 1);
    source.requestStop();
    QCOMPARE(calls, 1);
}

void TestStopToken::removedCallbackNeverRuns()
{
    StopSource source;
    int removedCalls = 0;
    int keptCalls = 0;
    StopToken::Callback kept = source.token().onStop([&keptCalls] { ++keptCalls; });
    {
        const StopToken::Callback removed = source.token().onStop([&removedCalls] { ++removedCalls; });
    }
    source.requestStop();
    QCOMPARE(removedCalls, 0);
    QCOMPARE(keptCalls, 1);
}

void TestStopToken::movedCallbackStaysRegistered()
{
    StopSource source;
    int calls = 0;
    StopToken::Callback outer;
    {
        StopToken::Callback inner = source.token().onStop([&calls] { ++calls; });
        outer = std::move(inner);
    }
    source.requestStop();
    QCOMPARE(calls, 1);

    // Assigning over a registered callback removes the one it held.
    StopSource second;
    int replacedCalls = 0;
    int newCalls = 0;
    StopToken::Callback held = second.token().onStop([&replacedCalls] { ++replacedCalls; });
    held = second.token().onStop([&newCalls] { ++newCalls; });
    second.requestStop();
    QCOMPARE(replacedCalls, 0);
    QCOMPARE(newCalls, 1);
}

void TestStopToken::childStopsWithItsParent_data()
{
    QTest::addColumn<bool>("stopParent");
    QTest::addColumn<bool>("parentStopped");
    QTest::addColumn<bool>("childStopped");

    QTest::newRow("parent stopped") << true << true << true;
    QTest::newRow("child stopped alone") << false << false << true;
}

void TestStopToken::childStopsWithItsParent()
{
    QFETCH(bool, stopParent);
    QFETCH(bool, parentStopped);
    QFETCH(bool, childStopped);

    StopSource parent;
    StopSource child(parent.token());
    StopSource grandchild(child.token());
    int childCalls = 0;
    const StopToken::Callback callback = child.token().onStop([&childCalls] { ++childCalls; });
    if (stopParent)
        parent.requestStop();
    else
        child.requestStop();
    QCOMPARE(parent.stopRequested(), parentStopped);
    QCOMPARE(child.stopRequested(), childStopped);
    QCOMPARE(grandchild.stopRequested(), childStopped);
    QCOMPARE(childCalls, 1);
}

void TestStopToken::childOfStoppedParentIsStopped()
{
    StopSource parent;
    parent.requestStop();
    const StopSource child(parent.token());
    QVERIFY(child.stopRequested());
    // A child gone before its parent's stop leaves nothing behind to call.
    StopSource other;
    { const StopSource gone(other.token()); }
    other.requestStop();
    QVERIFY(other.stopRequested());
}

void TestStopToken::removingARunningCallbackWaitsForIt()
{
    // The callback refers to what the owner of Callback keeps alive: the
    // owner's destructor must not return while the call still runs.
    StopSource source;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    auto callback = std::make_unique<StopToken::Callback>(source.token().onStop([&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
    }));
    std::thread stopper([&source] { source.requestStop(); });
    while (!entered)
        std::this_thread::yield();
    callback.reset();
    const bool finishedBeforeRemoval = finished;
    stopper.join();
    QVERIFY(finishedBeforeRemoval);
}

void TestStopToken::callbackMayRemoveItself()
{
    // On the stopping thread, removal during the call does not wait for it
    // (it would wait for itself).
    StopSource source;
    int calls = 0;
    auto callback = std::make_unique<StopToken::Callback>();
    *callback = source.token().onStop([&] {
        ++calls;
        callback.reset();
    });
    source.requestStop();
    QCOMPARE(calls, 1);
    QVERIFY(!callback);
}

QTEST_APPLESS_MAIN(TestStopToken)

#include "tst_stoptoken.moc"
