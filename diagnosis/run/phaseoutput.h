#ifndef PHASEOUTPUT_H
#define PHASEOUTPUT_H

#include "finding.h"
#include "runfacts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// How a phase left the run.
enum class PhaseEnd {
    Continue,   // go on with the next phase
    NoAnswer,   // a DNS lookup got no response: report what was found
    NoServer,   // the computer names no DNS server: report what was found
    Fatal,      // no diagnosis possible: the facts' fatalMessage says why
};

// One thing a phase did that the run shows, in the order it happened.
struct RunEvent
{
    enum class Kind { Log, Step, Error, Finding } kind = Kind::Log;
    QString text;        // the log line, the step's catalogue code, the message
    QStringList args;    // a step's arguments
    Finding finding;
};

// Where the events of work under way go as they happen, so that whoever
// waits for the work can show them before it ends (the log shows "Sending
// HTTP request..." during a hang). Written by the work's thread, read by
// the waiter's; wake() is called after each event and once at the end.
class EventChannel
{
public:
    explicit EventChannel(std::function<void()> wake = {});

    void post(RunEvent event);
    void close();
    // The events posted since the last call, and whether the work is done
    // (then nothing more will come).
    QList<RunEvent> takeEvents(bool *closed = nullptr);
    bool hasNews() const;

private:
    mutable std::mutex mutex;
    QList<RunEvent> pending;
    bool closed = false;
    std::function<void()> wake;
};

// What one phase (or a part of one) produced: the facts it sets for later
// phases, how it left the run, and its log lines, progress steps, error
// messages and findings, in order. A value; while the work runs, each event
// is also posted to the channel it was made with.
class PhaseOutput
{
public:
    PhaseOutput() = default;
    explicit PhaseOutput(std::shared_ptr<EventChannel> live);

    RunFacts facts;
    PhaseEnd end = PhaseEnd::Continue;
    QList<RunEvent> events;

    // One English line for the technical log.
    void log(const QString &line);
    // What the phase does now: the catalogue's step code, %1... from args.
    void step(const QString &code, const QStringList &args = {});
    // An error message for the user (a client's, for a box).
    void error(const QString &message);
    void add(const Finding &finding);
    // A finding of the catalogue's code, its advice filled from args.
    void add(const QString &code, const QVariantMap &facts = {}, const QStringList &args = {});
    // A finding once: the same finding met twice is one row.
    void addOnce(const Finding &finding);
    // Appends another output's events here, in order (a part of this
    // phase that ran beside it).
    void append(const QList<RunEvent> &more);
    void append(const RunEvent &event);

    QList<Finding> findings() const;
    // From now on each event also goes to live (null: to nobody).
    void setLive(std::shared_ptr<EventChannel> channel) { live = std::move(channel); }

private:
    std::shared_ptr<EventChannel> live;
};

#endif
