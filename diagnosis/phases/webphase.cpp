#include "phases.h"
#include "views.h"
#include "webchain.h"

#include "namepaths.h"

#include "cacheexpiry.h"
#include "clock.h"
#include "clockcheck.h"

#include "advice.h"
#include "httpsfindings.h"
#include "redirect.h"
#include "safetext.h"
#include "synchttp.h"
#include "systemproxy.h"
#include "tlscheck.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// The front page, then at most this many redirects: a chain that still
// redirects after them is taken for a loop.
constexpr int maxRedirects = 10;
// The whole chain, every redirect and the look at https included: a server
// that answers each redirect just inside one request's bound would
// otherwise hold the check for ten of them.
constexpr int maxChainMs = 30000;

// The redirects a browser follows (RFC 9110 section 15.4), with the phrase
// the log gives each; an empty phrase: not a redirect.
QString redirectPhrase(int status)
{
    switch (status) {
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 307:
        return QStringLiteral("Temporary Redirect");
    case 308:
        return QStringLiteral("Permanent Redirect");
    default:
        return QString();
    }
}

bool browsable(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The host of url as the rows name it: with ":port" when the URL names a
// port other than its scheme's default.
QString hostForRow(const QUrl &url)
{
    const QString host = url.host(QUrl::EncodeUnicode);
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    const int port = url.port(defaultPort);
    return port == defaultPort ? host : host + QLatin1Char(':') + QString::number(port);
}

bool isHttps(const QUrl &url)
{
    return url.scheme() == QLatin1String("https");
}

// What one request of the chain left behind, over http or https alike.
struct Answer
{
    QUrl url;
    HttpResponseHeader header;   // invalid (status 0) without a response
    SyncHTTP::Failure failure = SyncHTTP::Failure::None;
    QString error;
};

// A finding as the chain of this name reports it: the chain of the run's
// other name marks its findings (and names itself in a row that does not).
Finding tagged(Finding finding, const WebChain::Options &options)
{
    if (options.tag.isEmpty())
        return finding;
    for (auto it = options.tag.cbegin(); it != options.tag.cend(); ++it)
        finding.facts.insert(it.key(), it.value());
    if (!options.name.isEmpty() && !finding.advice.contains(options.name))
        finding.advice = Advice::text(QStringLiteral("other-name-row"), {options.name, finding.advice});
    return finding;
}

// The findings about a page, which a redirect may have led to another
// name (or port) than the site's; the chain's own troubles (a loop, a
// missing Location, a target a browser does not open) name the site already.
bool aboutAPage(const QString &code)
{
    static const char *const codes[] = {
        "http-refused", "http-timeout", "http-host-not-found", "http-failed", "http-forbidden", "http-not-found",
        "http-server-error", "http-status", "tls-expired", "tls-not-yet-valid", "tls-name-mismatch",
        "tls-untrusted", "tls-chain-incomplete", "tls-old-protocol", "tls-handshake", "tls-expiring",
        "tls-renewal-overdue",
    };
    for (const char *c : codes) {
        if (code == QLatin1String(c))
            return true;
    }
    return false;
}

// A finding about a page the site's redirects led to: its row begins with
// how the visitor got there (the customer typed site, not that name), and
// it carries the site as "redirectedFrom".
Finding redirected(Finding finding, const QString &site)
{
    if (site.isEmpty() || !aboutAPage(finding.code))
        return finding;
    const QUrl url(finding.facts.value(QStringLiteral("url")).toString());
    if (!url.isValid() || hostForRow(url).compare(site, Qt::CaseInsensitive) == 0)
        return finding;
    // A text of its own where the catalogue has one (the expired certificate
    // of the site redirected to), else the lead sentence before the advice.
    const QString own = finding.code + QStringLiteral("-redirected");
    if (Advice::has(own)) {
        const QDateTime expiry = QDateTime::fromString(finding.facts.value(QStringLiteral("expiry")).toString(), Qt::ISODate);
        finding.advice = Advice::text(own, {site, url.toString(), finding.facts.value(QStringLiteral("host")).toString(),
                                            expiry.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"))});
    } else {
        finding.advice = Advice::text(QStringLiteral("redirect-lead"), {site, url.toString()}) + QLatin1Char(' ')
                         + finding.advice;
    }
    finding.facts.insert(QStringLiteral("redirectedFrom"), site);
    return finding;
}

// One finding of the chain: into the output, or held for the caller. site:
// the name the chain began at, when its redirects may lead elsewhere.
void addFinding(PhaseOutput &out, const Finding &finding, const WebChain::Options &options, bool once = false,
                const QString &site = {})
{
    const Finding f = tagged(redirected(finding, site), options);
    if (!options.held) {
        if (once)
            out.addOnce(f);
        else
            out.add(f);
    } else if (!once || !options.held->contains(f)) {
        options.held->append(f);
    }
}

// A finding once: an expiring certificate met at two steps is one row.
void addOnce(PhaseOutput &out, const QList<Finding> &findings, const WebChain::Options &options,
             const QString &site = {})
{
    for (const Finding &f : findings)
        addFinding(out, f, options, true, site);
}

QUrl frontPage(const QString &scheme, const QString &host)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    return url;
}

// The site's requests go through the proxy this computer's settings name
// for each URL, as a browser sends them. An answer through the proxy that
// may be the proxy's own (no response, a proxy error, or a status proxies
// give) is compared with the same request made direct: when the site
// answers otherwise there, the proxy is to blame (its row, once), and the
// rest of the check goes direct, so that it still finds what else is wrong.
class ProxyRoute
{
public:
    // The row goes where the chain's other findings go (options.held for
    // the other name's chain), so that a proxy both names meet is one row.
    explicit ProxyRoute(const WebChain::Options &options) : options(options) {}

    // The proxy for url, NoProxy once the proxy has failed or when the
    // settings say direct; the log names each proxy the first time.
    QNetworkProxy proxyFor(PhaseOutput &out, const QUrl &url)
    {
        if (failed)
            return QNetworkProxy(QNetworkProxy::NoProxy);
        const QNetworkProxy proxy = SystemProxy::forUrl(url);
        if (proxy.type() != QNetworkProxy::NoProxy && !named.contains(SystemProxy::name(proxy))) {
            named << SystemProxy::name(proxy);
            out.log(QStringLiteral("Proxy server %1 from this computer's settings: the site is asked through it")
                        .arg(named.constLast()));
        }
        return proxy;
    }

    // Whether an answer through proxy calls for the same request direct.
    static bool worthDirect(const QNetworkProxy &proxy, bool proxyError, const HttpResponseHeader &header)
    {
        return proxy.type() != QNetworkProxy::NoProxy
               && (proxyError || !header.isValid() || SystemProxy::isProxyStatus(header.statusCode()));
    }

    // What the proxy said, as the row gives it: its status, or the error.
    static QString reason(const HttpResponseHeader &header, const QString &error)
    {
        if (!header.isValid())
            return error;
        return QStringLiteral("HTTP %1 %2").arg(header.statusCode()).arg(header.reasonPhrase()).trimmed();
    }

    // After the direct request: true, with the log line and the row, when
    // the site answered direct what the proxy did not pass.
    bool judge(PhaseOutput &out, const QNetworkProxy &proxy, const QUrl &url, const HttpResponseHeader &viaProxy,
               const QString &proxyError, const HttpResponseHeader &direct)
    {
        const bool blamed = direct.isValid() && (!viaProxy.isValid() || viaProxy.statusCode() != direct.statusCode());
        if (!blamed) {
            out.log(QStringLiteral("Direct answer is the same: it is the site's"));
            return false;
        }
        const QString name = SystemProxy::name(proxy);
        const QString why = reason(viaProxy, proxyError);
        out.log(QStringLiteral("- Proxy server %1 does not pass the request: %2").arg(name, SafeText::forDisplay(why)));
        if (!failed) {
            addFinding(out,
                       Advice::finding(QStringLiteral("proxy-failed"),
                                       {{QStringLiteral("proxy"), name},
                                        {QStringLiteral("url"), url.toString()},
                                        {QStringLiteral("status"), viaProxy.statusCode()},
                                        {QStringLiteral("error"), why}},
                                       {name, SafeText::forDisplay(why)}),
                       options);
        }
        failed = true;
        return true;
    }

private:
    const WebChain::Options &options;
    QStringList named;
    bool failed = false;
};

// One https request along the route: through the proxy, and direct too
// when the proxy may have failed it. *took: how long the answer taken took.
TlsCheckResult checkTls(PhaseOutput &out, ProxyRoute &route, TlsCheck &tls, const QUrl &url,
                        const QNetworkProxy &proxy, TlsCheckResult result, qint64 *took)
{
    if (result.interrupted || !ProxyRoute::worthDirect(proxy, result.proxyFailed, result.header))
        return result;
    out.log(QStringLiteral("Sending HTTP request to %1 directly, without the proxy...").arg(url.toString()));
    QElapsedTimer stopwatch;
    stopwatch.start();
    tls.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    TlsCheckResult direct = tls.check(url);
    if (direct.interrupted)
        return direct;
    // The same answer direct: the proxy's one stands (it is the browser's).
    if (!route.judge(out, proxy, url, result.header, result.errorText, direct.header) && result.header.isValid())
        return result;
    *took = stopwatch.elapsed();
    return direct;
}

// https://<domain>/ asked beside the plain http chain, since the chain
// mostly needs just that answer: a redirect to it, or the look at https
// once the site works over http. Dropped (and stopped) when nobody needs it.
class HttpsAhead
{
public:
    HttpsAhead(RunClients &clients, const StopToken &stop, const QUrl &url, IssuerFetch *issuers)
        : url(url), proxy(SystemProxy::forUrl(url))
    {
        task = std::make_unique<Aside>(clients.shared(), stop, [this, issuers](PhaseOutput &, RunClients &own) {
            TlsCheck tls;
            tls.setProxy(proxy);
            tls.setStopToken(own.stop());
            tls.setRecorder(own.shared().recorder);
            tls.setIssuerFetch(issuers);
            QElapsedTimer stopwatch;
            stopwatch.start();
            result = tls.check(this->url);
            ms = stopwatch.elapsed();
        });
    }
    // The answer to `asked`, when that is the URL asked ahead and it has not
    // been taken yet; *took says how long the request took, *through the
    // proxy it went through.
    bool take(PhaseOutput &out, const QUrl &asked, TlsCheckResult *got, qint64 *took, QNetworkProxy *through)
    {
        // "https://host" asks for the same page as "https://host/".
        QUrl same = asked;
        if (same.path().isEmpty())
            same.setPath(QStringLiteral("/"));
        if (!task || same != url)
            return false;
        const bool finished = task->takeInto(out);
        task.reset();
        *got = result;
        *took = ms;
        *through = proxy;
        if (!finished)
            got->interrupted = true;
        return true;
    }

private:
    const QUrl url;
    const QNetworkProxy proxy;
    TlsCheckResult result;
    qint64 ms = 0;
    std::unique_ptr<Aside> task;
};

// The site works over plain http: does it over https as well? One request
// to https://<domain>/, no redirect followed from it.
void checkHttpsToo(PhaseOutput &out, const QString &zone, ProxyRoute &route, TlsCheck &tls, HttpsAhead &ahead,
                   const WebChain::Options &options)
{
    const QUrl url = frontPage(QStringLiteral("https"), zone);
    out.log(QStringLiteral("Sending HTTP request to ") + url.toString() + QStringLiteral("..."));
    TlsCheckResult result;
    qint64 took = 0;
    QNetworkProxy proxy = route.proxyFor(out, url);
    if (!ahead.take(out, url, &result, &took, &proxy)) {
        QElapsedTimer stopwatch;
        stopwatch.start();
        tls.setProxy(proxy);
        result = tls.check(url);
        took = stopwatch.elapsed();
    }
    result = checkTls(out, route, tls, url, proxy, result, &took);
    if (result.interrupted)
        return;
    out.log(QStringLiteral("HTTP request finished in %1 mseconds").arg(took));
    for (const QString &line : TlsReport::followUpLogLines(result))
        out.log(line);
    addOnce(out, HttpsFindings::followUp(result), options);
}

} // namespace

namespace WebChain {

void follow(PhaseOutput &out, RunClients &clients, const StopToken &stop, const QString &site, const Options &options)
{
    auto add = [&](const QString &code, const QVariantMap &facts, const QStringList &args = {}) {
        addFinding(out, Advice::finding(code, facts, args), options, false, site);
    };
    // The ISP's resolver is down (the delegation's finding): a browser here
    // finds no address, and waiting for the system resolver to say so
    // would tell nothing more.
    if (Views::providerSilent(clients)) {
        out.log(options.name.isEmpty()
                    ? QStringLiteral("- Site not asked by name: this computer's DNS server does not answer")
                    : QStringLiteral("- %1 not asked by name: this computer's DNS server does not answer").arg(options.name));
        return;
    }
    QElapsedTimer stopwatch;
    Answer answer;
    // The chain's own stop: the run's, or the chain's bound.
    StopSource chainStop(stop);
    std::atomic<bool> chainTooSlow{false};
    const Aside chainTimer(clients.shared(), stop, [&](PhaseOutput &, RunClients &own) {
        if (!own.stop().waitFor(maxChainMs)) {
            chainTooSlow = true;
            chainStop.requestStop();
        }
    });
    SyncHTTP http;
    http.setStopToken(chainStop.token());
    http.setRecorder(clients.shared().recorder);
    // An issuer a leaf names is fetched once, whichever https step meets it.
    IssuerFetch issuers;
    TlsCheck tls;
    tls.setStopToken(chainStop.token());
    tls.setRecorder(clients.shared().recorder);
    tls.setIssuerFetch(&issuers);
    HttpsAhead httpsAhead(clients, chainStop.token(), frontPage(QStringLiteral("https"), site), &issuers);
    ProxyRoute route(options);
    auto tooSlow = [&] {
        if (!chainTooSlow || stop.stopRequested())
            return false;
        out.log(QStringLiteral("- Redirect chain took longer than %1 s, giving up").arg(maxChainMs / 1000));
        add(QStringLiteral("http-chain-slow"), {{QStringLiteral("url"), answer.url.toString()}});
        return true;
    };

    // One request and its log lines; a request without any response leaves
    // status 0 behind. False when a certificate or the handshake failed: the
    // chain ends there, its findings added.
    auto request = [&](const QUrl &url) {
        stopwatch.start();
        QNetworkProxy proxy = route.proxyFor(out, url);
        if (isHttps(url)) {
            TlsCheckResult result;
            qint64 took = 0;
            if (!httpsAhead.take(out, url, &result, &took, &proxy)) {
                tls.setProxy(proxy);
                result = tls.check(url);
                took = stopwatch.elapsed();
            }
            result = checkTls(out, route, tls, url, proxy, result, &took);
            out.log(QStringLiteral("HTTP request finished in %1 mseconds").arg(took));
            answer = {result.url, result.header, result.failure, result.errorText};
            for (const QString &line : TlsReport::logLines(result))
                out.log(line);
            addOnce(out, HttpsFindings::step(result), options, site);
            if (HttpsFindings::endsChain(result))
                return false;
        } else {
            http.setProxy(proxy);
            http.blockingGet(url);
            if (ProxyRoute::worthDirect(proxy, http.proxyFailed(), http.lastHeader)
                && http.failure() != SyncHTTP::Failure::Interrupted) {
                const Answer viaProxy{http.url(), http.lastHeader, http.failure(), http.errorString()};
                out.log(QStringLiteral("Sending HTTP request to %1 directly, without the proxy...").arg(url.toString()));
                stopwatch.start();
                http.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
                http.blockingGet(url);
                if (http.failure() != SyncHTTP::Failure::Interrupted
                    && !route.judge(out, proxy, url, viaProxy.header, viaProxy.error, http.lastHeader)
                    && viaProxy.header.isValid()) {
                    out.log(QStringLiteral("HTTP request finished in %1 mseconds").arg(stopwatch.elapsed()));
                    answer = viaProxy;
                    return true;
                }
            }
            out.log(QStringLiteral("HTTP request finished in %1 mseconds").arg(stopwatch.elapsed()));
            answer = {http.url(), http.lastHeader, http.failure(), http.errorString()};
        }
        if (answer.failure != SyncHTTP::Failure::None)
            out.log(QStringLiteral("- HTTP request failed: ") + answer.error);
        return true;
    };

    const QUrl front = frontPage(QStringLiteral("http"), site);

    const QString bound = QString::number(SyncHTTP::timeoutMs / 1000);
    if (options.name.isEmpty())
        out.step(QStringLiteral("step-http"), {bound});
    else
        out.step(QStringLiteral("step-http-name"), {bound, options.name});
    out.log(options.name.isEmpty() ? QStringLiteral("Sending HTTP request...")
                                   : QStringLiteral("Sending HTTP request to ") + front.toString() + QStringLiteral("..."));
    if (!request(front) || tooSlow())
        return;
    // The server's clock, once (by the run's own chain): a computer whose
    // clock is far off fails HTTPS and DNSSEC checks that are fine.
    qint64 clockOffset = 0;
    if (options.name.isEmpty()
        && ClockCheck::offset(answer.header.value(QStringLiteral("Date")), Clock::nowUtc(), &clockOffset)
        && qAbs(clockOffset) > ClockCheck::toleranceSeconds) {
        out.log(QStringLiteral("- This computer's clock is %1 s %2 the web server's")
                    .arg(qAbs(clockOffset))
                    .arg(clockOffset > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind")));
        add(QStringLiteral("clock-off"), {{QStringLiteral("offsetSeconds"), clockOffset}},
            {CacheExpiry::durationText(qAbs(clockOffset))});
    }
    int status = answer.header.statusCode();
    int redirects = 0;
    for (QString phrase = redirectPhrase(status); !phrase.isEmpty() && !chainStop.stopRequested();
         phrase = redirectPhrase(status)) {
        out.log(QStringLiteral("+ HTTP Response code is %1 %2").arg(status).arg(phrase));
        const QString location = answer.header.value(QStringLiteral("Location"));
        const QVariantMap facts{{QStringLiteral("url"), answer.url.toString()},
                                {QStringLiteral("status"), status}};
        if (location.isEmpty()) {
            out.log(QStringLiteral("No 'Location' header - giving up"));
            out.log(QStringLiteral("- HTTP Response code is ") + QString::number(status));
            add(QStringLiteral("http-no-location"), facts);
            return;
        }
        if (redirects == maxRedirects) {
            out.log(QStringLiteral("Max redirection depth is reached - giving up"));
            out.log(QStringLiteral("- HTTP Response code is ") + QString::number(status));
            QVariantMap loopFacts = facts;
            loopFacts.insert(QStringLiteral("redirects"), redirects);
            add(QStringLiteral("http-redirect-loop"), loopFacts);
            return;
        }
        // A relative reference ("/index.php", "index.php", "//host/path")
        // is resolved against the URL that answered (RFC 9110 section
        // 10.2.2, RFC 3986 section 5.2); scheme, port and query go along.
        const QUrl target = Redirect::target(answer.url, location);
        if (!browsable(target)) {
            out.log(QStringLiteral("- Redirect to an unsupported address: ") + SafeText::forDisplay(location));
            QVariantMap targetFacts = facts;
            targetFacts.insert(QStringLiteral("location"), location);
            add(QStringLiteral("http-redirect-unsupported"), targetFacts, {location});
            return;
        }
        // The other name sends visitors on to the run's own: its chain,
        // checked beside this one, takes it from there.
        if (!options.handOverTo.isEmpty()
            && target.host(QUrl::EncodeUnicode).compare(options.handOverTo, Qt::CaseInsensitive) == 0) {
            out.log(QStringLiteral("+ %1 redirects to %2, which is checked on its own")
                        .arg(options.name, SafeText::forDisplay(target.toString())));
            return;
        }
        out.step(QStringLiteral("step-redirect"), {target.toString()});
        out.log(QStringLiteral("Sending HTTP request to ") + SafeText::forDisplay(location) + QStringLiteral("..."));
        ++redirects;
        if (!request(target) || tooSlow())
            return;
        status = answer.header.statusCode();
    }
    if (stop.stopRequested() || tooSlow())
        return;

    if (status == 200) {
        out.log(QStringLiteral("+ HTTP Response code is 200 Ok"));
        if (!isHttps(answer.url)) {
            checkHttpsToo(out, site, route, tls, httpsAhead, options);
            tooSlow();
        }
        return;
    }
    out.log(QStringLiteral("- HTTP Response code is ") + QString::number(status));

    const QString host = hostForRow(answer.url);
    QVariantMap facts{{QStringLiteral("url"), answer.url.toString()}, {QStringLiteral("status"), status}};
    if (status == 0) {
        facts.insert(QStringLiteral("error"), answer.error);
        switch (answer.failure) {
        case SyncHTTP::Failure::Refused:
            add(QStringLiteral("http-refused"), facts, {host});
            break;
        case SyncHTTP::Failure::Timeout:
            add(QStringLiteral("http-timeout"), facts, {host});
            break;
        case SyncHTTP::Failure::HostNotFound:
            // The other name's own records say so already, in their words.
            if (options.quietWhenNameMissing && answer.url == front)
                break;
            add(QStringLiteral("http-host-not-found"), facts, {host});
            break;
        case SyncHTTP::Failure::Interrupted:
            break;
        case SyncHTTP::Failure::None:
        case SyncHTTP::Failure::Other:
            add(QStringLiteral("http-failed"), facts, {host});
            break;
        }
    } else if (status == 403) {
        add(QStringLiteral("http-forbidden"), facts);
    } else if (status == 404) {
        add(QStringLiteral("http-not-found"), facts);
    } else if (status >= 500 && status <= 599) {
        add(QStringLiteral("http-server-error"), facts, {QString::number(status)});
    } else {
        add(QStringLiteral("http-status"), facts, {QString::number(status)});
    }
}

} // namespace WebChain

// The site's front page over HTTP, following redirects as a browser does;
// 200 is the only good final answer, anything else is named by its cause.
// Every https step is checked as a browser checks it (certificate and
// handshake), and a chain that never leaves plain http is followed by one
// look at https://<domain>/.
PhaseOutput webPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    // The other name's page beside this one (a visitor's other way in, and
    // as slow as this one when the server is): held, for the phase that
    // shows that name.
    QList<Finding> otherFound;
    Aside otherPage(clients.shared(), stop, [&in, &otherFound](PhaseOutput &page, RunClients &own) {
        otherFound = WebChain::followOtherName(page, own, own.stop(), in);
    });
    // And its records, which need nothing the run's later facts hold: asked
    // now, they are not a round trip after the pages.
    auto otherRecords = std::make_shared<OtherNameRecords>();
    Aside otherRecordsAsked(clients.shared(), stop, [&in, otherRecords](PhaseOutput &asked, RunClients &own) {
        *otherRecords = askOtherNameRecords(asked, in, own, own.stop());
    });
    WebChain::follow(out, clients, stop, in.zone);
    PhaseOutput page;
    if (!otherPage.takeInto(page) || stop.stopRequested())
        return out;
    PhaseOutput records;
    if (!otherRecordsAsked.takeInto(records) || stop.stopRequested())
        return out;
    otherRecords->events = records.events;
    out.facts.otherNameRecords = otherRecords;
    // A problem both names share (one web server, one certificate) is this
    // name's row; the other name's row says what only it meets.
    QStringList ownCodes;
    for (const Finding &f : out.findings())
        ownCodes << f.code;
    for (const Finding &f : NamePaths::notIn(otherFound, ownCodes))
        page.add(f);
    out.facts.otherNamePage = std::make_shared<const QList<RunEvent>>(page.events);
    return out;
}
