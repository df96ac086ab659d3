#include "phases.h"

#include "chain.h"
#include "chainfetch.h"
#include "clock.h"
#include "clockcheck.h"
#include "dnsbatchcache.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnssecjudge.h"
#include "hostaddresses.h"
#include "sharedreply.h"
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

// Whether the parent's reply holds a DS record of zone.
bool holdsDs(const DnsResponse *reply, const QString &zone)
{
    if (!reply)
        return false;
    for (const DnsRecord *r : reply->answers) {
        if (r->type == DnsCode::typeDs && DnsNames::same(r->name, zone))
            return true;
    }
    return false;
}

} // namespace

// The zone's DNSSEC as a validating resolver sees it: from the root's key
// (compiled in) through the DS and DNSKEY of every cut to the signatures
// over the zone's own records, with the earliest signature expiration.
// Its findings never end the run.
void dnssecCheck(const RunFacts &in, RunClients &clients, const StopToken &stop, PhaseOutput &out,
                 const std::shared_ptr<SharedReply> &zoneDs)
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
    // A batch asks the chain above the zone once for all its domains (each
    // still validates it at its own time); the zone's own questions are its.
    DnsBatchCache *batch = clients.shared().cache ? clients.shared().cache->batchCache() : nullptr;
    ChainFetch::Plan plan = ChainFetch::plan(delegation, dns, zoneServers, own, stop, batch);
    if (!plan.ok || stop.stopRequested())
        return;

    // The chain's questions at once: DNSKEY of the root, DS and DNSKEY of
    // each cut, and the zone's DS. The zone's own DNSKEY and signed records
    // count only when that DS exists (without it the zone is insecure, or
    // the chain is undecided), so they follow it: an unsigned zone is not
    // asked for signatures it has none of.
    auto askRange = [&](int from, int to) {
        return runInOrder(
            out, clients, to - from, maxQuestionsAtOnce,
            [&](int i, PhaseOutput &, RunClients &ownClients) {
                ChainFetch::Question &q = plan.questions[from + i];
                if (zoneDs && from + i == plan.zoneAt && plan.ownAt > plan.zoneAt)
                    q.reply = zoneDs->wait(ownClients.stop());
                else if (batch && ChainFetch::aboveZone(plan, from + i))
                    q.reply = batch->chainReply(
                        ChainFetch::batchKey(q),
                        [&q, &ownClients] {
                            ChainFetch::Question asked = q;
                            ChainFetch::ask(asked, ownClients.stop(), ownClients.shared().recorder);
                            return asked.reply;
                        },
                        ownClients.stop());
                else
                    ChainFetch::ask(q, ownClients.stop(), ownClients.shared().recorder);
            },
            [](int) {});
    };
    const int count = int(plan.questions.size());
    const bool zoneDsAsked = plan.ownAt > plan.zoneAt;
    const int chainEnd = zoneDsAsked ? plan.zoneAt + 1 : count;
    if (!askRange(0, chainEnd) || stop.stopRequested())
        return;
    if (chainEnd < count && holdsDs(plan.questions.at(plan.zoneAt).reply.get(), zone)
        && (!askRange(chainEnd, count) || stop.stopRequested()))
        return;
    const Chain::Input chain = ChainFetch::input(plan, TrustAnchor::rootDs(), Clock::nowSecs());

    DnssecJudge::Input judged;
    judged.zone = zone;
    judged.now = chain.now;
    judged.chain = Chain::validate(chain);
    judged.zoneHasDs = zoneDsAsked && holdsDs(plan.questions.at(plan.zoneAt).reply.get(), zone);
    // A date fault may be this computer's clock: the site's Date header says.
    if (DnssecJudge::datesMatter(judged))
        judged.clockKnown = clockOffset(in.domain, stop, &judged.clockOffset);
    const DnssecJudge::Verdict verdict = DnssecJudge::judge(judged);
    for (const QString &line : verdict.logLines)
        out.log(line);
    for (const DnssecJudge::Note &note : verdict.notes)
        out.add(note.code, note.facts, note.args);
}
