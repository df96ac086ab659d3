#ifndef NAMEPATHS_H
#define NAMEPATHS_H

#include "finding.h"

#include <QList>
#include <QString>

// The names a visitor types for one site: the domain and www.domain. The
// run's phases check the name the delegation settled on; the other of the
// two is checked beside them (its records, its page over http and https),
// so that a site reachable one way only is noticed. A deeper name typed
// (shop.example.ru) is checked as typed, and nothing else.
namespace NamePaths {

// The fact that marks a finding as one about the other name: its value is
// that name.
inline QString otherNameFact() { return QStringLiteral("otherName"); }

// The name to check beside the run's own: typed, the name as typed; zone,
// the name the run's phases check; apex, the delegated zone (empty when
// unknown). Empty when there is none (the deeper name is the run's own).
QString otherName(const QString &typed, const QString &zone, const QString &apex);

// The finding when the other name has no record at all while the run's own
// name has an address: "www-missing" for www.<apex>, "apex-missing" for
// the apex itself, empty for a deeper name (the page check names it).
QString missingCode(const QString &other, const QString &apex);

// The other name's findings whose code is not among ownCodes (what the run's
// own name met): the same problem seen twice (one certificate, one web
// server for both names) is the own name's row alone.
QList<Finding> notIn(const QList<Finding> &findings, const QStringList &ownCodes);

} // namespace NamePaths

#endif
