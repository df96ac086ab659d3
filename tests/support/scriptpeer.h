#ifndef SCRIPTPEER_H
#define SCRIPTPEER_H

// The lab's scripted peers in Python (the WHOIS responder, the web proxy):
// started as a child that dies with the test, ready once it prints "ready",
// stopped politely and then for good, their one-line-a-request logs read.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ScriptPeer {

// Python starts in well under a second; more means something is wrong.
constexpr int readyTimeoutMs = 5000;

// Starts python3 with arguments and waits for its "ready" line. False when
// it did not start, ended or stayed silent; *error then says which, naming
// the peer as what.
bool start(QProcess &process, const QStringList &arguments, const QString &what, QString *error);

// Ends the peer: asked first, then killed.
void stop(QProcess &process);

// The lines of a peer's log (empty when there is none).
QStringList logLines(const QString &path);

} // namespace ScriptPeer

#endif
