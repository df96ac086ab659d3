#include "dnsbatch.h"

#include "dns.h"
#include "dnsexchange.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include "slicedwait.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUdpSocket>

namespace {

// How often the caller's interruption is checked while the jobs run: the
// jobs' own waits end within one slice of being told to stop, so a stop
// costs at most this plus one slice.
constexpr int pollMs = 20;

void runDirect(DnsBatch::Job &job, int waitMs)
{
    QUdpSocket socket;
    DnsExchange exchange(&socket, [&job](const QString &line) { job.lines << line; });
    for (const QString &address : std::as_const(job.addresses)) {
        job.lines << QStringLiteral("Resolving %1 IN %2 at %3(%4)")
                         .arg(job.question.name, dnsTypeName(job.question.type), job.serverName, address);
        DnsExchange::Result result = exchange.run(address, job.question, false, waitMs);
        if (result.failure == DnsExchange::Failure::Interrupted)
            return;
        if (result.reply) {
            result.reply->serverAddress = address;
            result.reply->serverName = job.serverName;
            job.reply = std::move(result.reply);
            job.answeredBy = address;
            return;
        }
    }
}

} // namespace

bool DnsBatch::run(std::vector<Job> &jobs, int waitMs, const std::function<bool()> &interrupted)
{
    std::vector<std::unique_ptr<QThread>> threads;
    threads.reserve(jobs.size());
    // A run that stops stops its jobs too, even before the poll below sees it.
    const QList<QThread *> chain = SlicedWait::interruptionChain();
    for (Job &job : jobs) {
        threads.emplace_back(QThread::create([&job, waitMs, chain] {
            SlicedWait::followInterruption(chain);
            runDirect(job, waitMs);
        }));
        threads.back()->start();
    }
    bool stopped = false;
    for (const auto &thread : threads) {
        while (!thread->wait(QDeadlineTimer(pollMs))) {
            if (!stopped && interrupted && interrupted()) {
                stopped = true;
                for (const auto &other : threads)
                    other->requestInterruption();
            }
        }
    }
    return !stopped;
}
