#ifndef SLICEDWAIT_H
#define SLICEDWAIT_H

#include <QList>

#include <functional>

class QThread;

// Every network wait of a diagnosis is cut into short slices so that a run
// asked to stop (QThread::requestInterruption) ends within one slice.
namespace SlicedWait {

// Longest single blocking call between two interruption checks.
constexpr int sliceMs = 100;

enum class Step { Done, Again, Failed };
enum class Outcome { Done, Failed, TimedOut, Interrupted };

// Calls step(ms) with ms <= sliceMs until it reports Done or Failed, totalMs
// have passed, or the current thread is asked to stop.
Outcome run(int totalMs, const std::function<Step(int ms)> &step);

// True when the thread that calls it has been asked to stop, or any thread
// whose work it does (followInterruption()).
bool interruptionRequested();

// The threads whose stop the calling thread obeys: itself, and every thread
// it does work for. A thread started to do part of the caller's work (a
// check of a run going ahead beside the others) is handed this chain.
QList<QThread *> interruptionChain();
// From now on the calling thread's waits also end once any thread of chain
// is asked to stop. Each thread of chain must outlive the calling thread's
// work (whoever starts a thread for its work waits for it).
void followInterruption(const QList<QThread *> &chain);

} // namespace SlicedWait

#endif
