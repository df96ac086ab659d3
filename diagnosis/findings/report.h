#ifndef REPORT_H
#define REPORT_H

#include "finding.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// Turns a run's findings into the report: first into rows (values), then
// the rows into what each front end shows: the window's HTML, the copied
// and saved text, the saved web page, orvena-check's output. Nothing reads
// a report back out of its markup.
namespace Report {

// One row of the report, in the order of the findings.
struct Row
{
    Finding::Severity severity = Finding::Severity::Error;
    QString code;
    // The row's icon by name: "error", "warning", or "good" (an info row has
    // no icon of its own yet and shows the good verdict's).
    QString icon;
    // Plain text, as the catalogue gave it; whoever shows it as markup escapes it.
    QString advice;
    QVariantMap facts;

    // The icon's resource path, ":/icons/<icon>.png".
    QString iconPath() const;

    bool operator==(const Row &other) const
    {
        return severity == other.severity && code == other.code && icon == other.icon
               && advice == other.advice && facts == other.facts;
    }
};

// Gives the src an image shows an icon by, from the icon's resource path
// (a data: URI of its bytes, say).
using ImageSource = std::function<QString(const QString &iconPath)>;

// True when no finding is an error or a warning (info rows do not count).
bool isOk(const QList<Finding> &findings);

// One row per cause, in the order of the findings: findings that name one
// cause together become one row, at the place of the first of them, with
// the worst severity, its own code and advice and the facts of them all:
//  - no-address and http-host-not-found of the same name: "site-no-address";
//  - every ns-foreign (a-foreign, aaaa-foreign) before an ns-elsewhere
//    (a-elsewhere, aaaa-elsewhere): "ns-foreign-elsewhere" (and so on);
//  - the ISP's remembered absence (cache warnings of a negative copy) and
//    http-host-not-found: "cache-absence-domain" when the NS copy is among
//    them (the domain is new), "cache-absence-address" otherwise, with the
//    local time the last copy expires; a remote-ok-local-fails without a
//    local answer (the data centre opens the site) joins it.
// A merged row keeps the public resolvers' sentence (cache-public-fresh) a
// member carried.
// An IDN's ACE labels (xn--...) in a row read in Unicode, as people write them.
QList<Row> rows(const QList<Finding> &findings);

// A text as people read it: names in ACE form (xn--80aswg.xn--p1ai) in
// Unicode (сайт.рф); what the rows do to their advice.
QString readable(const QString &text);

// The rows as an HTML table, "<table>...</table>": each row's icon and its
// escaped advice. Each image's src is source(iconPath), the path itself
// when no source is given.
QString table(const QList<Row> &rows, const ImageSource &source = {});

// The report text of Tester::finished(QString,bool): the catalogue's "no
// problem" text without findings, else the table in a page.
QString html(const QList<Finding> &findings);

// The verdict line for ok.
QString verdict(bool ok);

} // namespace Report

#endif
