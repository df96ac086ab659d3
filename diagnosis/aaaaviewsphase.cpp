#include "phase.h"

#include "cacheexpiry.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "runcontext.h"
#include "twoviewlookup.h"

namespace {
constexpr quint32 typeAaaa = 28;  // RFC 3596 section 2.1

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
PhaseEnd AaaaViewsPhase::run(RunContext &context)
{
    TwoViewLookup::ProviderView providerView(context, typeAaaa);
    context.recursiveAaaa = TwoViewLookup::recursive(context, typeAaaa);
    if (context.interrupted())
        return PhaseEnd::Continue;
    if (context.recursiveAaaa) {
        bool noServer = false;
        context.providerAaaa = providerView.take(context, &noServer);
    }
    if (!context.recursiveAaaa || !context.providerAaaa) {
        if (!context.interrupted())
            context.log(QStringLiteral("- no answer to the AAAA lookup, IPv6 addresses not checked"));
        context.recursiveAaaa.reset();
        context.providerAaaa.reset();
        return PhaseEnd::Continue;
    }
    if (!holdsAaaa(*context.recursiveAaaa) && !holdsAaaa(*context.providerAaaa))
        return PhaseEnd::Continue;

    context.log(QStringLiteral("Recursive AAAA lookup result:\n") + context.recursiveAaaa->answerText());
    context.log(QStringLiteral("Provider AAAA lookup result:\n") + context.providerAaaa->answerText());
    if (!TwoViewLookup::compare(context, *context.recursiveAaaa, *context.providerAaaa,
                                QStringLiteral("+ AAAA record at ISP DNS is up to date"),
                                QStringLiteral("- Old version of AAAA record is cached at ISP DNS"))) {
        context.add(CacheExpiry::staleFinding(context, QStringLiteral("aaaa-cache-stale"),
                                              {{QStringLiteral("recursive"), TwoViewLookup::keys(*context.recursiveAaaa)},
                                               {QStringLiteral("provider"), TwoViewLookup::keys(*context.providerAaaa)}},
                                              *context.providerAaaa, QStringLiteral("AAAA")));
    }
    return PhaseEnd::Continue;
}
