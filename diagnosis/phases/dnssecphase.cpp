#include "phases.h"

#include "chain.h"
#include "chainfetch.h"
#include "clock.h"
#include "clockcheck.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnssecjudge.h"
#include "hostaddresses.h"
#include "synchttp.h"
#include "trustanchor.h"

#include <QDateTime>

#include <memory>

namespace {

// Questions asked side by side: the chain's and the zone's at once.
constexpr int maxQuestionsAtOnce = 16;

// The Date header of the site's answer against this computer's clock, or
// false when the site gave none.
bool clockOffset(const QString &domain, const StopToken &stop, qint64 *offset)
{
    SyncHTTP http;
    http.setStopToken(stop);
    http.blockingGet(QUrl(QStringLiteral("http://%1/").arg(domain)));
    return ClockCheck::offset(http.lastHeader.value(QStringLiteral("Date")), Clock::nowUtc(), offset);
}

} // namespace

// The zone's DNSSEC as a validating resolver sees it: from the root's key
// (compiled in) through the DS and DNSKEY of every cut to the signatures
// over the zone's own records, with the earliest signature expiration.
// Its findings never end the run.
void dnssecCheck(const RunFacts &in, RunClients &clients, const StopToken &stop, PhaseOutput &out)
{
    const QString zone = in.zone;
    if (!in.nsDelegation || !DnsNames::same(in.nsDelegation->zone, zone) || in.nsDelegation->referredBy.isEmpty())
        return;
    const DnsDelegation &delegation = *in.nsDelegation;

    // Asked silently: the name-server check logs each server's answers,
    // this check its verdict.
    Dns dns;
    if (clients.shared().cache)
        dns.setRunCache(clients.shared().cache);
    dns.setStopToken(stop);
    QStringList zoneServers = ChainFetch::addressesOf(delegation);
    if (zoneServers.isEmpty()) {
        for (const DnsDelegation::Server &s : delegation.servers) {
            const DnsRunCache::HostLookup found = HostAddresses::lookup(clients, s.name);
            for (const QString &a : found.addresses) {
                if (!zoneServers.contains(a))
                    zoneServers << a;
            }
        }
    }
    // The zone's records the run uses for the site, each with its signatures.
    QVector<DnsQuestion> own;
    const QString www = QStringLiteral("www.") + zone;
    for (const auto &[name, type] : {std::pair<QString, quint32>{zone, DnsCode::typeSoa}, {zone, DnsCode::typeNs},
                                     {zone, DnsCode::typeA}, {zone, DnsCode::typeAaaa}, {www, DnsCode::typeA},
                                     {www, DnsCode::typeAaaa}}) {
        own.append(ChainFetch::withDo(name, type));
    }
    ChainFetch::Plan plan = ChainFetch::plan(delegation, dns, zoneServers, own, stop);
    if (!plan.ok || stop.stopRequested())
        return;

    // Every question at once: DNSKEY of the root, DS and DNSKEY of each
    // cut, then the zone's DS, DNSKEY and records.
    const bool asked = runInOrder(
        out, clients, int(plan.questions.size()), maxQuestionsAtOnce,
        [&](int i, PhaseOutput &, RunClients &ownClients) { ChainFetch::ask(plan.questions[i], ownClients.stop()); },
        [](int) {});
    if (!asked || stop.stopRequested())
        return;
    const Chain::Input chain = ChainFetch::input(plan, TrustAnchor::rootDs(), Clock::nowSecs());

    DnssecJudge::Input judged;
    judged.zone = zone;
    judged.now = chain.now;
    judged.chain = Chain::validate(chain);
    const DnsResponse *dsReply = plan.questions.at(plan.zoneAt).reply.get();
    if (dsReply) {
        for (const DnsRecord *r : dsReply->answers)
            judged.zoneHasDs = judged.zoneHasDs || (r->type == DnsCode::typeDs && DnsNames::same(r->name, zone));
    }
    // A date fault may be this computer's clock: the site's Date header says.
    if (DnssecJudge::datesMatter(judged))
        judged.clockKnown = clockOffset(in.domain, stop, &judged.clockOffset);
    const DnssecJudge::Verdict verdict = DnssecJudge::judge(judged);
    for (const QString &line : verdict.logLines)
        out.log(line);
    for (const DnssecJudge::Note &note : verdict.notes)
        out.add(note.code, note.facts, note.args);
}
