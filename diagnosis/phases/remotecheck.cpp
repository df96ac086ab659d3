#include "remotecheck.h"

#include "buildconfig.h"
#include "eventwait.h"
#include "labguard.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace RemoteCheck {

namespace {

QMutex &urlMutex()
{
    static QMutex mutex;
    return mutex;
}

QUrl &urlSetting()
{
    // As for the public resolvers: inside the lab, a normal build's program
    // (a test) asks the production service only when told to.
#ifdef ORVENA_LAB_BUILD
    static QUrl url = QUrl(QString::fromUtf8(ORVENA_CHECK_SERVICE_URL));
#else
    static QUrl url = LabGuard::insideLab() ? QUrl() : QUrl(QString::fromUtf8(ORVENA_CHECK_SERVICE_URL));
#endif
    return url;
}

} // namespace

QUrl serviceUrl()
{
    QMutexLocker lock(&urlMutex());
    return urlSetting();
}

void setServiceUrl(const QUrl &url)
{
    QMutexLocker lock(&urlMutex());
    urlSetting() = url;
}

RemoteView::Service ask(const QString &domain, const StopToken &stop)
{
    RemoteView::Service failed;
    const QUrl url = serviceUrl();
    QNetworkAccessManager manager;
    // The service is asked as the site is: directly, not through a proxy.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("domain"), domain}}).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = manager.post(request, body);
    reply->setReadBufferSize(maxAnswerBytes);

    QByteArray answer;
    EventWait waiting(stop);
    waiting.endOn(reply, &QNetworkReply::finished);
    waiting.endOn(reply, &QIODevice::readyRead);
    const QDeadlineTimer deadline(boundMs);
    EventWait::Result waited = EventWait::Result::Done;
    for (;;) {
        answer += reply->read(maxAnswerBytes - answer.size());
        if (reply->isFinished() || answer.size() >= maxAnswerBytes)
            break;
        waited = waiting.wait(deadline);
        if (waited != EventWait::Result::Done)
            break;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!reply->isFinished()) {
        reply->abort();
        failed.error = waited == EventWait::Result::Stopped ? QStringLiteral("interrupted")
                       : waited == EventWait::Result::TimedOut ? QStringLiteral("no answer within %1 s").arg(boundMs / 1000)
                                                               : QStringLiteral("answer too long");
    } else if (status == 0) {
        failed.error = reply->errorString();
    } else if (status != 200) {
        failed.error = QStringLiteral("HTTP %1").arg(status);
    }
    delete reply;
    if (!failed.error.isEmpty())
        return failed;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    RemoteView::Service service = RemoteView::Service::fromJson(document.object());
    if (!service.answered && service.error.isEmpty())
        service.error = QStringLiteral("not an answer of the check service");
    return service;
}

} // namespace RemoteCheck
