#include "phaseoutput.h"

#include "advice.h"

EventChannel::EventChannel(std::function<void()> wake)
    : wake(std::move(wake))
{
}

void EventChannel::post(RunEvent event)
{
    {
        std::lock_guard lock(mutex);
        pending << std::move(event);
    }
    if (wake)
        wake();
}

void EventChannel::close()
{
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    if (wake)
        wake();
}

QList<RunEvent> EventChannel::takeEvents(bool *isClosed)
{
    std::lock_guard lock(mutex);
    if (isClosed)
        *isClosed = closed;
    QList<RunEvent> fresh;
    fresh.swap(pending);
    return fresh;
}

bool EventChannel::hasNews() const
{
    std::lock_guard lock(mutex);
    return !pending.isEmpty() || closed;
}

PhaseOutput::PhaseOutput(std::shared_ptr<EventChannel> live)
    : live(std::move(live))
{
}

void PhaseOutput::append(const RunEvent &event)
{
    events << event;
    if (live)
        live->post(event);
}

void PhaseOutput::append(const QList<RunEvent> &more)
{
    for (const RunEvent &event : more)
        append(event);
}

void PhaseOutput::log(const QString &line)
{
    append(RunEvent{RunEvent::Kind::Log, line, {}, {}});
}

void PhaseOutput::step(const QString &code, const QStringList &args)
{
    append(RunEvent{RunEvent::Kind::Step, code, args, {}});
}

void PhaseOutput::error(const QString &message)
{
    append(RunEvent{RunEvent::Kind::Error, message, {}, {}});
}

void PhaseOutput::add(const Finding &finding)
{
    append(RunEvent{RunEvent::Kind::Finding, {}, {}, finding});
}

void PhaseOutput::add(const QString &code, const QVariantMap &facts, const QStringList &args)
{
    add(Advice::finding(code, facts, args));
}

void PhaseOutput::addOnce(const Finding &finding)
{
    if (!findings().contains(finding))
        add(finding);
}

QList<Finding> PhaseOutput::findings() const
{
    QList<Finding> found;
    for (const RunEvent &event : events) {
        if (event.kind == RunEvent::Kind::Finding)
            found << event.finding;
    }
    return found;
}
