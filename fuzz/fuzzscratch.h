#ifndef FUZZSCRATCH_H
#define FUZZSCRATCH_H

#include <QByteArray>
#include <QString>

#include <cstdlib>

// What the fuzz targets share.
namespace FuzzScratch {

// A broken invariant: libFuzzer keeps the input and stops.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// For a reader that takes a path: one scratch file per fuzzing process and
// per kind ("hosts", "resolv"), in memory where the system has a tmpfs,
// rewritten with bytes for every input and removed when the process ends.
// Its path, or empty when it cannot be written (the input is then skipped,
// not a finding).
QString fileWith(const char *kind, const QByteArray &bytes);

} // namespace FuzzScratch

#endif
