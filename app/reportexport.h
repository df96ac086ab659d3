#ifndef REPORTEXPORT_H
#define REPORTEXPORT_H

#include "finding.h"

#include <QList>
#include <QString>

// What the customer sends to support: the verdict, the report's rows and the
// technical log, as plain text (the clipboard, a text file) or as a web page
// that carries its images inside (data: URIs), so it shows alone.
namespace ReportExport {

struct Content
{
    // The checked domain (ASCII form); may be empty.
    QString domain;
    // The verdict line as the window shows it; empty while a run is under way.
    QString verdict;
    // The verdict's image (":/icons/good.png", ":/icons/bad.png"); may be empty.
    QString verdictImage;
    QList<Finding> findings;
    // The log as the window shows it: stamped lines.
    QString log;
};

// The verdict, each row's advice on a line of its own, an empty line, then the log.
QString plainText(const Content &content);

// A UTF-8 HTML page with the same parts: the report's table of rows, its
// images embedded, and the log as preformatted text.
QString html(const Content &content);

// A resource's image (":/icons/good.png") as a data: URI of its bytes, for a
// page that shows alone; any other path, or one that cannot be read, as it is.
QString embeddedImage(const QString &path);

} // namespace ReportExport

#endif
