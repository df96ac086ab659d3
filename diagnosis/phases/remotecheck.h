#ifndef REMOTECHECK_H
#define REMOTECHECK_H

#include "remoteview.h"
#include "stoptoken.h"

#include <QString>
#include <QUrl>

// The client of the hosting's check service: POST {"domain": ...} over
// HTTPS with the system's trust store, bounded, ended by the stop token.
namespace RemoteCheck {

// The longest the service may keep a run waiting: its own checks end
// within 20 s, and nothing here is worth more.
constexpr int boundMs = 20000;
// The most of an answer read: a few addresses' results fit many times.
constexpr qint64 maxAnswerBytes = 256 * 1024;

// The service's URL: the build's setting unless a test set another; empty
// when the service is not asked.
QUrl serviceUrl();
void setServiceUrl(const QUrl &url);

// Asks the service about domain (ASCII); blocking, for a run's thread.
RemoteView::Service ask(const QString &domain, const StopToken &stop);

} // namespace RemoteCheck

#endif
