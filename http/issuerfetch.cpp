#include "issuerfetch.h"

#include "eventwait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificateExtension>
#include <QVariantMap>

#include <memory>

namespace {

// id-pe-authorityInfoAccess (RFC 5280 section 4.2.2.1).
const QLatin1String authorityInfoAccessOid("1.3.6.1.5.5.7.1.1");

QSslCertificate certificateFrom(const QByteArray &body)
{
    const QSslCertificate der(body, QSsl::Der);
    if (!der.isNull())
        return der;
    const QList<QSslCertificate> pem = QSslCertificate::fromData(body, QSsl::Pem);
    return pem.isEmpty() ? QSslCertificate() : pem.first();
}

} // namespace

QUrl IssuerFetch::issuerUrl(const QSslCertificate &certificate)
{
    for (const QSslCertificateExtension &extension : certificate.extensions()) {
        if (extension.oid() != authorityInfoAccessOid)
            continue;
        // Qt's OpenSSL backend decodes the access descriptions into a map
        // of method to URI ("caIssuers", "OCSP").
        const QUrl url(extension.value().toMap().value(QStringLiteral("caIssuers")).toString(), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty())
            return url;
    }
    return QUrl();
}

IssuerFetch::Fetched IssuerFetch::fetch(const QUrl &url, const StopToken &stop)
{
    Fetched got;
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        got.error = QStringLiteral("not a plain http URL");
        return got;
    }
    QNetworkAccessManager manager;
    // The authority's server itself, never a proxy the machine may name.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Never more of the body in the toolkit's buffer than the bound (and
    // the one byte that shows it is passed).
    reply->setReadBufferSize(maxBytes + 1);

    QByteArray body;
    {
        EventWait waiting(stop);
        waiting.endOn(reply.get(), &QNetworkReply::finished);
        waiting.endOn(reply.get(), &QIODevice::readyRead);
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            body += reply->read(maxBytes + 1 - body.size());
            if (body.size() > maxBytes) {
                reply->abort();
                got.error = QStringLiteral("issuer certificate larger than %1 bytes").arg(maxBytes);
                return got;
            }
            if (reply->isFinished())
                break;
            const EventWait::Result result = waiting.wait(deadline);
            if (result == EventWait::Result::Stopped) {
                reply->abort();
                got.interrupted = true;
                got.error = QStringLiteral("request interrupted");
                return got;
            }
            if (result == EventWait::Result::TimedOut) {
                reply->abort();
                got.error = QStringLiteral("no response within %1 ms").arg(timeoutMs);
                return got;
            }
        }
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        got.error = reply->errorString();
        return got;
    }
    if (status != 200) {
        got.error = QStringLiteral("HTTP status %1").arg(status);
        return got;
    }
    got.certificate = certificateFrom(body);
    if (got.certificate.isNull())
        got.error = QStringLiteral("no certificate in the answer");
    return got;
}

IssuerFetch::Fetched IssuerFetch::issuer(const QUrl &url, const StopToken &stop)
{
    const QString key = url.toString();
    {
        // Wake when the fetching thread is done, or on this thread's stop.
        const StopToken::Callback wake = stop.wakeOnStop(mutex, changed);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !entries[key].busy || stop.stopRequested(); });
        Entry &entry = entries[key];
        if (entry.done)
            return entry.value;
        if (entry.busy) {
            Fetched stopped;
            stopped.interrupted = true;
            stopped.error = QStringLiteral("request interrupted");
            return stopped;
        }
        entry.busy = true;
    }

    const Fetched got = fetch(url, stop);
    {
        const std::lock_guard<std::mutex> hold(mutex);
        Entry &entry = entries[key];
        entry.busy = false;
        if (!got.interrupted) {
            entry.done = true;
            entry.value = got;
        }
    }
    changed.notify_all();
    return got;
}
