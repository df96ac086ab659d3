#include "clock.h"

#include <atomic>

namespace Clock {

namespace {

qint64 initialOffset()
{
#ifdef ORVENA_LAB_BUILD
    return qEnvironmentVariableIntValue(labOffsetVariable);
#else
    return 0;
#endif
}

std::atomic<qint64> &offsetSeconds()
{
    static std::atomic<qint64> value{initialOffset()};
    return value;
}

} // namespace

QDateTime nowUtc()
{
    return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds().load());
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch() + offsetSeconds().load();
}

void setOffset(qint64 seconds)
{
    offsetSeconds().store(seconds);
}

qint64 offset()
{
    return offsetSeconds().load();
}

} // namespace Clock
