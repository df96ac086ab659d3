#ifndef LABGUARD_H
#define LABGUARD_H

// A lab build (one compiled with any of the lab's settings, such as the
// lab's root servers: CMake then defines ORVENA_LAB_BUILD) aims its traffic
// at 127.x servers that exist only inside the isolated lab
// (tests/lab/lab-run); outside it, its reverse lookups and its questions
// would go to the machine's own resolver and the world. Such a program
// checks where it runs before it does anything else.
namespace LabGuard {

// The exit status of a lab build started outside the lab (EX_UNAVAILABLE of
// sysexits.h: the service it needs is not there).
constexpr int exitOutsideLab = 69;

// True when the process runs inside the lab: ORVENA_LAB=1 (lab-run exports
// it) and, on Linux, a network namespace whose only interface is loopback.
// Under Wine only the variable can be seen; on Windows proper never.
bool insideLab();

// Ends the process with exitOutsideLab and one line on stderr when it is
// not inside the lab; returns otherwise. Opens no socket and needs no
// application object, so it may run first thing in main().
void refuseOutsideLab();

} // namespace LabGuard

// First thing in main() of every program that can send packets: a no-op
// unless this is a lab build.
#ifdef ORVENA_LAB_BUILD
#define ORVENA_LAB_GUARD() LabGuard::refuseOutsideLab()
#else
#define ORVENA_LAB_GUARD() ((void)0)
#endif

#endif
