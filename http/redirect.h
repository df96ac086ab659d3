#ifndef REDIRECT_H
#define REDIRECT_H

#include <QString>
#include <QUrl>

// Where a redirect sends a browser.
namespace Redirect {

// The URL a Location value names, seen from the URL that answered with it:
// a relative reference ("/index.php", "index.php", "//host/path") is
// resolved against from (RFC 9110 section 10.2.2, RFC 3986 section 5.2),
// so scheme, host, port and query go along as a browser takes them.
QUrl target(const QUrl &from, const QString &location);

} // namespace Redirect

#endif
