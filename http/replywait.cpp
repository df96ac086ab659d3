#include "replywait.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QNetworkRequest>

ReplyWait::ReplyWait(QNetworkReply *r, const StopToken &token)
    : reply(r), stop(token)
{
    reply->setReadBufferSize(maxBodyBytes);
}

void ReplyWait::readBody()
{
    const qint64 take = qMin(reply->bytesAvailable(), maxBodyBytes - bodyBytes);
    if (take > 0)
        bodyBytes += qMax<qint64>(reply->skip(take), 0);
}

EventWait::Result ReplyWait::wait(int timeoutMs, bool untilHeader)
{
    EventWait waiting(stop);
    waiting.endOn(reply, &QNetworkReply::finished);
    waiting.endOn(reply, &QIODevice::readyRead);
    if (untilHeader)
        waiting.endOn(reply, &QNetworkReply::metaDataChanged);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readBody();
        if (reply->isFinished())
            return EventWait::Result::Done;
        if (untilHeader && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return EventWait::Result::Done;
        if (bodyBytes >= maxBodyBytes) {
            // Past the bound nothing more is read: the status and headers
            // stay, the rest of the body is abandoned with the connection.
            cut = true;
            reply->abort();
            return EventWait::Result::Done;
        }
        const EventWait::Result result = waiting.wait(deadline);
        if (result != EventWait::Result::Done)
            return result;
    }
}
