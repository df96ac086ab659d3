#ifndef SERIALTIME_H
#define SERIALTIME_H

#include <QtGlobal>

// RRSIG times: seconds since 1970 modulo 2^32, compared with serial number
// arithmetic (RFC 4034 3.1.5, RFC 1982 3.2), so that a signature made in
// 2105 and valid into 2106 stays in order across the wrap.
namespace SerialTime {

// a before b; two values exactly 2^31 apart are in no order (RFC 1982 3.2).
constexpr bool before(quint32 a, quint32 b)
{
    return a != b && quint32(b - a) < 0x80000000u;
}

// The absolute time (seconds since 1970) nearest to now whose low 32 bits
// are value: the one moment an RRSIG field can mean while it is checked.
constexpr qint64 nearNow(quint32 value, qint64 now)
{
    return now + qint32(value - quint32(now));
}

enum class Window { Valid, Expired, NotYetValid };

// Where now stands against an RRSIG's inception and expiration (RFC 4035
// 5.3.1: inception <= now <= expiration).
constexpr Window window(quint32 inception, quint32 expiration, qint64 now)
{
    const quint32 t = quint32(now);
    if (before(expiration, t))
        return Window::Expired;
    if (before(t, inception))
        return Window::NotYetValid;
    return Window::Valid;
}

} // namespace SerialTime

#endif
