#include "phases.h"

#include "advice.h"
#include "dns.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "publicresolvers.h"
#include "views.h"

namespace {

// The zone that holds name, as a resolver's NODATA answer names it: the
// owner of the SOA in its authority section (RFC 2308 3); empty when none.
QString zoneOfNoData(const DnsResponse &reply)
{
    for (const DnsRecord *record : reply.authority) {
        if (record->type == DnsCode::typeSoa)
            return record->name;
    }
    return QString();
}

// The root servers do not answer from this network: some let DNS out only
// through their own resolver (offices, hotels, some mobile operators).
// When the ISP's resolver gives the zone's NS, the run goes on through it:
// its answer stands for the zone's own, and the checks that need the
// zone's servers are left out (their phases say so). False when the ISP's
// resolver gives nothing either: then there is no answer at all.
bool resolverOnly(PhaseOutput &out, RunClients &clients, const RunFacts &in, Views::ProviderAhead &providerAhead)
{
    bool noServer = false;
    QString zone = in.zone;
    // What the ISP's lookup said (its lines, a client's message) is shown
    // only when the run goes on through it: a run with no answer at all
    // ends as it always did.
    PhaseOutput asked;
    std::shared_ptr<const DnsResponse> provider(providerAhead.take(asked, clients, zone, &noServer));
    // A host inside a zone (www.example.ru) has no NS of its own: ask the
    // zone its NODATA answer names.
    if (provider && provider->rcode == DnsCode::rcodeNoError && provider->answers.isEmpty()) {
        const QString holder = zoneOfNoData(*provider);
        if (!holder.isEmpty() && !DnsNames::same(holder, zone)) {
            zone = holder;
            provider = Views::provider(asked, clients, zone, DnsCode::typeNs, &noServer);
        }
    }
    if (noServer || !provider || provider->rcode != DnsCode::rcodeNoError || provider->answers.isEmpty())
        return false;
    out.append(asked.events);
    const QString isp = Dns::systemDnsServer();
    out.log(QStringLiteral("- The root servers do not answer from this network; checking through the ISP's resolver only"));
    out.add(QStringLiteral("outbound-dns-blocked"),
            {{QStringLiteral("resolver"), isp},
             {QStringLiteral("roots"), Dns::rootServers()},
             {QStringLiteral("notChecked"), QStringList{QStringLiteral("name-servers"), QStringLiteral("ns-hosting"),
                                                        QStringLiteral("dnssec"), QStringLiteral("views")}}});
    out.facts.zone = zone;
    out.facts.resolverOnly = isp;
    out.facts.recursiveNs = provider;
    out.facts.providerNs = provider;
    out.log(QStringLiteral("Provider NS lookup result:\n") + provider->answerText());
    out.log(Views::notCompared(QStringLiteral("NS")));
    return true;
}

} // namespace

// Is the domain delegated, does its zone answer, and does the ISP hand out
// the same NS records as the authoritative servers?
PhaseOutput delegationPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    // The ISP's answer is asked beside the walk, for the name as typed: the
    // zone the walk settles on is nearly always that name.
    Views::ProviderAhead providerAhead(clients, in.zone, DnsCode::typeNs);
    // So are its A and AAAA answers, for the address views: kept for them
    // when the ISP answers the NS question for the same zone.
    Views::ProviderAhead providerA(clients, in.zone, DnsCode::typeA);
    Views::ProviderAhead providerAaaa(clients, in.zone, DnsCode::typeAaaa);
    out.step(QStringLiteral("step-roots"));
    // The A and AAAA questions the address views put to the zone's server
    // go beside the walk's last one there: they need nothing of its answer.
    DnsWalk::Outcome walk = clients.dns.walk(DnsQuestion{in.zone, DnsCode::typeNs, DnsCode::classIn},
                                             {DnsCode::typeA, DnsCode::typeAaaa});
    if (!walk.response) {
        if (walk.rootsSilent && !clients.stopped() && resolverOnly(out, clients, in, providerAhead))
            return out;
        out.end = PhaseEnd::NoAnswer;
        return out;
    }
    const std::shared_ptr<const DnsResponse> walked(std::move(walk.response));
    out.facts.recursiveNs = walked;
    if (!walk.delegation.isNull())
        out.facts.nsDelegation = std::make_shared<const DnsDelegation>(walk.delegation);

    auto fatal = [&](const QString &line, const QString &code) {
        out.log(line);
        out.add(code, {{QStringLiteral("domain"), in.domain}});
        out.facts.fatalMessage = Advice::text(code);
        out.end = PhaseEnd::Fatal;
        return out;
    };
    if (!walk.delegated)
        return fatal(QStringLiteral("domain is not delegated"), QStringLiteral("not-delegated"));
    if (walked->answers.isEmpty())
        return fatal(QStringLiteral("Recursive NS lookup failed though domain is delegated"),
                     QStringLiteral("zone-no-answer"));

    // The walk may have moved the question to the zone that holds the name:
    // from here on the zone is what gets checked.
    QString zone = in.zone;
    if (!walked->questions.isEmpty())
        zone = walked->questions.first()->name;
    out.facts.zone = zone;
    out.log(QStringLiteral("Recursive NS lookup result:\n") + walked->answerText());

    bool noServer = false;
    const std::shared_ptr<const DnsResponse> provider(providerAhead.take(out, clients, zone, &noServer));
    if (!noServer && !provider && !clients.stopped()) {
        // The zone answers and the ISP's resolver does not: when a public
        // resolver answers, the site is fine and the customer's DNS is
        // what is down, so the check goes on without the ISP's view.
        const QString isp = Dns::systemDnsServer();
        for (const PublicResolvers::Answer &answer : PublicResolvers::ask(zone, DnsCode::typeNs, stop)) {
            if (!answer.answered || answer.rcode != DnsCode::rcodeNoError)
                continue;
            out.log(QStringLiteral("- ISP DNS server %1 does not answer; public resolver %2 does")
                        .arg(isp, PublicResolvers::describe(answer.resolver)));
            out.add(QStringLiteral("isp-dns-down"),
                    {{QStringLiteral("server"), isp}, {QStringLiteral("domain"), in.domain},
                     {QStringLiteral("resolver"), answer.resolver.address}},
                    {isp, in.domain, PublicResolvers::describe(answer.resolver)});
            return out;
        }
    }
    if (noServer || !provider) {
        out.end = noServer ? PhaseEnd::NoServer : PhaseEnd::NoAnswer;
        return out;
    }
    out.facts.providerNs = provider;
    out.facts.providerAskedA = providerA.keep(clients, zone);
    out.facts.providerAskedAaaa = providerAaaa.keep(clients, zone);
    out.log(QStringLiteral("Provider NS lookup result:\n") + provider->answerText());

    Views::compareViews(out, *walked, *provider,
                        {QStringLiteral("NS"), QStringLiteral("+ NS records at ISP DNS are up to date"),
                         QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                         QStringLiteral("ns-cache-stale"),
                         [&](const DnsResponse &w) { return Views::publicAgreeing(zone, DnsCode::typeNs, w, stop); }});
    return out;
}
