#include "phase.h"

#include "advice.h"
#include "cacheexpiry.h"
#include "dns.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "runcontext.h"
#include "twoviewlookup.h"

// Is the domain delegated, does its zone answer, and does the ISP hand out
// the same NS records as the authoritative servers?
PhaseEnd DelegationPhase::run(RunContext &context)
{
    // The ISP's answer is asked beside the walk, for the name as typed: the
    // zone the walk settles on is nearly always that name.
    TwoViewLookup::ProviderView providerView(context, DnsCode::typeNs);
    context.recursiveNs = TwoViewLookup::recursive(context, DnsCode::typeNs);
    if (!context.recursiveNs)
        return PhaseEnd::NoAnswer;
    if (!context.dns.delegation.isNull())
        context.nsDelegation = std::make_shared<const DnsDelegation>(context.dns.delegation);

    auto fatal = [&](const QString &line, const QString &code) {
        context.log(line);
        context.add(code, {{QStringLiteral("domain"), context.requestedDomain}});
        context.fatalMessage = Advice::text(code);
        return PhaseEnd::Fatal;
    };
    if (!context.dns.delegated)
        return fatal(QStringLiteral("domain is not delegated"), QStringLiteral("not-delegated"));
    if (context.recursiveNs->answers.isEmpty())
        return fatal(QStringLiteral("Recursive NS lookup failed though domain is delegated"),
                     QStringLiteral("zone-no-answer"));

    // The walk may have moved the question to the zone that holds the name:
    // from here on the zone is what gets checked.
    if (!context.recursiveNs->questions.isEmpty())
        context.zone = context.recursiveNs->questions.first()->name;
    context.log(QStringLiteral("Recursive NS lookup result:\n") + context.recursiveNs->answerText());

    bool noServer = false;
    context.providerNs = providerView.take(context, &noServer);
    if (noServer)
        return PhaseEnd::NoServer;
    if (!context.providerNs)
        return PhaseEnd::NoAnswer;
    context.log(QStringLiteral("Provider NS lookup result:\n") + context.providerNs->answerText());

    if (!TwoViewLookup::compare(context, *context.recursiveNs, *context.providerNs,
                                QStringLiteral("+ NS records at ISP DNS are up to date"),
                                QStringLiteral("- Old version of NS records is cached at ISP DNS"))) {
        context.add(CacheExpiry::staleFinding(context, QStringLiteral("ns-cache-stale"),
                                              {{QStringLiteral("recursive"), TwoViewLookup::keys(*context.recursiveNs)},
                                               {QStringLiteral("provider"), TwoViewLookup::keys(*context.providerNs)}},
                                              *context.providerNs, QStringLiteral("NS")));
    }
    return PhaseEnd::Continue;
}
