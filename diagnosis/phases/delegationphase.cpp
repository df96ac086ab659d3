#include "phases.h"

#include "advice.h"
#include "dns.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "publicresolvers.h"
#include "views.h"

// Is the domain delegated, does its zone answer, and does the ISP hand out
// the same NS records as the authoritative servers?
PhaseOutput delegationPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    // The ISP's answer is asked beside the walk, for the name as typed: the
    // zone the walk settles on is nearly always that name.
    Views::ProviderAhead providerAhead(clients, in.zone, DnsCode::typeNs);
    out.step(QStringLiteral("step-roots"));
    DnsWalk::Outcome walk = clients.dns.walk(DnsQuestion{in.zone, DnsCode::typeNs, DnsCode::classIn});
    if (!walk.response) {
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
    out.log(QStringLiteral("Provider NS lookup result:\n") + provider->answerText());

    Views::compareViews(out, *walked, *provider,
                        {QStringLiteral("NS"), QStringLiteral("+ NS records at ISP DNS are up to date"),
                         QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                         QStringLiteral("ns-cache-stale"),
                         [&](const DnsResponse &w) { return Views::publicAgreeing(zone, DnsCode::typeNs, w, stop); }});
    return out;
}
