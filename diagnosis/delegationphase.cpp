#include "tester.h"
#include "dnscodes.h"
#include "testrun.h"

#include "dns.h"
#include "dnsquestion.h"
#include "dnsresponse.h"

// Phase 1: is the domain delegated, does its zone answer, and does the ISP
// hand out the same NS records as the authoritative servers?
Tester::PhaseEnd Tester::checkDelegation(TestRun &run)
{
    run.recursiveNs.reset(recursiveLookup(run, DnsCode::typeNs));
    if (!run.recursiveNs)
        return PhaseEnd::NoAnswer;

    if (!run.dns.delegated) {
        emit log(QStringLiteral("domain is not delegated"));
        emit error(QStringLiteral("Домен не делегирован. Обычно это означает что он свободен или истек. Либо владелец не указал NS сервера."));
        return PhaseEnd::Fatal;
    }
    if (run.recursiveNs->answers.isEmpty()) {
        emit log(QStringLiteral("Recursive NS lookup failed though domain is delegated"));
        emit error(QStringLiteral("Не удалось получить иформацию о домене, хотя он делегирован. Обычно это означает, что зона удалена. Попробуйте привязать домен."));
        return PhaseEnd::Fatal;
    }

    // The walk may have moved the question to the zone that holds the name:
    // from here on the zone is what gets checked.
    if (!run.recursiveNs->questions.isEmpty())
        domain = run.recursiveNs->questions.first()->name;
    emit log(QStringLiteral("Recursive NS lookup result:\n") + run.recursiveNs->answerText());

    run.providerNs.reset(providerLookup(run, DnsCode::typeNs));
    if (!run.providerNs)
        return PhaseEnd::NoAnswer;
    emit log(QStringLiteral("Provider NS lookup result:\n") + run.providerNs->answerText());

    if (!compareViews(*run.recursiveNs, *run.providerNs,
                      QStringLiteral("+ NS records at ISP DNS are up to date"),
                      QStringLiteral("- Old version of NS records is cached at ISP DNS"))) {
        run.addWarning(QStringLiteral("NS записи на сервере вашего интернет-провайдера отличаются от действительных. Возможно вы недавно переделегировали домен.\nПроблема в кеше DNS. Нужно подождать пока он обновится."));
    }
    return PhaseEnd::Continue;
}
