#include "tester.h"

#include "dns.h"
#include "testrun.h"
#include "whois.h"

Tester::Tester(QObject *parent)
    : QThread(parent)
{
}

void Tester::run()
{
    // The clients live in this thread and the Tester object in the window's:
    // a direct connection re-emits their lines here and now, so they keep
    // their place among the run's own lines.
    Dns dns;
    connect(&dns, &Dns::log, this, &Tester::log, Qt::DirectConnection);
    connect(&dns, &Dns::error, this, &Tester::error, Qt::DirectConnection);
    Whois whois;
    connect(&whois, &Whois::log, this, &Tester::log, Qt::DirectConnection);
    connect(&whois, &Whois::error, this, &Tester::error, Qt::DirectConnection);

    TestRun run(dns, whois);
    emit log(QStringLiteral("Running test for ") + domain);

    // A run asked to stop (the window is closing) ends quietly between phases.
    auto endNow = [this](PhaseEnd end) {
        return end != PhaseEnd::Continue || isInterruptionRequested();
    };
    auto noAnswer = [&] {
        emit log(QStringLiteral("No reponse from DNS, bailing out"));
        run.addError(QStringLiteral("Нет ответа от DNS сервера. Либо DNS сервер не доступен, либо у вас отсутствует подключение к интернету."));
        reportProblems(run.problems);
    };

    PhaseEnd end = checkDelegation(run);
    if (endNow(end)) {
        if (end == PhaseEnd::NoAnswer && !isInterruptionRequested())
            noAnswer();
        return;
    }
    checkNameServerHosting(run);
    end = checkAddressViews(run);
    if (endNow(end)) {
        if (end == PhaseEnd::NoAnswer && !isInterruptionRequested())
            noAnswer();
        return;
    }
    checkAddressRecords(run);
    if (isInterruptionRequested())
        return;
    checkHttp(run);
    if (isInterruptionRequested())
        return;
    reportProblems(run.problems);
}

void Tester::reportProblems(const QStringList &problems)
{
    if (problems.isEmpty()) {
        emit finished(QStringLiteral("Проблем не выявлено"), true);
        return;
    }
    emit finished(QStringLiteral("<html><body><table>%1</table></body></html>").arg(problems.join(QString())), false);
}
