#include "tester.h"

#include "advice.h"
#include "dns.h"
#include "nameserversphase.h"
#include "dnsruncache.h"
#include "phase.h"
#include "report.h"
#include "runcontext.h"
#include "runtask.h"
#include "whois.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSemaphore>

#include <iterator>

#include <memory>

namespace {

template<typename T>
std::unique_ptr<Phase> create()
{
    return std::make_unique<T>();
}

// The phases of a run, in order. A row's id is stable (the step signal and
// a front end's list name the phase by it); its title is the catalogue's
// "phase-<id>" text. A new phase is one row here and its title there.
//
// A phase starts as soon as the phases it reads the facts of (`after`, a
// set of rows above it) have ended, each on a thread of its own, so that
// independent exchanges overlap; the log, the findings and the progress
// still come phase by phase in the table's order (RunTask).
constexpr int maxAfter = 2;
const struct PhaseEntry
{
    const char *id;
    std::unique_ptr<Phase> (*make)();
    const char *after[maxAfter];
} phaseTable[] = {
    {"delegation", create<DelegationPhase>, {}},
    {"name-servers", create<NameServersPhase>, {"delegation"}},
    {"ns-hosting", create<NameServerHostingPhase>, {"delegation"}},
    {"address-views", create<AddressViewsPhase>, {"delegation"}},
    {"aaaa-views", create<AaaaViewsPhase>, {"delegation"}},
    {"local-resolution", create<LocalResolutionPhase>, {"address-views", "aaaa-views"}},
    {"address-records", create<AddressRecordsPhase>, {"address-views"}},
    {"aaaa-records", create<AaaaRecordsPhase>, {"aaaa-views"}},
    {"web", create<WebPhase>, {"delegation"}},
    {"site-addresses", create<SiteAddressesPhase>, {"address-views"}},
};
constexpr int phaseCount = int(std::size(phaseTable));

int phaseIndex(const char *id)
{
    for (int i = 0; i < phaseCount; ++i) {
        if (qstrcmp(phaseTable[i].id, id) == 0)
            return i;
    }
    return -1;
}

// How often the run passes on the progress of the phase under way and
// checks whether it has been asked to stop, while no phase ends.
constexpr int pollMs = 20;

} // namespace

Tester::Tester(QObject *parent)
    : QThread(parent)
{
    qRegisterMetaType<Finding>();
    qRegisterMetaType<DiagnosisResult>();
    qRegisterMetaType<PhaseState>();
}

QList<PhaseInfo> Tester::phases()
{
    QList<PhaseInfo> list;
    for (const PhaseEntry &entry : phaseTable) {
        const QString id = QLatin1String(entry.id);
        list << PhaseInfo{id, Advice::text(QStringLiteral("phase-") + id)};
    }
    return list;
}

DiagnosisResult Tester::lastResult() const
{
    QMutexLocker lock(&resultMutex);
    return last;
}

void Tester::run()
{
    QElapsedTimer clock;
    clock.start();
    const QString requested = domain;

    // The run's own clients; each phase has clients of its own on its
    // thread (RunTask), and they all share the run's DNS cache.
    Dns dns;
    Whois whois;
    RunContext context(requested, dns, whois, [this](const QString &line) { emit log(line); },
                       [this] { return isInterruptionRequested(); });
    context.setStepSink([this](const QString &phase, PhaseState state, const QString &text) {
        emit step(phase, state, text);
    });
    context.setErrorSink([this](const QString &code) { emit error(Advice::text(code)); });
    // One cache for every DNS client of the run: no walk starts again at the
    // root, no server address is looked up by name twice.
    context.dnsCache = std::make_shared<DnsRunCache>();
    dns.setRunCache(context.dnsCache);

    // The clients live in this thread and the Tester object in the window's:
    // a direct connection passes their lines on here and now, so they keep
    // their place among the run's own lines.
    connect(&dns, &Dns::log, this, [&context](const QString &line) { context.log(line); }, Qt::DirectConnection);
    connect(&dns, &Dns::error, this, [&context](const QString &message) { context.error(message); }, Qt::DirectConnection);
    connect(&whois, &Whois::log, this, [&context](const QString &line) { context.log(line); }, Qt::DirectConnection);
    connect(&whois, &Whois::error, this, [&context](const QString &message) { context.error(message); }, Qt::DirectConnection);

    context.log(QStringLiteral("Running test for ") + requested);

    // Each phase as a task of its own, started once the phases it reads
    // have ended well; taken (logged, its findings added) in table order.
    std::vector<PhaseEnd> ends(phaseCount, PhaseEnd::Continue);
    std::vector<bool> learned(phaseCount, false);  // its facts are the run's
    QSemaphore someDone;
    // Last, so that the tasks are stopped before what they write goes.
    std::vector<std::unique_ptr<RunTask>> tasks(phaseCount);
    auto ready = [&](int i) {
        for (const char *before : phaseTable[i].after) {
            if (!before)
                continue;
            const int b = phaseIndex(before);
            if (!learned[b] || ends[b] != PhaseEnd::Continue)
                return false;
        }
        return true;
    };

    PhaseEnd end = PhaseEnd::Continue;
    int next = 0;         // the phase to take next
    bool begun = false;   // ... and whether the front end was told it runs
    while (next < phaseCount) {
        if (isInterruptionRequested())
            return;
        bool changed = false;
        for (int i = 0; i < phaseCount; ++i) {
            if (tasks[i] && !learned[i] && tasks[i]->isDone()) {
                context.takeNew(tasks[i]->factsAtStart(), tasks[i]->facts());
                learned[i] = true;
                changed = true;
            }
        }
        for (int i = 0; i < phaseCount; ++i) {
            if (!tasks[i] && ready(i)) {
                tasks[i] = std::make_unique<RunTask>(
                    context, [&ends, i](RunContext &c) { ends[i] = phaseTable[i].make()->run(c); },
                    [&someDone] { someDone.release(); });
            }
        }
        if (changed)
            continue;
        if (!begun) {
            context.beginPhase(QLatin1String(phaseTable[next].id));
            begun = true;
        }
        if (!learned[next]) {
            // The phase under way shows its lines and steps as they come.
            if (tasks[next])
                tasks[next]->forward();
            someDone.tryAcquire(1, pollMs);
            continue;
        }
        // A run asked to stop (the window is closing) ends quietly.
        if (!tasks[next]->finish() || isInterruptionRequested())
            return;
        end = ends[next];
        if (end != PhaseEnd::Continue)
            break;
        context.endPhase();
        ++next;
        begun = false;
    }
    // Phases that went ahead of one that ended the run are stopped unread.
    tasks.clear();

    switch (end) {
    case PhaseEnd::NoAnswer:
        context.log(QStringLiteral("No reponse from DNS, bailing out"));
        context.add(QStringLiteral("dns-no-answer"), {{QStringLiteral("domain"), context.zone}});
        break;
    case PhaseEnd::NoServer:
        context.add(QStringLiteral("dns-no-server"));
        break;
    case PhaseEnd::Fatal:
        emit error(context.fatalMessage);
        break;
    case PhaseEnd::Continue:
        break;
    }
    // The phase that ended the run ends with the finding that says why.
    if (end != PhaseEnd::Continue)
        context.endPhase();

    DiagnosisResult outcome;
    outcome.domain = requested;
    outcome.checkedZone = context.recursiveNs ? context.zone : QString();
    outcome.findings = context.findings();
    outcome.ok = Report::isOk(outcome.findings);
    outcome.verdict = Report::verdict(outcome.ok);
    outcome.log = context.logLines();
    outcome.durationMs = clock.elapsed();
    outcome.error = context.fatalMessage;
    {
        QMutexLocker lock(&resultMutex);
        last = outcome;
    }
    emit result(outcome);
    emit finished(Report::html(outcome.findings), outcome.ok);
}
