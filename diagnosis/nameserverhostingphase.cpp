#include "tester.h"
#include "testrun.h"

#include "dnsresponse.h"
#include "records.h"

#include <QHostAddress>
#include <QHostInfo>

// Phase 2: do the domain's name servers live in the hosting network?
void Tester::checkNameServerHosting(TestRun &run)
{
    bool foreignFound = false;
    auto foreignServer = [&](const QString &host) {
        run.addWarning(QStringLiteral("Для Вашего домена указан DNS сервер %1, который не является DNS сервером хостинга «Орвена».")
                           .arg(host.toHtmlEscaped()));
        foreignFound = true;
    };

    for (const DnsRecord *answer : run.recursiveNs->answers) {
        const auto *ns = dynamic_cast<const record::NS *>(answer);
        if (!ns)
            continue; // only NS records name a server
        if (isInterruptionRequested())
            return;
        const QString host = ns->nsdname;
        const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
        if (addresses.isEmpty()) {
            // A server nobody can reach by name cannot be the provider's.
            emit log(QStringLiteral("- %1 NS server name does not resolve to an IP address").arg(host));
            foreignServer(host);
            continue;
        }
        const QString address = addresses.first().toString();
        if (belongsToHosting(run.whois, address)) {
            emit log(QStringLiteral("+ %1(%2) NS server IP belongs to Orvena").arg(host, address));
        } else {
            emit log(QStringLiteral("- %1(%2) NS server IP does not belong to Orvena").arg(host, address));
            foreignServer(host);
        }
    }
    if (foreignFound)
        run.addWarning(QStringLiteral("Возможно Ваш домен размещен на другом хостинге. Вы можете перенести домен на хостинг «Орвена», если захотите."));
}
