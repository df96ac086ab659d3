#include "checkrunner.h"

#include "dnsbatchcache.h"
#include "exchangerecorder.h"
#include "whoisranges.h"
#include "tester.h"

#include <QDeadlineTimer>

CheckRunner::CheckRunner(QList<DomainCheck> checks, int jobs, QObject *parent)
    : QObject(parent), all(std::move(checks)), jobs(jobs)
{
    testers.resize(all.size());
}

CheckRunner::~CheckRunner()
{
    // A QThread destroyed while it runs aborts the process.
    interrupt();
    for (auto &tester : testers) {
        if (tester)
            tester->wait();
    }
}

void CheckRunner::start()
{
    if (sharing) {
        batchDns = std::make_shared<DnsBatchCache>();
        batchWhois = std::make_shared<WhoisRanges>();
    }
    startMore();
    showInOrder();
}

void CheckRunner::startMore()
{
    while (!stopping && running < jobs && nextToStart < all.size()) {
        const int index = nextToStart++;
        if (!all[index].refusal.isEmpty()) {
            // Nothing to run: the refusal is its result.
            all[index].done = true;
            emit checkDone(index);
            continue;
        }
        auto tester = std::make_unique<Tester>();
        tester->domain = all[index].host;
        tester->batch = {batchDns, batchWhois};
        if (recording) {
            all[index].recorder = std::make_shared<ExchangeRecorder>();
            tester->recorder = all[index].recorder;
        }
        // The worker emits from its thread; these land here, in the event
        // loop's thread, in the order emitted, and the thread's own finished()
        // comes after its last line.
        connect(tester.get(), &Tester::log, this, [this, index](const QString &line) { onLog(index, line); });
        connect(tester.get(), &QThread::finished, this, [this, index] { onRunEnded(index); });
        all[index].started = true;
        ++running;
        tester->start();
        testers[index] = std::move(tester);
    }
}

int CheckRunner::sharedDelegations() const
{
    return batchDns ? batchDns->pointCount() : 0;
}

int CheckRunner::sharedWhoisAnswers() const
{
    return batchWhois ? batchWhois->answerCount() : 0;
}

void CheckRunner::interrupt()
{
    stopping = true;
    for (auto &tester : testers) {
        if (tester)
            tester->stop();
    }
}

bool CheckRunner::waitForThreads(int ms)
{
    QDeadlineTimer deadline(ms);
    for (auto &tester : testers) {
        if (tester && !tester->wait(deadline))
            return false;
    }
    return true;
}

void CheckRunner::release(int index)
{
    DomainCheck &check = all[index];
    check.log = {};
    check.result = DiagnosisResult();
}

void CheckRunner::onLog(int index, const QString &line)
{
    all[index].log.append({QDateTime::currentDateTimeUtc(), line});
    showInOrder();
}

void CheckRunner::onRunEnded(int index)
{
    if (stopping)
        return;
    DomainCheck &check = all[index];
    // QThread::finished() comes just before the thread ends: let it end first.
    testers[index]->wait();
    check.result = testers[index]->lastResult();
    check.done = true;
    testers[index].reset();
    --running;
    emit checkDone(index);
    startMore();
    showInOrder();
}

void CheckRunner::showInOrder()
{
    while (!stopping && nextToShow < all.size()) {
        DomainCheck &check = all[nextToShow];
        while (check.linesShown < check.log.size()) {
            const int at = check.linesShown++;
            emit lineReady(nextToShow, check.log.at(at));
        }
        if (!check.done)
            return;
        emit checkReady(nextToShow);
        ++nextToShow;
    }
    if (!stopping && nextToShow == all.size() && !allShown) {
        allShown = true;
        emit allDone();
    }
}
