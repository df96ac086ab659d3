#include "phases.h"

#include "pagechain.h"
#include "remotecheck.h"
#include "remoteview.h"
#include "views.h"

namespace {

RemoteView::Page pageOf(const PageResult &result)
{
    return RemoteView::Page{result.status, result.finalUrl.toString(), result.error, result.certificate.sha256,
                            result.certificate.issuer};
}

} // namespace

// The site from the hosting's data centre (the check service) beside this
// computer's own look at it: http:// and https:// of the domain, as a
// browser here opens them, asked while the service is asked.
PhaseOutput remoteCheckPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    if (RemoteCheck::serviceUrl().isEmpty())
        return out;
    const RunClients::Recording recording(clients, out);
    // The service is found by name, as the site is: not through a resolver
    // that does not answer.
    if (Views::providerSilent(clients)) {
        out.log(QStringLiteral("- The check service was not asked: this computer's DNS server does not answer"));
        return out;
    }
    out.step(QStringLiteral("step-remote"));

    PageResult local[2];
    Aside here(clients.shared(), stop, [&local, domain = in.domain](PhaseOutput &, RunClients &own) {
        for (int i = 0; i < 2; ++i) {
            PageChain chain;
            chain.setStopToken(own.stop());
            QUrl url;
            url.setScheme(i == 0 ? QStringLiteral("http") : QStringLiteral("https"));
            url.setHost(domain);
            url.setPath(QStringLiteral("/"));
            local[i] = chain.follow(url);
        }
    });
    const RemoteView::Service service = RemoteCheck::ask(RemoteView::serviceDomain(in.domain), stop);
    if (!here.takeInto(out) || stop.stopRequested())
        return out;

    const RemoteView::Judgement judgement = RemoteView::judge(in.domain, pageOf(local[0]), pageOf(local[1]), service);
    for (const QString &line : judgement.logLines)
        out.log(line);
    for (const LocalResolution::Note &note : judgement.notes)
        out.add(note.code, note.facts, note.args);
    return out;
}
