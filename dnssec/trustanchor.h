#ifndef TRUSTANCHOR_H
#define TRUSTANCHOR_H

#include <QString>
#include <QStringList>
#include <QVector>

namespace record {
class DS;
}

// The root's trust anchor: DS records of the root's key signing keys,
// compiled in (ROOT_TRUST_ANCHOR), as "tag algorithm digest-type hex" each.
namespace TrustAnchor {

// The anchor's DS records in presentation form; the build-time setting
// unless a test replaced it.
QStringList rootDs();
void setRootDs(const QStringList &dsRdata);

// One DS of the root from its presentation form ("20326 8 2 E06D..."; the
// hex may hold spaces); false for a line that is not one.
bool parse(const QString &text, record::DS *into);

} // namespace TrustAnchor

#endif
