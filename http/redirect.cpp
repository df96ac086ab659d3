#include "redirect.h"

namespace Redirect {

QUrl target(const QUrl &from, const QString &location)
{
    return from.resolved(QUrl(location));
}

} // namespace Redirect
