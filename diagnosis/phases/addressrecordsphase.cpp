#include "phases.h"

#include "dnscodes.h"
#include "dnsresponse.h"
#include "hostingmembership.h"
#include "records.h"

// The address records of the authoritative view: their network, and the
// combinations of A and CNAME records that break a site.
PhaseOutput addressRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    out.step(QStringLiteral("step-records"));
    const QVector<DnsRecord *> &answers = in.recursiveA->answers;
    const QVariantMap zoneFacts{{QStringLiteral("domain"), in.zone}};
    if (answers.isEmpty()) {
        out.log(QStringLiteral("- no A or CNAME records found"));
        out.add(QStringLiteral("no-address"), zoneFacts);
        return out;
    }

    int aCount = 0;
    int cnameCount = 0;
    QStringList addresses;
    for (const DnsRecord *answer : answers) {
        if (answer->type == DnsCode::typeCname) {
            ++cnameCount;
            continue;
        }
        const auto *a = dynamic_cast<const record::A *>(answer);
        if (answer->type != DnsCode::typeA || !a)
            continue;
        ++aCount;
        addresses << a->address;
    }
    const bool foreignFound = HostingMembership::checkAll(
        out, clients, addresses,
        {QStringLiteral("+ A record IP(%1) belongs to Orvena"), QStringLiteral("- A record IP(%1) does not belong to Orvena"),
         QStringLiteral("a-foreign")});
    if (stop.stopRequested())
        return out;
    if (foreignFound)
        out.add(QStringLiteral("a-elsewhere"));

    if (aCount > 1) {
        out.log(QStringLiteral("- more than one A record is present"));
        out.add(QStringLiteral("a-many"), {{QStringLiteral("addresses"), addresses}});
    }
    if (cnameCount > 1) {
        out.log(QStringLiteral("- more than one CNAME record is present"));
        out.add(QStringLiteral("cname-many"), {{QStringLiteral("count"), cnameCount}});
    }
    if (aCount == 0 && cnameCount == 0) {
        out.log(QStringLiteral("- no A or CNAME records found"));
        out.add(QStringLiteral("no-address"), zoneFacts);
    } else if (aCount > 0 && cnameCount > 0) {
        out.log(QStringLiteral("- both A and CNAME found"));
        out.add(QStringLiteral("a-and-cname"), {{QStringLiteral("addresses"), addresses}});
    }
    return out;
}
