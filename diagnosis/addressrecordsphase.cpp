#include "tester.h"
#include "dnscodes.h"
#include "testrun.h"

#include "dnsresponse.h"
#include "records.h"

namespace {
const QString noAddressAdvice = QStringLiteral("На Вашем домене отсутствуют A и CNAME записи. Это означает что сайт не будет доступен для посетителей.");
} // namespace

// Phase 4: the address records of the authoritative view: their network,
// and the combinations of A and CNAME records that break a site.
void Tester::checkAddressRecords(TestRun &run)
{
    const QVector<DnsRecord *> &answers = run.recursiveA->answers;
    if (answers.isEmpty()) {
        emit log(QStringLiteral("- no A or CNAME records found"));
        run.addError(noAddressAdvice);
        return;
    }

    int aCount = 0;
    int cnameCount = 0;
    bool foreignFound = false;
    for (const DnsRecord *answer : answers) {
        if (answer->type == DnsCode::typeCname) {
            ++cnameCount;
            continue;
        }
        const auto *a = dynamic_cast<const record::A *>(answer);
        if (answer->type != DnsCode::typeA || !a)
            continue;
        ++aCount;
        if (isInterruptionRequested())
            return;
        if (belongsToHosting(run.whois, a->address)) {
            emit log(QStringLiteral("+ A record IP(%1) belongs to Orvena").arg(a->address));
        } else {
            emit log(QStringLiteral("- A record IP(%1) does not belong to Orvena").arg(a->address));
            run.addWarning(QStringLiteral("Для Вашего сайта указана A запись на ip адрес(%1), который не является ip адресом хостинга «Орвена».")
                               .arg(a->address.toHtmlEscaped()));
            foreignFound = true;
        }
    }
    if (foreignFound)
        run.addWarning(QStringLiteral("Возможно Ваш сайт размещен на другом хостинге. Если это не так, то проверьте A записи вашего домена. Возможно они неверные."));

    if (aCount > 1) {
        emit log(QStringLiteral("- more than one A record is present"));
        run.addWarning(QStringLiteral("На Вашем домене присутствуют более одной A записи. Это может приводить к ошибкам в работе сайта. Если Вам не нужно более одной A записи, то скорее всего это ошибка и лишние записи нужно удалить."));
    }
    if (cnameCount > 1) {
        emit log(QStringLiteral("- more than one CNAME record is present"));
        run.addWarning(QStringLiteral("На Вашем домене присутствуют более одной CNAME записи. Это может приводить к ошибкам в работе сайта. Если Вам не нужно более одной CNAME записи, то скорее всего это ошибка и лишние записи нужно удалить."));
    }
    if (aCount == 0 && cnameCount == 0) {
        emit log(QStringLiteral("- no A or CNAME records found"));
        run.addError(noAddressAdvice);
    } else if (aCount > 0 && cnameCount > 0) {
        emit log(QStringLiteral("- both A and CNAME found"));
        run.addWarning(QStringLiteral("На Вашем домене присутствуют и A и CNAME записи. Скорее всего это ошибка и CNAME запись нужно удалить."));
    }
}
