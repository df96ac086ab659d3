#include "tester.h"
#include "dnscodes.h"
#include "testrun.h"

#include "dnsresponse.h"

// Phase 3: does the ISP hand out the A records the authoritative servers give?
Tester::PhaseEnd Tester::checkAddressViews(TestRun &run)
{
    run.recursiveA.reset(recursiveLookup(run, DnsCode::typeA));
    if (!run.recursiveA)
        return PhaseEnd::NoAnswer;
    emit log(QStringLiteral("Recursive A lookup result:\n") + run.recursiveA->answerText());

    run.providerA.reset(providerLookup(run, DnsCode::typeA));
    if (!run.providerA)
        return PhaseEnd::NoAnswer;
    emit log(QStringLiteral("Provider A lookup result:\n") + run.providerA->answerText());

    if (!compareViews(*run.recursiveA, *run.providerA,
                      QStringLiteral("+ A record at ISP DNS is up to date"),
                      QStringLiteral("- Old version of A record is cached at ISP DNS"))) {
        run.addWarning(QStringLiteral("A запись на сервере вашего интернет-провайдера отличается от действительной. Возможно вы недавно ее изменяли. Проблема в кеше DNS. Нужно подождать пока он обновится."));
    }
    return PhaseEnd::Continue;
}
