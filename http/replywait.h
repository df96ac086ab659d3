#ifndef REPLYWAIT_H
#define REPLYWAIT_H

#include "eventwait.h"
#include "stoptoken.h"

#include <QtGlobal>

class QNetworkReply;

// The most of a response body that any check reads. The checks need the
// status and the headers only; the body is read off (so that the response
// can end on its own) and dropped, and a server that sends without end,
// chunked or not, would otherwise keep a check reading until its bound
// while the toolkit buffers what arrives (gigabytes within 15 s on a
// fast link). 64 KiB holds the answer of nearly any page's header and
// first part; past it the reply is aborted, its status kept.
constexpr qint64 maxBodyBytes = 64 * 1024;

// Waits for one QNetworkReply in a local event loop of the calling thread:
// until it finishes, its body reaches maxBodyBytes, the bound passes or the
// token is stopped. The callers are worker threads without an event loop of
// their own; the reply lives in the calling thread.
class ReplyWait
{
public:
    // Sets reply's read buffer to maxBodyBytes at once, so that the toolkit
    // never holds more than that of the body either.
    ReplyWait(QNetworkReply *reply, const StopToken &stop);

    // Done once the reply has finished (when the body bound cut it: aborted,
    // bodyCut() true) or, with untilHeader, as soon as its status is known;
    // TimedOut after timeoutMs; Stopped within a few milliseconds of a stop.
    // A reply that did not finish is left to the caller to abort.
    EventWait::Result wait(int timeoutMs, bool untilHeader = false);

    // Body bytes read and dropped so far (never more than maxBodyBytes).
    qint64 bodyBytesRead() const { return bodyBytes; }
    // True when the body bound ended the reply.
    bool bodyCut() const { return cut; }

private:
    void readBody();

    QNetworkReply *reply;
    StopToken stop;
    qint64 bodyBytes = 0;
    bool cut = false;
};

#endif
