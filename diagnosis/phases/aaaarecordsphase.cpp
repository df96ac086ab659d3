#include "phases.h"

#include "dnsresponse.h"
#include "hostingmembership.h"
#include "records.h"

namespace {
constexpr quint32 typeAaaa = 28;  // RFC 3596 section 2.1
} // namespace

// The AAAA records of the authoritative view in the hosting network, as the
// A records are checked (the RIPE database answers IPv6 queries alike).
PhaseOutput aaaaRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    if (!in.recursiveAaaa)
        return out;
    QStringList addresses;
    for (const DnsRecord *answer : in.recursiveAaaa->answers) {
        const auto *aaaa = dynamic_cast<const record::AAAA *>(answer);
        if (answer->type == typeAaaa && aaaa)
            addresses << aaaa->address;
    }
    const bool foreignFound = HostingMembership::checkAll(
        out, clients, addresses,
        {QStringLiteral("+ AAAA record IP(%1) belongs to Orvena"),
         QStringLiteral("- AAAA record IP(%1) does not belong to Orvena"), QStringLiteral("aaaa-foreign")});
    if (stop.stopRequested())
        return out;
    if (foreignFound)
        out.add(QStringLiteral("aaaa-elsewhere"));
    return out;
}
