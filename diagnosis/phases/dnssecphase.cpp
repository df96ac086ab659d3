#include "phases.h"

#include "chain.h"
#include "clockcheck.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsexchange.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnssecjudge.h"
#include "hostaddresses.h"
#include "synchttp.h"
#include "trustanchor.h"

#include <QDateTime>
#include <QUdpSocket>

#include <memory>

namespace {

// The wait for each direct exchange: the same bound as any direct one.
constexpr int waitMs = 5000;
// Questions asked side by side: the chain's and the zone's at once.
constexpr int maxQuestionsAtOnce = 16;
// Server addresses tried for one question before it counts as unanswered:
// a chain's verdict needs one answer, not every server's.
constexpr int maxAddressesPerQuestion = 3;

// One question with DO set, at its addresses in turn (recursion off).
struct Question
{
    DnsQuestion question;
    QStringList addresses;
    std::shared_ptr<const DnsResponse> reply;
};

// Asked silently: the name-server check logs each server's answers, this
// check its verdict.
void ask(Question &q, const StopToken &stop)
{
    QUdpSocket socket;
    DnsExchange exchange(&socket, nullptr);
    exchange.setStopToken(stop);
    int tried = 0;
    for (const QString &address : std::as_const(q.addresses)) {
        if (++tried > maxAddressesPerQuestion || stop.stopRequested())
            return;
        DnsExchange::Result result = exchange.run(address, q.question, false, waitMs);
        if (result.failure == DnsExchange::Failure::Interrupted)
            return;
        // A server's failure (SERVFAIL, REFUSED) is no answer about the zone.
        if (result.reply && (result.reply->rcode == DnsCode::rcodeNoError || result.reply->rcode == DnsCode::rcodeNameError)) {
            result.reply->serverAddress = address;
            q.reply = std::move(result.reply);
            return;
        }
    }
}

DnsQuestion withDo(const QString &name, quint32 type)
{
    DnsQuestion q{name, type, DnsCode::classIn};
    q.dnssecOk = true;
    return q;
}

// The zones between the root and the zone's parent that are zones of their
// own (a walk's delegation names them), each with its servers and its
// parent's: the cuts a validator passes on its way down.
struct CutServers
{
    QString zone;
    QStringList servers;
    QStringList parentServers;
};

QStringList addressesOf(const DnsDelegation &delegation)
{
    QStringList out;
    for (const DnsDelegation::Server &s : delegation.servers) {
        for (const QString &a : s.addresses) {
            if (!out.contains(a))
                out << a;
        }
    }
    return out;
}

QStringList parentAddressesOf(const DnsDelegation &delegation)
{
    QStringList out;
    if (!delegation.referredBy.isEmpty())
        out << delegation.referredBy;
    for (const QString &a : delegation.parentAddresses) {
        if (!out.contains(a))
            out << a;
    }
    return out;
}

// The Date header of the site's answer against this computer's clock, or
// false when the site gave none.
bool clockOffset(const QString &domain, const StopToken &stop, qint64 *offset)
{
    SyncHTTP http;
    http.setStopToken(stop);
    http.blockingGet(QUrl(QStringLiteral("http://%1/").arg(domain)));
    return ClockCheck::offset(http.lastHeader.value(QStringLiteral("Date")), QDateTime::currentDateTimeUtc(), offset);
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

    // The cuts above the zone, from the top: its parent (whose servers the
    // zone's referral names) and any zone between the TLD and the parent,
    // each found by a walk of its NS (the run's cache knows most of them).
    // Each cut's DS is asked at the servers of the cut above it.
    QVector<CutServers> cuts;
    {
        Dns dns;
        if (clients.shared().cache)
            dns.setRunCache(clients.shared().cache);
        dns.setStopToken(stop);
        const QStringList labels = zone.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        QStringList above = Dns::rootServers();
        for (int i = int(labels.size()) - 1; i >= 1; --i) {
            const QString name = labels.mid(i).join(QLatin1Char('.'));
            if (!DnsNames::atOrBelow(delegation.parentZone, name))
                continue;
            QStringList servers;
            if (DnsNames::same(name, delegation.parentZone)) {
                servers = delegation.parentAddresses;
            } else {
                const DnsWalk::Outcome walk = dns.walk(DnsQuestion{name, DnsCode::typeNs, DnsCode::classIn});
                if (stop.stopRequested())
                    return;
                const DnsResponse *reply = walk.response.get();
                bool isZone = false;
                for (const DnsRecord *r : reply ? reply->answers : QVector<DnsRecord *>()) {
                    isZone = isZone || (r->type == DnsCode::typeNs && DnsNames::same(r->name, name));
                }
                if (!isZone)
                    continue;
                servers = DnsNames::same(walk.delegation.zone, name) ? addressesOf(walk.delegation) : QStringList();
                if (servers.isEmpty())
                    servers << reply->serverAddress;
            }
            cuts.append({name, servers, above});
            above = servers;
        }
    }
    if (!delegation.parentZone.isEmpty() && (cuts.isEmpty() || !DnsNames::same(cuts.last().zone, delegation.parentZone)))
        return;  // the parent's own delegation is unknown: nothing to follow
    QStringList zoneServers = addressesOf(delegation);
    if (zoneServers.isEmpty()) {
        for (const DnsDelegation::Server &s : delegation.servers) {
            const DnsRunCache::HostLookup found = HostAddresses::lookup(clients, s.name);
            for (const QString &a : found.addresses) {
                if (!zoneServers.contains(a))
                    zoneServers << a;
            }
        }
    }

    // Every question at once: DNSKEY of the root, DS and DNSKEY of each
    // cut, then the zone's DS, DNSKEY and records.
    QVector<Question> questions;
    questions.append({withDo(QString(), DnsCode::typeDnskey), Dns::rootServers(), {}});
    for (const CutServers &cut : std::as_const(cuts)) {
        questions.append({withDo(cut.zone, DnsCode::typeDs), cut.parentServers, {}});
        questions.append({withDo(cut.zone, DnsCode::typeDnskey), cut.servers, {}});
    }
    const int zoneAt = int(questions.size());
    questions.append({withDo(zone, DnsCode::typeDs), parentAddressesOf(delegation), {}});
    questions.append({withDo(zone, DnsCode::typeDnskey), zoneServers, {}});
    const QString www = QStringLiteral("www.") + zone;
    for (const auto &[name, type] : {std::pair<QString, quint32>{zone, DnsCode::typeSoa}, {zone, DnsCode::typeNs},
                                     {zone, DnsCode::typeA}, {zone, DnsCode::typeAaaa}, {www, DnsCode::typeA},
                                     {www, DnsCode::typeAaaa}}) {
        questions.append({withDo(name, type), zoneServers, {}});
    }
    const bool asked = runInOrder(
        out, clients, int(questions.size()), maxQuestionsAtOnce,
        [&](int i, PhaseOutput &, RunClients &own) { ask(questions[i], own.stop()); }, [](int) {});
    if (!asked || stop.stopRequested())
        return;

    Chain::Input chain;
    chain.anchor = TrustAnchor::rootDs();
    chain.now = QDateTime::currentSecsSinceEpoch();
    chain.cuts.append({QString(), nullptr, questions.at(0).reply});
    for (int i = 0; i < cuts.size(); ++i)
        chain.cuts.append({cuts.at(i).zone, questions.at(1 + 2 * i).reply, questions.at(2 + 2 * i).reply});
    chain.cuts.append({zone, questions.at(zoneAt).reply, questions.at(zoneAt + 1).reply});
    for (int i = zoneAt + 2; i < questions.size(); ++i)
        chain.zoneReplies.append(questions.at(i).reply);

    DnssecJudge::Input judged;
    judged.zone = zone;
    judged.now = chain.now;
    judged.chain = Chain::validate(chain);
    const DnsResponse *dsReply = questions.at(zoneAt).reply.get();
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
