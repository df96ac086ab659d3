#include "systemproxy.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QUrl>

QNetworkProxy SystemProxy::forUrl(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QNetworkProxy &first = proxies.constFirst();
    // Only proxies the toolkit can speak to for a web page; an FTP-only or
    // default entry is no proxy for the site.
    if (first.type() != QNetworkProxy::HttpProxy && first.type() != QNetworkProxy::Socks5Proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (first.hostName().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return first;
}

QString SystemProxy::name(const QNetworkProxy &proxy)
{
    QString host = proxy.hostName();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(proxy.port());
}

bool SystemProxy::isProxyError(int networkError)
{
    // QNetworkReply groups the proxy's own errors from 101 to 199.
    return networkError >= QNetworkReply::ProxyConnectionRefusedError
           && networkError <= QNetworkReply::UnknownProxyError;
}

bool SystemProxy::isProxyStatus(int status)
{
    return status == 403 || status == 407 || status == 502 || status == 503 || status == 504;
}
