#ifndef CHECKCOMMAND_H
#define CHECKCOMMAND_H

#include <QStringList>

#include <optional>

struct CheckOptions;
struct ReportBundle;

class QCoreApplication;

// The whole of orvena-check: reads the command line, checks the domains,
// writes the results and the log, and returns the exit status.
namespace CheckCommand {

// Exit statuses besides the results' 0, 1 and 2 (CheckReport::exitCode).
constexpr int exitUsage = 64;          // sysexits.h EX_USAGE: a bad option or domain
constexpr int exitSignalBase = 128;    // + the signal's number, as a shell reports it

// How long interrupted runs get to end by themselves before the process
// leaves without them: their waits look at the interruption every 100 ms,
// and the whole stop must stay within 200 ms.
constexpr int interruptGraceMs = 150;

// The command line as typed: on Unix argv decoded as UTF-8 with a leading
// byte order mark kept (the toolkit's own decoding drops it, and the window
// refuses it), so that a domain reads the same in both; on Windows the
// toolkit's, from the wide command line.
QStringList arguments(int argc, char *argv[]);

// arguments: the program name first, as arguments() gives them.
int run(QCoreApplication &app, const QStringList &arguments);

// Checks the domains of options; with earlier, compares the one run with it
// and prints the comparison instead.
int check(QCoreApplication &app, const CheckOptions &options, const std::optional<ReportBundle> &earlier);

} // namespace CheckCommand

#endif
