#ifndef SYSTEMPROXY_H
#define SYSTEMPROXY_H

#include <QNetworkProxy>
#include <QString>

class QUrl;

// The proxy this computer's settings name for a web address, as a browser
// takes it: on Windows the system's (Internet Options, WinHTTP), elsewhere
// the desktop's or the http_proxy/https_proxy/no_proxy variables. Only the
// site's own requests are meant: DNS and WHOIS always go direct.
namespace SystemProxy {

// The first proxy the settings give for url; NoProxy when they say direct.
// A proxy list that begins with "direct" is direct too (a browser takes the
// first entry that works, and direct always does).
QNetworkProxy forUrl(const QUrl &url);

// "host:port", as the log and the rows name the proxy.
QString name(const QNetworkProxy &proxy);

// True when the reply error code (QNetworkReply::NetworkError) is one the
// network library gives for a failure of the proxy itself (refused,
// closed, not found, timed out, authentication, CONNECT denied).
bool isProxyError(int networkError);

// True when a status can be the proxy's own answer rather than the site's:
// 407 always is; 403, 502, 503 and 504 are what proxies send when they
// refuse a site or cannot reach it.
bool isProxyStatus(int status);

} // namespace SystemProxy

#endif
