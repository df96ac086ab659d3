#include "chainfetch.h"

#include "dns.h"
#include "dnsbatchcache.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsexchange.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include <QUdpSocket>

#include <algorithm>
#include <optional>

namespace {

// The wait for each direct exchange: the same bound as any direct one.
constexpr int waitMs = 5000;
// Server addresses tried for one question before it counts as unanswered:
// a chain's verdict needs one answer, not every server's.
constexpr int maxAddressesPerQuestion = 3;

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

} // namespace

namespace ChainFetch {

DnsQuestion withDo(const QString &name, quint32 type)
{
    DnsQuestion q{name, type, DnsCode::classIn};
    q.dnssecOk = true;
    return q;
}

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

void ask(Question &q, const StopToken &stop, const std::shared_ptr<ExchangeRecorder> &recorder)
{
    QUdpSocket socket;
    DnsExchange exchange(&socket, nullptr);
    exchange.setStopToken(stop);
    exchange.setRecorder(recorder);
    int tried = 0;
    for (const QString &address : std::as_const(q.addresses)) {
        if (++tried > maxAddressesPerQuestion || stop.stopRequested())
            return;
        DnsExchange::Result result = exchange.run(address, q.question, false, waitMs);
        if (result.failure == DnsExchange::Failure::Interrupted)
            return;
        if (result.reply && (result.reply->rcode == DnsCode::rcodeNoError || result.reply->rcode == DnsCode::rcodeNameError)) {
            result.reply->serverAddress = address;
            q.reply = std::move(result.reply);
            return;
        }
    }
}

bool aboveZone(const Plan &plan, int question)
{
    return question < plan.zoneAt;
}

QString batchKey(const Question &q)
{
    return QStringLiteral("%1 %2 %3 at %4")
        .arg(DnsNames::key(q.question.name))
        .arg(q.question.type)
        .arg(q.question.dnssecOk ? QStringLiteral("do") : QStringLiteral("-"))
        .arg(q.addresses.join(QLatin1Char(',')));
}

Plan plan(const DnsDelegation &delegation, Dns &dns, const QStringList &zoneServers,
          const QVector<DnsQuestion> &zoneQuestions, const StopToken &stop, DnsBatchCache *batch)
{
    Plan p;
    p.zone = delegation.zone;
    p.questions.append({withDo(QString(), DnsCode::typeDnskey), Dns::rootServers(), {}});
    if (delegation.isNull()) {
        // The root's servers answered: its keys sign the answer.
        p.zoneAt = p.ownAt = int(p.questions.size());
        for (const DnsQuestion &q : zoneQuestions)
            p.questions.append({q, Dns::rootServers(), {}});
        p.ok = true;
        return p;
    }

    // The cuts above the zone, from the top: its parent (whose servers the
    // zone's referral names) and any zone between the TLD and the parent,
    // each found by a walk of its NS (a run's cache knows most of them).
    // Each cut's DS is asked at the servers of the cut above it.
    const QString &zone = delegation.zone;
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
            auto find = [&]() -> std::optional<DnsBatchCache::Cut> {
                const DnsWalk::Outcome walk = dns.walk(DnsQuestion{name, DnsCode::typeNs, DnsCode::classIn});
                if (stop.stopRequested())
                    return std::nullopt;
                DnsBatchCache::Cut cut;
                const DnsResponse *reply = walk.response.get();
                for (const DnsRecord *r : reply ? reply->answers : QVector<DnsRecord *>()) {
                    if (r->type != DnsCode::typeNs || !DnsNames::same(r->name, name))
                        continue;
                    cut.ttlSecs = cut.isZone ? std::min(cut.ttlSecs, r->ttl) : r->ttl;
                    cut.isZone = true;
                }
                if (!cut.isZone)
                    return cut;
                if (DnsNames::same(walk.delegation.zone, name))
                    cut.servers = addressesOf(walk.delegation);
                if (cut.servers.isEmpty())
                    cut.servers << reply->serverAddress;
                return cut;
            };
            const std::optional<DnsBatchCache::Cut> cut = batch ? batch->zoneCut(name, find, stop) : find();
            if (!cut || stop.stopRequested())
                return p;
            if (!cut->isZone)
                continue;
            servers = cut->servers;
        }
        p.cuts.append({name, servers, above});
        above = servers;
    }
    if (!delegation.parentZone.isEmpty()
        && (p.cuts.isEmpty() || !DnsNames::same(p.cuts.last().zone, delegation.parentZone)))
        return p;

    for (const CutServers &cut : std::as_const(p.cuts)) {
        p.questions.append({withDo(cut.zone, DnsCode::typeDs), cut.parentServers, {}});
        p.questions.append({withDo(cut.zone, DnsCode::typeDnskey), cut.servers, {}});
    }
    p.zoneAt = int(p.questions.size());
    p.questions.append({withDo(zone, DnsCode::typeDs), parentAddressesOf(delegation), {}});
    p.questions.append({withDo(zone, DnsCode::typeDnskey), zoneServers, {}});
    p.ownAt = int(p.questions.size());
    for (const DnsQuestion &q : zoneQuestions)
        p.questions.append({q, zoneServers, {}});
    p.ok = true;
    return p;
}

Chain::Input input(const Plan &plan, const QStringList &anchor, qint64 now,
                   const QVector<std::shared_ptr<const DnsResponse>> &extraReplies)
{
    Chain::Input chain;
    chain.anchor = anchor;
    chain.now = now;
    chain.cuts.append({QString(), nullptr, plan.questions.at(0).reply});
    if (!plan.zone.isEmpty()) {
        for (int i = 0; i < plan.cuts.size(); ++i)
            chain.cuts.append({plan.cuts.at(i).zone, plan.questions.at(1 + 2 * i).reply, plan.questions.at(2 + 2 * i).reply});
        chain.cuts.append({plan.zone, plan.questions.at(plan.zoneAt).reply, plan.questions.at(plan.zoneAt + 1).reply});
    }
    for (int i = plan.ownAt; i < plan.questions.size(); ++i)
        chain.zoneReplies.append(plan.questions.at(i).reply);
    chain.zoneReplies += extraReplies;
    return chain;
}

} // namespace ChainFetch
