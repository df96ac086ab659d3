#include "tester.h"
#include "dnscodes.h"
#include "testrun.h"

#include "dns.h"
#include "dnsresponse.h"

DnsResponse *Tester::recursiveLookup(TestRun &run, quint32 type)
{
    run.dns.recursive = true;
    return run.dns.resolve(DnsQuestion{domain, type, DnsCode::classIn}, true);
}

DnsResponse *Tester::providerLookup(TestRun &run, quint32 type)
{
    run.dns.recursive = false;
    // Fetched anew for every lookup: the ISP's server may change between them.
    run.dns.setServer(Dns::systemDnsServer());
    return run.dns.resolve(DnsQuestion{domain, type, DnsCode::classIn}, true);
}

bool Tester::compareViews(const DnsResponse &recursive, const DnsResponse &provider,
                          const QString &agreeLine, const QString &differLine)
{
    // Keys carry owner, type and value: order, TTLs and repeats do not count.
    if (recursive.answerKeys() == provider.answerKeys()) {
        emit log(agreeLine);
        return true;
    }
    emit log(differLine);
    emit log(QStringLiteral("\nRecursive:\n") + recursive.answerText()
             + QStringLiteral("Provider:\n") + provider.answerText());
    return false;
}
