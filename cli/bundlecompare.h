#ifndef BUNDLECOMPARE_H
#define BUNDLECOMPARE_H

#include "reportbundle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What differs between two runs of one domain, fact by fact, from their
// bundles: the ISP's answers, the authoritative servers' answers, the
// site's addresses, HTTP statuses, certificate fingerprints, WHOIS network
// names, and the findings added and gone.
namespace BundleCompare {

struct Difference
{
    QString what;      // "isp", "authority", "addresses", "http", "certificate", "whois"
    QString subject;   // the question, URL or query it is about
    QStringList then;
    QStringList now;
};

struct Comparison
{
    QList<Difference> differences;
    QList<Finding> added;
    QList<Finding> gone;

    bool same() const { return differences.isEmpty() && added.isEmpty() && gone.isEmpty(); }
};

Comparison compare(const ReportBundle &then, const ReportBundle &now);

// The comparison for a terminal, and as data (orvena-check --compare --json).
QString text(const ReportBundle &then, const Comparison &comparison);
QByteArray json(const ReportBundle &then, const ReportBundle &now, const Comparison &comparison);

} // namespace BundleCompare

#endif
