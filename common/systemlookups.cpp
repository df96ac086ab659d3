#include "systemlookups.h"

#include <QThreadPool>

namespace SystemLookups {

namespace {
// An idle thread goes after this long; the next lookup starts a new one.
constexpr int idleThreadMs = 30000;
} // namespace

QThreadPool *pool()
{
    static QThreadPool *const lookups = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(maxAtOnce);
        made->setExpiryTimeout(idleThreadMs);
        return made;
    }();
    return lookups;
}

} // namespace SystemLookups
