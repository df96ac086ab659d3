#include "certificaterenewal.h"

namespace CertificateRenewal {

bool overdue(const QDateTime &effective, const QDateTime &expiry, const QDateTime &now)
{
    if (!effective.isValid() || !expiry.isValid() || effective >= expiry)
        return false;
    const qint64 lifetime = effective.secsTo(expiry);
    const qint64 left = now.secsTo(expiry);
    if (left <= qint64(expiryWarningDays) * 86400)
        return false;
    return left * renewalShareDenominator < lifetime;
}

} // namespace CertificateRenewal
