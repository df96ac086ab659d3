#ifndef REPORTREADING_H
#define REPORTREADING_H

#include <QString>
#include <QStringList>

// Reading a run's outcome as the scenario suites check it.
namespace ReportReading {

// The rows of a report (Report::html()) as "kind: advice", kind one of
// warning, error, info (an info row shows the good verdict's icon).
QStringList rows(const QString &html);

// The first expected line not found in log in this order; null when all
// are. An expected line that ends with "*" matches any line that begins
// with the rest.
QString firstMissing(const QStringList &log, const QStringList &expected);

} // namespace ReportReading

#endif
