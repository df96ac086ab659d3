#include "phases.h"

#include "caapolicy.h"
#include "dns.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "records.h"

// The CAA records that apply to the site's name (the name, else the nearest
// parent in its zone that has any): do they let the hosting's authority
// issue and renew the site's free certificate?
PhaseOutput caaPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    const QString apex = in.nsDelegation ? in.nsDelegation->zone : in.zone;
    QString owner;
    QList<CaaPolicy::Property> properties;
    for (const QString &name : CaaPolicy::searchOrder(in.zone, apex)) {
        const std::unique_ptr<DnsResponse> walked =
            std::move(clients.dns.walk(DnsQuestion{name, DnsCode::typeCaa, DnsCode::classIn}).response);
        if (stop.stopRequested())
            return out;
        if (!walked) {
            out.log(QStringLiteral("- no answer to the CAA lookup of %1, CAA not checked").arg(name));
            return out;
        }
        for (const DnsRecord *record : walked->answers) {
            const auto *caa = dynamic_cast<const record::CAA *>(record);
            if (caa && record->type == DnsCode::typeCaa && record->name.compare(name, Qt::CaseInsensitive) == 0)
                properties << CaaPolicy::Property{caa->tag, caa->value};
        }
        if (!properties.isEmpty()) {
            owner = name;
            out.log(QStringLiteral("CAA records of %1:\n").arg(name) + walked->answerText());
            break;
        }
    }
    if (properties.isEmpty()) {
        out.log(QStringLiteral("No CAA records: any certificate authority may issue for %1").arg(in.zone));
        return out;
    }

    const QStringList hosting = CaaPolicy::hostingAuthorities();
    const QStringList permitted = CaaPolicy::permittedIssuers(properties);
    if (!CaaPolicy::blocks(properties, hosting)) {
        out.log(QStringLiteral("+ CAA of %1 permits the hosting's certificate authority").arg(owner));
        return out;
    }
    out.log(QStringLiteral("- CAA of %1 permits none of the hosting's certificate authorities (%2)")
                .arg(owner, hosting.join(QStringLiteral(", "))));
    QStringList records;
    for (const QString &ca : hosting)
        records << QStringLiteral("0 issue \"%1\"").arg(ca);
    const QString none = QStringLiteral("—");
    out.add(QStringLiteral("caa-blocks"),
            {{QStringLiteral("domain"), owner}, {QStringLiteral("permitted"), permitted},
             {QStringLiteral("hostingAuthorities"), hosting}},
            {owner, permitted.isEmpty() ? none : permitted.join(QStringLiteral(", ")),
             records.join(QStringLiteral(", "))});
    return out;
}
