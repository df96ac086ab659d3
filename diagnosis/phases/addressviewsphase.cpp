#include "phases.h"

#include "dnscodes.h"
#include "dnsresponse.h"
#include "views.h"

// Does the ISP hand out the A records the authoritative servers give? The
// two are asked side by side.
PhaseOutput addressViewsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    Views::ProviderAhead providerAhead(clients, in.zone, DnsCode::typeA,
                                       in.providerAskedA);
    if (!in.resolverOnly.isEmpty()) {
        // No walk from here: the ISP's answer is the only view.
        bool noServer = false;
        const std::shared_ptr<const DnsResponse> provider(providerAhead.take(out, clients, in.zone, &noServer));
        if (!provider) {
            out.end = noServer ? PhaseEnd::NoServer : PhaseEnd::NoAnswer;
            return out;
        }
        out.facts.recursiveA = out.facts.providerA = provider;
        out.log(QStringLiteral("Provider A lookup result:\n") + provider->answerText());
        out.log(Views::notCompared(QStringLiteral("A")));
        return out;
    }
    const std::shared_ptr<const DnsResponse> walked = Views::walked(out, clients, in.zone, DnsCode::typeA);
    if (!walked) {
        out.end = PhaseEnd::NoAnswer;
        return out;
    }
    out.facts.recursiveA = walked;
    out.log(QStringLiteral("Recursive A lookup result:\n") + walked->answerText());

    bool noServer = false;
    const std::shared_ptr<const DnsResponse> provider(providerAhead.take(out, clients, in.zone, &noServer));
    // The ISP's resolver is down (its finding says so): nothing to compare.
    if (!noServer && !provider && Views::providerSilent(clients))
        return out;
    if (noServer || !provider) {
        out.end = noServer ? PhaseEnd::NoServer : PhaseEnd::NoAnswer;
        return out;
    }
    out.facts.providerA = provider;
    out.log(QStringLiteral("Provider A lookup result:\n") + provider->answerText());

    Views::compareViews(out, *walked, *provider,
                        {QStringLiteral("A"), QStringLiteral("+ A record at ISP DNS is up to date"),
                         QStringLiteral("- Old version of A record is cached at ISP DNS"),
                         QStringLiteral("a-cache-stale"),
                         [&](const DnsResponse &w) { return Views::publicAgreeing(in.zone, DnsCode::typeA, w, stop); }});
    return out;
}
