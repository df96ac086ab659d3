#ifndef HTTPTARGET_H
#define HTTPTARGET_H

class QHostAddress;
class QNetworkRequest;
class QUrl;

// A request for url sent to an address chosen by the caller: the connection
// goes to address and port, the server still sees url's host (Host header,
// and for https the server name indication and the certificate's name
// check), so no second lookup can send it anywhere else.
namespace HttpTarget {

void aim(QNetworkRequest &request, const QUrl &url, const QHostAddress &address);

} // namespace HttpTarget

#endif
