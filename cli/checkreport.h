#ifndef CHECKREPORT_H
#define CHECKREPORT_H

#include <QByteArray>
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
// blank line; nothing hidden or controlling raw in it.
QString text(const DomainCheck &check);

// The whole --json document: one object per domain, in the order given
// (docs/orvena-check.schema.json).
QByteArray json(const QList<DomainCheck> &checks);

// 2 when some domain could not be diagnosed, else 1 when some has problems, else 0.
int exitCode(const QList<DomainCheck> &checks);

} // namespace CheckReport

#endif
