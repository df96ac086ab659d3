#ifndef MALLOCARENAS_H
#define MALLOCARENAS_H

// How many malloc arenas the process keeps. glibc gives a thread that
// allocates while every arena is taken an arena of its own, up to eight per
// core, and an arena keeps the pages it has touched. A diagnosis runs on a
// fresh pool of up to 48 threads, run after run, so a window that checks
// domain after domain spread its heap over dozens of arenas, each a little
// larger after every run (some 20 kB more resident memory per check, never
// given back). The run's threads mostly wait on the network: a few arenas
// serve them without contention worth measuring.
namespace MallocArenas {

constexpr int maxArenas = 4;

// Caps the arenas at maxArenas (glibc's M_ARENA_MAX); elsewhere nothing.
// Call it first in main(), before any thread starts.
void limit();

} // namespace MallocArenas

#endif
