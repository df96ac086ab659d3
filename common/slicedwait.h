#ifndef SLICEDWAIT_H
#define SLICEDWAIT_H

#include <functional>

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

// True when the thread that calls it has been asked to stop.
bool interruptionRequested();

} // namespace SlicedWait

#endif
