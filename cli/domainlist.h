#ifndef DOMAINLIST_H
#define DOMAINLIST_H

#include <QByteArray>
#include <QStringList>

// A list of domains for orvena-check --from: one a line, as UTF-8 (a
// leading byte order mark of the file dropped), CR LF or LF; blank lines
// and comments skipped. A comment starts with # as the line's first
// non-blank character, or after a blank (a site's address may hold a #
// fragment of its own). Every other line is kept as written, trimmed,
// for the window's reading to accept or refuse.
namespace DomainList {

QStringList parse(const QByteArray &bytes);

} // namespace DomainList

#endif
