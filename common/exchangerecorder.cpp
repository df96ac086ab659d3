#include "exchangerecorder.h"

#include <QMutexLocker>

#include <algorithm>

ExchangeRecorder::Timer::Timer()
    : start(QDateTime::currentDateTimeUtc())
{
    clock.start();
}

void ExchangeRecorder::record(const QString &kind, const Timer &timer, const QVariantMap &fields)
{
    Exchange exchange{kind, timer.started(), timer.elapsedMs(), fields};
    QMutexLocker lock(&mutex);
    list.append(std::move(exchange));
}

QList<ExchangeRecorder::Exchange> ExchangeRecorder::exchanges() const
{
    QList<Exchange> sorted;
    {
        QMutexLocker lock(&mutex);
        sorted = list;
    }
    // Recorded as each ended; shown as each began (ties keep their order).
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Exchange &a, const Exchange &b) { return a.started < b.started; });
    return sorted;
}
