#ifndef CAAPOLICY_H
#define CAAPOLICY_H

#include <QList>
#include <QString>
#include <QStringList>

// What a domain's CAA records (RFC 8659) allow: which certificate
// authorities may issue for it, and whether the hosting's own authority
// (the one that issues and renews its free certificates) is among them.
namespace CaaPolicy {

// One CAA record as read: its tag and value.
struct Property
{
    QString tag;
    QString value;
};

// The names whose CAA records are looked at, in order (RFC 8659 3): the
// name itself, then each parent down to and including zone. The first that
// has any CAA record is the one that applies.
QStringList searchOrder(const QString &name, const QString &zone);

// The authorities an "issue" property names (their domain, before any
// ";" parameters), each once, lower case; an "issue ;" names none.
QStringList permittedIssuers(const QList<Property> &properties);

// True when the set holds an "issue" property (otherwise, RFC 8659 4.2,
// any authority may issue) and none names one of hostingCas.
bool blocks(const QList<Property> &properties, const QStringList &hostingCas);

// The hosting's authorities, as built in (-DHOSTING_CAS).
QStringList hostingAuthorities();

} // namespace CaaPolicy

#endif
