#ifndef CLOCK_H
#define CLOCK_H

#include <QDateTime>

// This computer's clock, as the checks that judge dates by it read it (the
// web server's Date header, DNSSEC signature times). A lab run may set it
// off from the system's, to show what a computer whose clock is wrong sees
// without changing the machine's clock.
namespace Clock {

QDateTime nowUtc();
qint64 nowSecs();

// How far this clock is set from the system's (seconds, positive: ahead);
// 0 puts it back. Any thread; for the lab's scenario runs.
void setOffset(qint64 seconds);
qint64 offset();

// The environment variable through which a lab build's program (orvena-check
// under a test) is given its offset in seconds; read once, only by a lab build.
constexpr char labOffsetVariable[] = "ORVENA_LAB_CLOCK_OFFSET";

} // namespace Clock

#endif
