#include "phases.h"

#include "dnsrecord.h"
#include "dnsresponse.h"
#include "views.h"

namespace {
constexpr quint16 typeAaaa = 28;  // RFC 3596 section 2.1

bool holdsAaaa(const DnsResponse &response)
{
    for (const DnsRecord *record : response.answers) {
        if (record->type == typeAaaa)
            return true;
    }
    return false;
}
} // namespace

// Does the ISP hand out the AAAA records the authoritative servers give? The
// same comparison as for A; a domain with no AAAA in either view adds
// nothing, and a lookup without an answer leaves IPv6 unchecked rather than
// ending a run that IPv4 answered.
PhaseOutput aaaaViewsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    Views::ProviderAhead providerAhead(clients, in.zone, typeAaaa,
                                       in.providerAskedAaaa);
    if (!in.resolverOnly.isEmpty()) {
        // No walk from here: the ISP's answer is the only view.
        bool noServer = false;
        const std::shared_ptr<const DnsResponse> provider(providerAhead.take(out, clients, in.zone, &noServer));
        if (!provider) {
            if (!stop.stopRequested())
                out.log(QStringLiteral("- no answer to the AAAA lookup, IPv6 addresses not checked"));
            return out;
        }
        out.facts.recursiveAaaa = out.facts.providerAaaa = provider;
        if (holdsAaaa(*provider)) {
            out.log(QStringLiteral("Provider AAAA lookup result:\n") + provider->answerText());
            out.log(Views::notCompared(QStringLiteral("AAAA")));
        }
        return out;
    }
    const std::shared_ptr<const DnsResponse> walked = Views::walked(out, clients, in.zone, typeAaaa);
    if (stop.stopRequested())
        return out;
    std::shared_ptr<const DnsResponse> provider;
    if (walked) {
        bool noServer = false;
        provider = providerAhead.take(out, clients, in.zone, &noServer);
    }
    if (!walked || !provider) {
        if (!stop.stopRequested())
            out.log(QStringLiteral("- no answer to the AAAA lookup, IPv6 addresses not checked"));
        return out;
    }
    out.facts.recursiveAaaa = walked;
    out.facts.providerAaaa = provider;
    if (!holdsAaaa(*walked) && !holdsAaaa(*provider))
        return out;

    out.log(QStringLiteral("Recursive AAAA lookup result:\n") + walked->answerText());
    out.log(QStringLiteral("Provider AAAA lookup result:\n") + provider->answerText());
    Views::compareViews(out, *walked, *provider,
                        {QStringLiteral("AAAA"), QStringLiteral("+ AAAA record at ISP DNS is up to date"),
                         QStringLiteral("- Old version of AAAA record is cached at ISP DNS"),
                         QStringLiteral("aaaa-cache-stale"),
                         [&](const DnsResponse &w) { return Views::publicAgreeing(in.zone, typeAaaa, w, stop); }});
    return out;
}
