#include "sitecheck.h"

#include "dnscodes.h"
#include "dnsexchange.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "pagechain.h"

#include <QJsonArray>
#include <QUdpSocket>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Ports a check connects to: a page's. A redirect elsewhere is not
// followed, so that nobody can make the service knock on other services.
bool isWebPort(int port)
{
    return port == 80 || port == 443;
}

struct Answer
{
    bool answered = false;
    int rcode = 0;
    QStringList values;
    QList<QHostAddress> addresses;
    QString error;
};

Answer ask(const QString &resolver, const QString &name, quint16 type, const StopToken &stop)
{
    Answer answer;
    QUdpSocket socket;
    DnsExchange exchange(&socket, nullptr, stop);
    const DnsExchange::Result result =
        exchange.run(resolver, DnsQuestion{name, type, DnsCode::classIn}, true, SiteCheck::dnsWaitMs);
    if (!result.reply) {
        answer.error = result.failure == DnsExchange::Failure::Interrupted ? QStringLiteral("interrupted")
                                                                           : QStringLiteral("no answer");
        return answer;
    }
    answer.answered = true;
    answer.rcode = result.reply->rcode;
    for (const DnsRecord *record : std::as_const(result.reply->answers)) {
        // The resolver follows CNAMEs: every record of the type asked is the
        // name's, the chain's links aside.
        if (record->type != type)
            continue;
        answer.values << record->valueText();
        if (type == DnsCode::typeA || type == DnsCode::typeAaaa) {
            const QHostAddress address(record->valueText());
            if (!address.isNull() && !answer.addresses.contains(address))
                answer.addresses << address;
        }
    }
    return answer;
}

QJsonObject answerJson(const Answer &answer)
{
    QJsonObject o;
    if (!answer.answered) {
        o[QStringLiteral("error")] = answer.error;
        return o;
    }
    o[QStringLiteral("rcode")] = answer.rcode;
    o[QStringLiteral("records")] = QJsonArray::fromStringList(answer.values);
    return o;
}

QJsonObject certificateJson(const PageCertificate &c)
{
    return {{QStringLiteral("sha256"), c.sha256},
            {QStringLiteral("issuer"), c.issuer},
            {QStringLiteral("names"), QJsonArray::fromStringList(c.names)},
            {QStringLiteral("notBefore"), c.notBefore.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("notAfter"), c.notAfter.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("valid"), c.valid}};
}

QJsonObject pageJson(const PageResult &page)
{
    QJsonObject o{{QStringLiteral("url"), page.start.toString()},
                  {QStringLiteral("status"), page.status},
                  {QStringLiteral("finalUrl"), page.finalUrl.toString()},
                  {QStringLiteral("redirects"), page.redirects},
                  {QStringLiteral("error"), page.error}};
    if (!page.refused.isEmpty())
        o[QStringLiteral("refused")] = page.refused;
    if (page.certificate.seen())
        o[QStringLiteral("certificate")] = certificateJson(page.certificate);
    return o;
}

// Ends the check at its bound: stops the source when the time is up,
// unless done first.
class Deadline
{
public:
    Deadline(StopSource &source, int ms)
        : watcher([this, &source, ms] {
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; }))
                  source.requestStop();
          })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_all();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;
};

} // namespace

SiteCheck::SiteCheck(const QString &resolver, const AddressPolicy &policy)
    : resolver(resolver), policy(policy)
{
}

QJsonObject SiteCheck::run(const QString &domain, const StopToken &parent) const
{
    StopSource source(parent);
    const Deadline deadline(source, checkBoundMs);
    const StopToken stop = source.token();

    // The six questions go out together; each thread has its own socket.
    const QString www = QStringLiteral("www.") + domain;
    const QString names[] = {domain, www};
    const quint16 types[] = {DnsCode::typeNs, DnsCode::typeA, DnsCode::typeAaaa};
    std::vector<std::future<Answer>> asked;
    for (const QString &name : names) {
        for (quint16 type : types)
            asked.push_back(std::async(std::launch::async, ask, resolver, name, type, stop));
    }
    std::vector<Answer> answers;
    for (auto &f : asked)
        answers.push_back(f.get());

    QJsonObject dns{{QStringLiteral("resolver"), resolver}};
    QJsonArray dnsNames;
    for (int n = 0; n < 2; ++n) {
        QJsonObject entry{{QStringLiteral("name"), names[n]}};
        entry[QStringLiteral("NS")] = answerJson(answers[n * 3]);
        entry[QStringLiteral("A")] = answerJson(answers[n * 3 + 1]);
        entry[QStringLiteral("AAAA")] = answerJson(answers[n * 3 + 2]);
        dnsNames.append(entry);
    }
    dns[QStringLiteral("names")] = dnsNames;

    // Every address of the domain, then every address of www (a visitor
    // types either), each asked with its own name.
    struct Target
    {
        QString host;
        QHostAddress address;
    };
    QList<Target> targets;
    for (int n = 0; n < 2; ++n) {
        const QList<QHostAddress> found = (answers[n * 3 + 1].addresses + answers[n * 3 + 2].addresses).mid(0, maxAddresses);
        for (const QHostAddress &address : found)
            targets << Target{names[n], address};
    }

    // A redirect to another host: its first address, looked up here once
    // per chain and judged like the site's own.
    const QString resolverAddress = resolver;
    const AddressPolicy &rules = policy;
    auto routeFor = [&rules, resolverAddress, stop](const QString &siteHost, const QHostAddress &siteAddress) {
        return [&rules, resolverAddress, siteHost, stop, siteAddress,
                known = std::make_shared<QHash<QString, QHostAddress>>()](
                   const QUrl &url, QHostAddress *address, QString *refusal) {
            const QString host = url.host(QUrl::EncodeUnicode).toLower();
            const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
            if (!isWebPort(port)) {
                *refusal = QStringLiteral("port %1 is not a web port").arg(port);
                return false;
            }
            QHostAddress target;
            if (host == siteHost) {
                target = siteAddress;
            } else if (const std::optional<QHostAddress> literal = AddressPolicy::literal(host)) {
                target = *literal;
            } else if (known->contains(host)) {
                target = known->value(host);
            } else {
                Answer a = ask(resolverAddress, host, DnsCode::typeA, stop);
                if (a.addresses.isEmpty())
                    a = ask(resolverAddress, host, DnsCode::typeAaaa, stop);
                if (a.addresses.isEmpty()) {
                    *refusal = QStringLiteral("%1 has no address").arg(host);
                    return false;
                }
                target = a.addresses.first();
                known->insert(host, target);
            }
            const QString why = rules.refusal(target);
            if (!why.isEmpty()) {
                *refusal = QStringLiteral("%1 is not a public address (%2)").arg(target.toString(), why);
                return false;
            }
            *address = target;
            return true;
        };
    };

    std::vector<std::future<PageResult>> pages;
    QJsonArray checked;
    QList<int> chainOf;   // index into pages of each address's http chain, or -1
    for (const Target &target : std::as_const(targets)) {
        const QString why = policy.refusal(target.address);
        if (!why.isEmpty()) {
            chainOf << -1;
            continue;
        }
        chainOf << int(pages.size());
        for (const char *scheme : {"http", "https"}) {
            QUrl url;
            url.setScheme(QLatin1String(scheme));
            url.setHost(target.host);
            url.setPath(QStringLiteral("/"));
            pages.push_back(std::async(std::launch::async, [url, route = routeFor(target.host, target.address), stop] {
                PageChain chain;
                chain.setStopToken(stop);
                chain.setRoute(route);
                return chain.follow(url);
            }));
        }
    }
    for (int i = 0; i < targets.size(); ++i) {
        const QHostAddress &address = targets.at(i).address;
        QJsonObject entry{{QStringLiteral("host"), targets.at(i).host}, {QStringLiteral("address"), address.toString()}};
        if (chainOf.at(i) < 0) {
            entry[QStringLiteral("refused")] = policy.refusal(address);
        } else {
            entry[QStringLiteral("http")] = pageJson(pages[chainOf.at(i)].get());
            entry[QStringLiteral("https")] = pageJson(pages[chainOf.at(i) + 1].get());
        }
        checked.append(entry);
    }
    return {{QStringLiteral("dns"), dns}, {QStringLiteral("addresses"), checked}};
}
