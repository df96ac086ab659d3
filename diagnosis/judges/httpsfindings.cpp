#include "httpsfindings.h"

#include "advice.h"
#include "certificaterenewal.h"
#include "tlscheck.h"

#include <QVariantMap>

#include <algorithm>

namespace {

using Kind = TlsProblem::Kind;

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QVariantMap baseFacts(const TlsCheckResult &result)
{
    return {{QStringLiteral("host"), result.host}, {QStringLiteral("url"), result.url.toString()}};
}

bool expiresSoon(const TlsCheckResult &result, const QDateTime &now)
{
    return result.expiry.isValid() && now.secsTo(result.expiry) < qint64(HttpsFindings::expiryWarningDays) * 86400;
}

// The backend's words for a server that offers only protocols older than
// TLS 1.2, which browsers and the check refuse: OpenSSL's alert from such a
// server ("tlsv1 alert protocol version") and its own refusal of one
// ("unsupported protocol").
bool oldProtocolOnly(const QString &detail)
{
    return detail.contains(QLatin1String("protocol version"), Qt::CaseInsensitive)
           || detail.contains(QLatin1String("unsupported protocol"), Qt::CaseInsensitive);
}

} // namespace

namespace HttpsFindings {

QString rowDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

int daysLeft(const QDateTime &expiry, const QDateTime &now)
{
    return int(std::max<qint64>(1, now.secsTo(expiry) / 86400));
}

bool endsChain(const TlsCheckResult &result)
{
    if (result.interrupted)
        return false;
    for (const TlsProblem &p : result.problems) {
        if (p.kind != Kind::Refused && p.kind != Kind::NetworkError)
            return true;
    }
    return false;
}

QList<Finding> step(const TlsCheckResult &result, const QDateTime &now)
{
    QList<Finding> found;
    if (result.interrupted)
        return found;
    const QString &host = result.host;
    if (result.certificateValid()) {
        if (expiresSoon(result, now)) {
            const int days = daysLeft(result.expiry, now);
            QVariantMap facts = baseFacts(result);
            facts.insert(QStringLiteral("expiry"), isoDate(result.expiry));
            facts.insert(QStringLiteral("daysLeft"), days);
            facts.insert(QStringLiteral("names"), result.names);
            found << Advice::finding(QStringLiteral("tls-expiring"), facts,
                                     {host, rowDate(result.expiry), QString::number(days)});
        } else if (CertificateRenewal::overdue(result.effective, result.expiry, now)) {
            QVariantMap facts = baseFacts(result);
            facts.insert(QStringLiteral("effective"), isoDate(result.effective));
            facts.insert(QStringLiteral("expiry"), isoDate(result.expiry));
            facts.insert(QStringLiteral("daysLeft"), daysLeft(result.expiry, now));
            found << Advice::finding(QStringLiteral("tls-renewal-overdue"), facts, {host, rowDate(result.expiry)});
        }
        return found;
    }
    for (const TlsProblem &p : result.problems) {
        QVariantMap facts = baseFacts(result);
        switch (p.kind) {
        case Kind::Expired:
            facts.insert(QStringLiteral("expiry"), isoDate(p.date));
            found << Advice::finding(QStringLiteral("tls-expired"), facts, {host, rowDate(p.date)});
            break;
        case Kind::NotYetValid:
            facts.insert(QStringLiteral("effective"), isoDate(p.date));
            found << Advice::finding(QStringLiteral("tls-not-yet-valid"), facts, {host, rowDate(p.date)});
            break;
        case Kind::NameMismatch:
            facts.insert(QStringLiteral("names"), p.names);
            found << Advice::finding(QStringLiteral("tls-name-mismatch"), facts,
                                     {host, p.names.join(QStringLiteral(", "))});
            break;
        case Kind::Untrusted:
            facts.insert(QStringLiteral("issuer"), p.issuer);
            if (!result.issuerUrl.isEmpty())
                facts.insert(QStringLiteral("issuerUrl"), result.issuerUrl.toString());
            found << Advice::finding(QStringLiteral("tls-untrusted"), facts, {host});
            break;
        case Kind::ChainIncomplete:
            facts.insert(QStringLiteral("issuerUrl"), result.issuerUrl.toString());
            found << Advice::finding(QStringLiteral("tls-chain-incomplete"), facts, {host});
            break;
        case Kind::HandshakeFailed:
            // The backend's words stay in the facts and the log; the row says
            // in Russian what is known of the cause.
            facts.insert(QStringLiteral("error"), p.detail);
            found << Advice::finding(oldProtocolOnly(p.detail) ? QStringLiteral("tls-old-protocol")
                                                               : QStringLiteral("tls-handshake"),
                                     facts, {host});
            break;
        case Kind::Refused:
        case Kind::NetworkError:
            break;
        }
    }
    return found;
}

QList<Finding> followUp(const TlsCheckResult &result, const QDateTime &now)
{
    QList<Finding> found = step(result, now);
    if (result.interrupted || result.certificateValid())
        return found;
    QVariantMap facts = baseFacts(result);
    facts.insert(QStringLiteral("error"), result.errorText);
    if (result.has(Kind::Refused))
        found << Advice::finding(QStringLiteral("https-missing"), facts);
    // Silent on 443 while http works: browsers that go to https hang.
    else if (result.failure == SyncHTTP::Failure::Timeout && !result.encrypted)
        found << Advice::finding(QStringLiteral("https-timeout"), facts);
    return found;
}

} // namespace HttpsFindings
