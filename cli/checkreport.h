#ifndef CHECKREPORT_H
#define CHECKREPORT_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

struct DomainCheck;
struct LogLine;

// The three outputs of orvena-check, each from the values of its runs.
namespace CheckReport {

// "[yyyy-MM-ddTHH:mm:ss UTC] line", as the window shows a log line; the
// line's control and invisible characters escaped (line feeds stay).
QString stampedLine(const LogLine &line);

// One domain on stdout: the domain and its verdict (or the message of a run
// that could not diagnose it), each finding's advice on its own line, then a
// blank line; each finding tagged with its severity and code
// ("[warning a-many] ..."); nothing hidden or controlling raw in it.
QString text(const DomainCheck &check);

// One domain's object of the --json document.
QJsonObject jsonObject(const DomainCheck &check);

// One domain's line of --ndjson: its object with its "index" in the
// input, on one line.
QByteArray ndjsonLine(const DomainCheck &check);

// The whole --json document: one object per domain, in the order given
// (docs/orvena-check.schema.json).
QByteArray json(const QList<DomainCheck> &checks);

// The worst of the domains' statuses: 3 when some domain could not be
// diagnosed, else 2 when some has an error finding, else 1 when some has a
// warning, else 0 (info findings count as none).
int exitCode(const QList<DomainCheck> &checks);
// The same for one domain.
int exitCode(const DomainCheck &check);

} // namespace CheckReport

#endif
