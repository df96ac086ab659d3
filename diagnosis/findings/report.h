#ifndef REPORT_H
#define REPORT_H

#include "finding.h"

#include <QList>
#include <QString>

// Turns a run's findings into the report the window shows: a plain
// "no problem" text, or an HTML table of one row per finding, in order,
// with the severity's icon and the escaped advice.
namespace Report {

// True when no finding is an error or a warning (info rows do not count).
bool isOk(const QList<Finding> &findings);

// The report text of Tester::finished(QString,bool).
QString html(const QList<Finding> &findings);

// The verdict line for ok.
QString verdict(bool ok);

} // namespace Report

#endif
