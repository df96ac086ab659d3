// orvena-lab: starts every lab peer a whole diagnosis meets (NSD, Unbound,
// the WHOIS responder, nginx, the scripted web servers, the TLS sites),
// lets the ISP resolver cache the stale views, then runs one command and
// waits for it. Everything stops when the command ends or on SIGINT/SIGTERM.
//
//   orvena-lab [--fresh] -- COMMAND [ARG...]
//
// Only inside the lab (tests/lab/lab-run --trust): it binds the lab's
// loopback addresses and port 53, 43, 80 and 443, and trusts the lab's
// certificate authority in the namespace's private trust store.

#include "labguard.h"
#include "remotelab.h"
#include "scenariolab.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Exit codes of the runner itself; otherwise the command's own code.
constexpr int exitUsage = 2;
constexpr int exitNotInLab = 97;   // the same code lab-run uses when it cannot isolate
constexpr int exitLabFailed = 98;
// How long the command gets to end by itself after SIGTERM before it is killed.
constexpr int terminateGraceMs = 3000;

int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    // Only async-signal-safe work here: hand the number to the event loop.
    const char byte = char(signal);
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

void say(const QString &text)
{
    QTextStream(stderr) << "orvena-lab: " << text << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    QCoreApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    bool fresh = false;
    while (!args.isEmpty() && args.first() != QLatin1String("--")) {
        if (args.first() == QLatin1String("--fresh")) {
            fresh = true;
            args.removeFirst();
        } else {
            break;
        }
    }
    if (args.isEmpty() || args.first() != QLatin1String("--") || args.size() < 2) {
        say(QStringLiteral("usage: orvena-lab [--fresh] -- COMMAND [ARG...]"));
        say(QStringLiteral("  --fresh  do not prepare the stale ISP views (stale-ns.test, stale-a.test, late.test,"));
        say(QStringLiteral("           moved.test, moved-dead.test, added-a.test, stale-aaaa.test)"));
        return exitUsage;
    }
    args.removeFirst();

    // Outside the namespaces the lab's servers would bind the machine's own
    // loopback and the program would ask the machine's resolver.
    if (qEnvironmentVariable("ORVENA_LAB") != QLatin1String("1")) {
        say(QStringLiteral("refusing to run outside the isolated lab; start it as tests/lab/lab-run --trust -- orvena-lab -- ..."));
        return exitNotInLab;
    }

    if (::pipe(signalPipe) != 0) {
        say(QStringLiteral("cannot make the signal pipe"));
        return exitLabFailed;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    ScenarioLab lab;
    say(QStringLiteral("starting the lab world (NSD, Unbound, WHOIS, nginx, TLS sites)..."));
    if (!lab.start()) {
        say(QStringLiteral("the lab did not start: ") + lab.errorText());
        return exitLabFailed;
    }
    if (!fresh && !lab.prepareStaleViews()) {
        say(QStringLiteral("preparing the stale ISP views failed: ") + lab.errorText());
        return exitLabFailed;
    }
#ifdef ORVENA_CHECKD
    // The view from outside: the check service and the public resolvers
    // (a lab build given CHECK_SERVICE_URL and PUBLIC_RESOLVERS asks them).
    RemoteLab remote(lab.tls());
    remote.setCheckdProgram(QStringLiteral(ORVENA_CHECKD));
    if (!remote.start())
        say(QStringLiteral("the check service and the public resolvers did not start: ") + remote.errorText());
#endif
    say(QStringLiteral("lab ready; running ") + args.join(QLatin1Char(' ')));

    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.setInputChannelMode(QProcess::ForwardedInputChannel);
    int exitCode = 0;
    bool stopping = false;

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        if (stopping)
            return;
        stopping = true;
        exitCode = 128 + int(byte);
        say(QStringLiteral("signal %1: stopping").arg(int(byte)));
        if (command.state() == QProcess::NotRunning) {
            app.exit(exitCode);
            return;
        }
        command.terminate();
        if (!command.waitForFinished(terminateGraceMs))
            command.kill();
    });
    QObject::connect(&command, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus status) {
        if (!stopping)
            exitCode = status == QProcess::NormalExit ? code : 128 + SIGKILL;
        app.exit(exitCode);
    });
    QObject::connect(&command, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        say(QStringLiteral("cannot start ") + args.first() + QStringLiteral(": ") + command.errorString());
        exitCode = 127;
        app.exit(exitCode);
    });

    command.start(args.first(), args.mid(1));
    const int loopCode = app.exec();
    if (command.state() != QProcess::NotRunning) {
        command.kill();
        command.waitForFinished(terminateGraceMs);
    }
    lab.stop();
    say(QStringLiteral("lab stopped"));
    return loopCode;
}
