#include "httpfetch.h"

#include "eventwait.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace HttpFetch {

Result get(const QUrl &url, const StopToken &stop, qint64 maxBytes, int timeoutMs)
{
    Result result;
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.errorText = QStringLiteral("no valid URL to fetch");
        return result;
    }
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/rdap+json, application/json");
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    reply->setReadBufferSize(maxBytes);

    EventWait waiting(stop);
    waiting.endOn(reply.get(), &QNetworkReply::finished);
    waiting.endOn(reply.get(), &QIODevice::readyRead);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        result.body += reply->read(maxBytes + 1 - result.body.size());
        if (result.body.size() > maxBytes) {
            reply->abort();
            result.errorText = QStringLiteral("answer longer than %1 bytes").arg(maxBytes);
            break;
        }
        if (reply->isFinished()) {
            result.body += reply->readAll().left(maxBytes + 1 - result.body.size());
            if (result.body.size() > maxBytes)
                result.errorText = QStringLiteral("answer longer than %1 bytes").arg(maxBytes);
            else if (reply->error() != QNetworkReply::NoError)
                result.errorText = reply->errorString();
            break;
        }
        const EventWait::Result waited = waiting.wait(deadline);
        if (waited == EventWait::Result::Stopped) {
            reply->abort();
            result.interrupted = true;
            result.errorText = QStringLiteral("request interrupted");
            break;
        }
        if (waited == EventWait::Result::TimedOut) {
            reply->abort();
            result.errorText = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
            break;
        }
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!result.errorText.isEmpty())
        result.body.clear();
    return result;
}

} // namespace HttpFetch
