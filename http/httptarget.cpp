#include "httptarget.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>

namespace HttpTarget {

void aim(QNetworkRequest &request, const QUrl &url, const QHostAddress &address)
{
    QUrl wire = url;
    wire.setHost(address.toString());
    request.setUrl(wire);
    const QString host = url.host(QUrl::EncodeUnicode);
    const int port = url.port();
    QByteArray hostField = host.toLatin1();
    if (port != -1)
        hostField += ':' + QByteArray::number(port);
    request.setRawHeader("Host", hostField);
    // Qt takes this name for SNI as well as for the certificate's check.
    if (url.scheme() == QLatin1String("https"))
        request.setPeerVerifyName(host);
}

} // namespace HttpTarget
