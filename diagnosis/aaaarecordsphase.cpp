#include "phase.h"

#include "dnsresponse.h"
#include "hostingmembership.h"
#include "records.h"
#include "runcontext.h"

namespace {
constexpr quint32 typeAaaa = 28;  // RFC 3596 section 2.1
} // namespace

// The AAAA records of the authoritative view in the hosting network, as the
// A records are checked (the RIPE database answers IPv6 queries alike).
PhaseEnd AaaaRecordsPhase::run(RunContext &context)
{
    if (!context.recursiveAaaa)
        return PhaseEnd::Continue;
    QStringList addresses;
    for (const DnsRecord *answer : context.recursiveAaaa->answers) {
        const auto *aaaa = dynamic_cast<const record::AAAA *>(answer);
        if (answer->type == typeAaaa && aaaa)
            addresses << aaaa->address;
    }
    const bool foreignFound = HostingMembership::checkAll(
        context, addresses,
        {QStringLiteral("+ AAAA record IP(%1) belongs to Orvena"),
         QStringLiteral("- AAAA record IP(%1) does not belong to Orvena"), QStringLiteral("aaaa-foreign")});
    if (context.interrupted())
        return PhaseEnd::Continue;
    if (foreignFound)
        context.add(QStringLiteral("aaaa-elsewhere"));
    return PhaseEnd::Continue;
}
