// The MinGW build (posix threads) emulates thread_local storage: a
// thread_local object's destructor is registered through libstdc++ and run
// by winpthreads when its thread ends. When several threads that hold such
// an object end at about the same time, that emulation breaks: a destructor
// runs on freed memory (a crash), or winpthreads' key lock is left taken,
// and the process never ends: at exit libstdc++ deletes its key and waits
// for that lock for ever (seen under Wine with orvena-check after every
// whole check, and with a small program whose threads only match a regular
// expression).
//
// Qt's only such object in our threads is QRegularExpression's per-thread
// JIT stack, created by the first match that runs compiled (JIT) code. With
// the JIT off, PCRE2 interprets the pattern and no thread ever makes one.
// The program's patterns are short and few; the interpreter is fast enough.
// Qt reads QT_ENABLE_REGEXP_JIT once, at the first match; this runs before
// main(), so before any match.

#include <QByteArray>
#include <QtGlobal>

namespace {

#if defined(__MINGW32__)
[[maybe_unused]] const bool regexpJitOff = qputenv("QT_ENABLE_REGEXP_JIT", QByteArray("0"));
#endif

} // namespace
