#ifndef SYSTEMLOOKUPS_H
#define SYSTEMLOOKUPS_H

class QThreadPool;

// Where the system resolver's blocking lookups (getaddrinfo() through
// QHostInfo::fromName) run: they cannot be cancelled, so a caller waits for
// one with its own bound and stop token and abandons it when either ends.
namespace SystemLookups {

// Lookups at once; more wait for a thread (and their callers' bounds).
// The checks of several runs side by side stay well below it.
constexpr int maxAtOnce = 16;

// One pool for the whole program, made on first use and never destroyed:
// an abandoned lookup that is still running must not hold up the program's
// exit, as a pool's destructor would (it waits for its threads).
QThreadPool *pool();

} // namespace SystemLookups

#endif
