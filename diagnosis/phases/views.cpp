#include "views.h"

#include "advice.h"
#include "cacheexpiry.h"
#include "dns.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnsruncache.h"
#include "nameserverjudges.h"
#include "publicresolvers.h"
#include "runclients.h"

#include <QHostAddress>
#include <QMap>

namespace Views {

std::unique_ptr<DnsResponse> walked(PhaseOutput &out, RunClients &clients, const QString &zone, quint16 type)
{
    out.step(QStringLiteral("step-roots"));
    DnsWalk::Outcome outcome = clients.dns.walk(DnsQuestion{zone, type, DnsCode::classIn});
    // A server that refers this type's questions elsewhere while it answers
    // the zone: the walk's notes say so, the name-server check cannot (it
    // asks SOA, NS and DNSKEY only).
    const std::shared_ptr<DnsRunCache> &cache = clients.shared().cache;
    const NameServerJudges::Verdict lameness =
        NameServerJudges::typeLameness(zone, type, cache ? cache->notes() : outcome.notes, outcome.delegation);
    for (const QString &line : lameness.logLines)
        out.log(line);
    for (const NameServerJudges::Note &note : lameness.notes)
        out.add(note.code, note.facts, note.args);
    return std::move(outcome.response);
}

std::unique_ptr<DnsResponse> provider(PhaseOutput &out, RunClients &clients, const QString &zone, quint16 type,
                                      bool *noServer)
{
    *noServer = false;
    // Fetched anew for every lookup: the ISP's server may change between them.
    const QString server = Dns::systemDnsServer();
    if (server.isEmpty() || QHostAddress(server).isNull()) {
        out.log(QStringLiteral("- No DNS server is configured on this computer"));
        *noServer = true;
        return nullptr;
    }
    // Down for one question of the run, down for the run: no second wait.
    const std::shared_ptr<DnsRunCache> &cache = clients.shared().cache;
    if (cache && cache->isSilent(server)) {
        out.log(QStringLiteral("- ISP DNS server %1 did not answer earlier in this check; not asked again").arg(server));
        return nullptr;
    }
    out.step(QStringLiteral("step-provider"), {server});
    DnsReply reply = clients.dns.ask(server, DnsQuestion{zone, type, DnsCode::classIn}, true);
    if (!reply.response && cache && !clients.stopped()
        && (reply.failure == DnsExchange::Failure::ConnectTimeout || reply.failure == DnsExchange::Failure::DataTimeout
            || reply.failure == DnsExchange::Failure::Refused))
        cache->markSilent(server);
    return std::move(reply.response);
}

QString notCompared(const QString &typeName)
{
    return QStringLiteral("- %1 records not compared with the zone's own: the root servers do not answer from this network")
        .arg(typeName);
}

bool providerSilent(const RunClients &clients)
{
    const std::shared_ptr<DnsRunCache> &cache = clients.shared().cache;
    const QString server = Dns::systemDnsServer();
    return cache && !server.isEmpty() && cache->isSilent(server);
}

QString publicAgreeing(const QString &zone, quint16 type, const DnsResponse &walked, const StopToken &stop)
{
    if (PublicResolvers::list().isEmpty())
        return QString();
    return PublicResolvers::agreeing(PublicResolvers::ask(zone, type, stop), walked.answerKeys());
}

struct ProviderAhead::State
{
    QString zone;
    quint16 type = 0;
    std::unique_ptr<DnsResponse> answer;
    bool noServer = false;
    std::shared_ptr<const ProviderAsked> earlier;
};

ProviderAhead::ProviderAhead(RunClients &clients, const QString &zone, quint16 type,
                             std::shared_ptr<const ProviderAsked> earlier)
    : state(std::make_shared<State>())
{
    state->zone = zone;
    state->type = type;
    if (earlier && earlier->type == type && DnsNames::same(earlier->zone, zone)) {
        state->earlier = std::move(earlier);
        return;
    }
    aside = std::make_unique<Aside>(clients.shared(), clients.stop(),
                                    [state = state](PhaseOutput &own, RunClients &ownClients) {
                                        state->answer = provider(own, ownClients, state->zone, state->type,
                                                                 &state->noServer);
                                    });
}

ProviderAhead::~ProviderAhead() = default;

std::shared_ptr<const DnsResponse> ProviderAhead::take(PhaseOutput &out, RunClients &clients, const QString &zone,
                                                       bool *noServer)
{
    if (zone != state->zone) {
        aside.reset();
        return provider(out, clients, zone, state->type, noServer);
    }
    if (state->earlier) {
        out.append(state->earlier->events);
        *noServer = state->earlier->noServer;
        return state->earlier->response;
    }
    const bool taken = aside->takeInto(out);
    aside.reset();
    *noServer = taken && state->noServer;
    return taken ? std::shared_ptr<const DnsResponse>(std::move(state->answer)) : nullptr;
}

std::shared_ptr<const ProviderAsked> ProviderAhead::keep(RunClients &clients, const QString &zone)
{
    if (zone != state->zone || !aside)
        return nullptr;
    auto asked = std::make_shared<ProviderAsked>();
    PhaseOutput own;
    asked->zone = zone;
    asked->type = state->type;
    asked->response = take(own, clients, zone, &asked->noServer);
    if (clients.stopped())
        return nullptr;
    asked->events = own.events;
    return asked;
}

bool compareViews(PhaseOutput &out, const DnsResponse &walked, const DnsResponse &provider, const Wording &wording)
{
    // Keys carry owner, type and value: order, TTLs and repeats do not count.
    if (walked.answerKeys() == provider.answerKeys()) {
        out.log(wording.agreeLine);
        return true;
    }
    out.log(wording.differLine);
    out.log(QStringLiteral("\nRecursive:\n") + walked.answerText() + QStringLiteral("Provider:\n")
            + provider.answerText());
    Finding stale = CacheExpiry::staleFinding(out, wording.staleCode,
                                              {{QStringLiteral("recursive"), keys(walked)},
                                               {QStringLiteral("provider"), keys(provider)}},
                                              provider, wording.typeName);
    if (wording.freshElsewhere) {
        const QString fresh = wording.freshElsewhere(walked);
        if (!fresh.isEmpty()) {
            stale.advice += QLatin1Char(' ') + Advice::text(QStringLiteral("cache-public-fresh"), {fresh});
            stale.facts.insert(QStringLiteral("publicFresh"), fresh);
        }
    }
    out.add(stale);
    return false;
}

QVariantList keys(const DnsResponse &response)
{
    // Ordered by the record's identity, as the views are compared.
    QMap<QString, QVariantMap> records;
    for (const DnsRecord *r : response.answers) {
        records.insert(r->identityKey(), QVariantMap{{QStringLiteral("name"), r->name},
                                                    {QStringLiteral("type"), r->typeName()},
                                                    {QStringLiteral("value"), r->valueText()}});
    }
    QVariantList list;
    for (const QVariantMap &record : std::as_const(records))
        list << record;
    return list;
}

} // namespace Views
