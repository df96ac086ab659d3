#include "phases.h"

#include "dnsdelegation.h"
#include "httpfetch.h"
#include "registrydata.h"
#include "registration.h"
#include "safetext.h"
#include "whois.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The bootstrap file changes rarely: it is fetched at most once a day.
constexpr qint64 bootstrapMaxAgeSecs = 24 * 3600;
// What an answer may weigh and take: IANA's file is some tens of KiB, a
// domain object a few.
constexpr qint64 bootstrapMaxBytes = 1024 * 1024;
constexpr qint64 domainMaxBytes = 256 * 1024;
constexpr int fetchTimeoutMs = 10000;

QString bootstrapCachePath(const QString &url)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        return QString();
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("rdap-bootstrap-%1.json").arg(QString::fromLatin1(key)));
}

// The bootstrap file: the copy in the cache folder when it is under a day
// old, else fetched (and kept there when it is the bootstrap's JSON).
QByteArray bootstrap(PhaseOutput &out, const QString &url, const StopToken &stop)
{
    const QString path = bootstrapCachePath(url);
    const QFileInfo cached(path);
    if (!path.isEmpty() && cached.exists()
        && cached.lastModified().secsTo(QDateTime::currentDateTime()) < bootstrapMaxAgeSecs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.read(bootstrapMaxBytes);
    }
    const HttpFetch::Result got = HttpFetch::get(QUrl(url), stop, bootstrapMaxBytes, fetchTimeoutMs);
    if (got.interrupted)
        return QByteArray();
    if (!got.ok()) {
        out.log(QStringLiteral("- RDAP bootstrap file %1 not fetched: %2").arg(url, got.errorText));
        return QByteArray();
    }
    if (!path.isEmpty() && QDir().mkpath(QFileInfo(path).path())) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(got.body) == got.body.size())
            file.commit();
    }
    return got.body;
}

RegistryData::Registration fromWhois(PhaseOutput &out, const QString &domain, const StopToken &stop)
{
    // A client of its own: a registry that does not answer is a log line,
    // not a message for the user.
    Whois whois;
    whois.setStopToken(stop);
    QObject::connect(&whois, &Whois::log, &whois, [&out](const QString &line) { out.log(line); });
    const QString answer = whois.query(domain, Registration::registryWhoisServer());
    if (answer.isEmpty())
        return {};
    RegistryData::Registration r = RegistryData::fromRegistryWhois(answer);
    if (!r.paidTill.isValid() && !stop.stopRequested())
        out.log(QStringLiteral("- %1 gave no paid-till date for %2").arg(Registration::registryWhoisServer(), domain));
    return r;
}

RegistryData::Registration fromRdap(PhaseOutput &out, const QString &domain, const QString &tld, const StopToken &stop)
{
    const QString url = Registration::bootstrapUrl();
    if (url.isEmpty())
        return {};
    const QByteArray file = bootstrap(out, url, stop);
    if (file.isEmpty())
        return {};
    const QStringList servers = RegistryData::rdapServers(file, tld);
    if (servers.isEmpty()) {
        out.log(QStringLiteral("- No RDAP server is known for .%1").arg(tld));
        return {};
    }
    // RFC 9082 3.1.3: <base>domain/<name>.
    const QUrl query(servers.first() + QStringLiteral("domain/") + domain);
    out.log(QStringLiteral("Asking RDAP: ") + SafeText::forDisplay(query.toString()));
    const HttpFetch::Result got = HttpFetch::get(query, stop, domainMaxBytes, fetchTimeoutMs);
    if (got.interrupted)
        return {};
    if (!got.ok()) {
        out.log(QStringLiteral("- RDAP lookup of %1 failed: %2").arg(domain, SafeText::forDisplay(got.errorText)));
        return {};
    }
    RegistryData::Registration r = RegistryData::fromRdap(got.body);
    if (!r.paidTill.isValid())
        out.log(QStringLiteral("- RDAP gave no expiration date for %1").arg(domain));
    return r;
}

} // namespace

// When the domain's registration ends, asked at its registry: a domain that
// lapses takes the site with it, whatever else is right.
PhaseOutput registrationPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    const QString domain = (in.nsDelegation ? in.nsDelegation->zone : in.zone).toLower();
    const QString tld = domain.section(QLatin1Char('.'), -1);
    if (domain.isEmpty() || tld == domain)
        return out;
    out.step(QStringLiteral("step-registration"), {domain});
    const RegistryData::Registration r = Registration::usesRegistryWhois(tld) ? fromWhois(out, domain, stop)
                                                                              : fromRdap(out, domain, tld, stop);
    if (stop.stopRequested())
        return out;
    const LocalResolution::Verdict verdict = Registration::judge(domain, r.paidTill, r.freeDate);
    for (const QString &line : verdict.logLines)
        out.log(line);
    for (const LocalResolution::Note &note : verdict.notes)
        out.add(note.code, note.facts, note.args);
    return out;
}

// The domain's own records at its registry and in its zone: the
// registration's end and CAA, asked side by side, CAA's lines first.
PhaseOutput domainRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    // Each part's events go to its own channel as they come (its clients'
    // recording), and from there into this phase's output in order.
    Aside caa(clients.shared(), stop, [in](PhaseOutput &, RunClients &own) { caaPhase(in, own, own.stop()); });
    Aside registration(clients.shared(), stop,
                       [in](PhaseOutput &, RunClients &own) { registrationPhase(in, own, own.stop()); });
    if (caa.takeInto(out))
        registration.takeInto(out);
    return out;
}
