#ifndef CONSOLEOUTPUT_H
#define CONSOLEOUTPUT_H

#include <QString>

// The text orvena-check writes for people and scripts. A Windows console is
// handed UTF-16 (WriteConsoleW), which it shows whatever its code page; a
// pipe, a file, and every Unix terminal get UTF-8.
namespace ConsoleOutput {

enum class Stream { Out, Err };

// Writes text whole, then flushes, so that what a signal cuts short is never
// a half-written block.
void write(Stream stream, const QString &text);

} // namespace ConsoleOutput

#endif
