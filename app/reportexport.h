#ifndef REPORTEXPORT_H
#define REPORTEXPORT_H

#include "finding.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the customer sends to support: which domain was checked when and by
// which version of the program, the verdict, the report's rows (each headed
// by its severity) and the technical log, as plain text (the clipboard, a text file) or as a web page
// that carries its images inside (data: URIs), so it shows alone.
namespace ReportExport {

struct Content
{
    // The checked domain as people write it (an IDN in Unicode); may be empty.
    QString domain;
    // When the check began; invalid when nothing was checked.
    QDateTime checkedAt;
    // The verdict line as the window shows it; empty while a run is under way.
    QString verdict;
    // The verdict's image (":/icons/good.png", ":/icons/bad.png"); may be empty.
    QString verdictImage;
    QList<Finding> findings;
    // The log as the window shows it: stamped lines.
    QString log;
};

// The lines that name the check: the domain, its time (local, with the
// offset from UTC, and UTC) and the program's version; none without a domain.
QStringList headLines(const Content &content);

// The head lines, the verdict, each row on a line of its own headed by its
// severity ("Ошибка: ..."), an empty line, then the log.
QString plainText(const Content &content);

// A UTF-8 HTML page with the same parts: the report's table of rows, its
// images embedded, and the log as preformatted text.
QString html(const Content &content);

// A resource's image (":/icons/good.png") as a data: URI of its bytes, for a
// page that shows alone; any other path, or one that cannot be read, as it is.
QString embeddedImage(const QString &path);

} // namespace ReportExport

#endif
