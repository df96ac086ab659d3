#ifndef REPORTREADING_H
#define REPORTREADING_H

#include "finding.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reading a run's outcome as the scenario suites check it.
namespace ReportReading {

// The report's rows of findings (Report::rows()) as "kind: advice", kind one
// of warning, error, info (an info row shows the good verdict's icon), the
// advice as the report's markup shows it (escaped).
QStringList rows(const QList<Finding> &findings);

// Empty when html is the report Report::html() renders from findings (the
// text Tester::finished() hands over), else both, for a failure message.
QString htmlMismatch(const QString &html, const QList<Finding> &findings);

// The first expected line not found in log in this order; null when all
// are. An expected line that ends with "*" matches any line that begins
// with the rest.
QString firstMissing(const QStringList &log, const QStringList &expected);

} // namespace ReportReading

#endif
