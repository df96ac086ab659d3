#include "tester.h"

#include "advice.h"
#include "dnsruncache.h"
#include "phaserunner.h"
#include "phases.h"
#include "publicresolvers.h"
#include "remotecheck.h"
#include "report.h"
#include "serverowners.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThreadPool>

#include <iterator>

namespace {

// The phases of a run, in order. A row's id is stable (the step signal and
// a front end's list name the phase by it); its title is the catalogue's
// "phase-<id>" text. A new phase is one row here and its title there.
//
// A phase starts as soon as every fact it reads is written (by the rows
// above it that write them), on the run's pool, so that independent
// exchanges overlap; the log, the findings and the progress still come
// phase by phase in the table's order.
constexpr Facts delegationFacts =
    Fact::Zone | Fact::RecursiveNs | Fact::ProviderNs | Fact::NsDelegation | Fact::FatalMessage | Fact::ResolverOnly
    | Fact::ProviderAskedA | Fact::ProviderAskedAaaa;
const PhaseRow phaseTable[] = {
    {"delegation", delegationPhase, {}, delegationFacts},
    {"name-servers", nameServersPhase, Fact::Zone | Fact::RecursiveNs | Fact::NsDelegation | Fact::ResolverOnly, {}},
    {"ns-hosting", nameServerHostingPhase, Fact::Zone | Fact::RecursiveNs | Fact::NsDelegation | Fact::ResolverOnly,
     Fact::NsOwners},
    {"address-views", addressViewsPhase, Fact::Zone | Fact::ResolverOnly | Fact::ProviderAskedA,
     Fact::RecursiveA | Fact::ProviderA},
    {"aaaa-views", aaaaViewsPhase, Fact::Zone | Fact::ResolverOnly | Fact::ProviderAskedAaaa,
     Fact::RecursiveAaaa | Fact::ProviderAaaa},
    {"public-resolvers", publicResolversPhase, Fact::Zone | Fact::RecursiveNs | Fact::ProviderNs, {}},
    {"local-resolution", localResolutionPhase,
     Fact::Zone | Fact::RecursiveA | Fact::ProviderA | Fact::RecursiveAaaa | Fact::ProviderAaaa, {}},
    {"address-records", addressRecordsPhase, Fact::Zone | Fact::RecursiveA, {}},
    {"aaaa-records", aaaaRecordsPhase, Fact::Zone | Fact::RecursiveAaaa, {}},
    {"web", webPhase, Fact::Zone | Fact::NsDelegation, Fact::OtherNamePage | Fact::OtherNameRecords},
    {"site-addresses", siteAddressesPhase,
     Fact::Zone | Fact::RecursiveA | Fact::ProviderA | Fact::RecursiveAaaa, {}},
    {"remote", remoteCheckPhase, Fact::Zone, {}},
    // The other of the domain and www.domain, beside the run's own name.
    {"other-name", otherNamePhase,
     Fact::Zone | Fact::NsDelegation | Fact::RecursiveA | Fact::OtherNamePage | Fact::OtherNameRecords, {}},
    // The domain's CAA records and its registration.
    {"domain-records", domainRecordsPhase, Fact::Zone | Fact::NsDelegation, {}},
};
constexpr int phaseCount = int(std::size(phaseTable));

// Phases that ask what the build (or a test) may leave out, and that then
// do nothing: a front end does not list them.
bool phaseIsOn(const char *id)
{
    if (qstrcmp(id, "public-resolvers") == 0)
        return !PublicResolvers::list().isEmpty();
    if (qstrcmp(id, "remote") == 0)
        return !RemoteCheck::serviceUrl().isEmpty();
    return true;
}

// Threads of one run's pool: every phase at once, each with its parts
// (a phase waiting for a part that has no thread runs it itself).
constexpr int maxRunThreads = 48;

} // namespace

Tester::Tester(QObject *parent)
    : QThread(parent)
{
    qRegisterMetaType<Finding>();
    qRegisterMetaType<DiagnosisResult>();
    qRegisterMetaType<PhaseState>();
}

Tester::~Tester()
{
    stop();
    wait();
}

QList<PhaseInfo> Tester::phases()
{
    QList<PhaseInfo> list;
    for (const PhaseRow &row : phaseTable) {
        if (!phaseIsOn(row.id))
            continue;
        const QString id = QLatin1String(row.id);
        list << PhaseInfo{id, Advice::text(QStringLiteral("phase-") + id)};
    }
    return list;
}

DiagnosisResult Tester::lastResult() const
{
    QMutexLocker lock(&resultMutex);
    return last;
}

void Tester::stop()
{
    requestInterruption();
    QMutexLocker lock(&resultMutex);
    if (running)
        running->requestStop();
}

void Tester::run()
{
    QElapsedTimer clock;
    clock.start();
    const QString requested = domain;

    // One stop for everything this run does; set by stop().
    auto stopSource = std::make_shared<StopSource>();
    {
        QMutexLocker lock(&resultMutex);
        running = stopSource;
        if (isInterruptionRequested())
            stopSource->requestStop();
    }
    const StopToken stop = stopSource->token();

    // The pool goes last: its threads are waited for before the cache and
    // the stop they use.
    QThreadPool pool;
    pool.setMaxThreadCount(maxRunThreads);
    // One cache for every DNS client of the run: no walk starts again at the
    // root, no server address is looked up by name twice.
    auto cache = std::make_shared<DnsRunCache>();
    cache->setPool(&pool);
    cache->setBatch(batch.dns);
    const RunShared shared{requested, cache, &pool, recorder, batch.whois};

    PhaseRunner runner({[this](const QString &line) { emit log(line); },
                        [this](const QString &phase, PhaseState state, const QString &text) {
                            emit step(phase, state, text);
                        },
                        [this](const QString &message) { emit error(message); }});
    runner.log(QStringLiteral("Running test for ") + requested);

    RunFacts facts;
    facts.domain = requested;
    facts.zone = requested;
    const PhaseRunner::Outcome outcome =
        runner.run(phaseTable, phaseCount, facts, shared, stop,
                   [](PhaseEnd end, const RunFacts &facts, PhaseOutput &out) {
                       switch (end) {
                       case PhaseEnd::NoAnswer:
                           out.log(QStringLiteral("No reponse from DNS, bailing out"));
                           out.add(QStringLiteral("dns-no-answer"), {{QStringLiteral("domain"), facts.zone}});
                           break;
                       case PhaseEnd::NoServer:
                           out.add(QStringLiteral("dns-no-server"));
                           break;
                       case PhaseEnd::Fatal:
                           out.error(facts.fatalMessage);
                           break;
                       case PhaseEnd::Continue:
                           break;
                       }
                   });
    // A run asked to stop (the window is closing) ends quietly.
    if (outcome.stopped) {
        pool.clear();
        return;
    }

    DiagnosisResult result;
    result.domain = requested;
    result.checkedZone = outcome.facts.recursiveNs ? outcome.facts.zone : QString();
    result.findings = runner.findings();
    // The name-server checks ran beside the hosting check: their findings
    // learn now whose server each is about.
    if (outcome.facts.nsOwners)
        ServerOwners::word(result.findings, *outcome.facts.nsOwners);
    // The check service's whole answer travels with its finding; the
    // result keeps it apart (orvena-check's "remote").
    for (Finding &finding : result.findings) {
        if (finding.facts.contains(QStringLiteral("remote")))
            result.remote = finding.facts.take(QStringLiteral("remote")).toMap();
    }
    result.ok = Report::isOk(result.findings);
    result.verdict = Report::verdict(result.ok);
    result.log = runner.logLines();
    result.durationMs = clock.elapsed();
    result.error = outcome.facts.fatalMessage;
    {
        QMutexLocker lock(&resultMutex);
        last = result;
        running.reset();
    }
    emit this->result(result);
    emit finished(Report::html(result.findings), result.ok);
    // Server names still being looked up for log lines are no longer wanted.
    stopSource->requestStop();
}
