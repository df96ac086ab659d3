#ifndef SERVEROWNERS_H
#define SERVEROWNERS_H

#include "finding.h"

#include <QList>
#include <QMap>
#include <QString>

// Whose name server a finding is about decides who mends it: a server of
// the hosting's is support's to fix, a foreign one the customer's, at the
// registrar. The name-server checks and the hosting check run side by side,
// so the run words their findings once both are done.
namespace ServerOwners {

// Name servers by host name (lower case): true for the hosting's, false for
// a foreign one; a server whose owner is unknown (its WHOIS check failed, its
// name does not resolve) is not listed.
using Owners = QMap<QString, bool>;

// A host name as Owners keys it: lower case, without a final dot.
QString key(const QString &host);

// The findings about one name server (ns-no-answer, ns-no-tcp and the like)
// whose server owners lists, worded for its owner: the catalogue's
// "<code>-hosting" or "<code>-foreign" text where it has one, and the fact
// "serverOwner" ("hosting" or "foreign"). Codes, severities and the other
// facts stay. ns-no-answer reads as the hosting's only while another server
// of the zone answers (its text says visitors get their answer elsewhere).
void word(QList<Finding> &findings, const Owners &owners);

} // namespace ServerOwners

#endif
