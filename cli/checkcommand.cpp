#include "checkcommand.h"

#include "checkoptions.h"
#include "checkreport.h"
#include "checkrunner.h"
#include "consoleoutput.h"
#include "domaininput.h"
#include "stopsignal.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

namespace {

using ConsoleOutput::Stream;

void say(const QString &text)
{
    ConsoleOutput::write(Stream::Err, QStringLiteral("orvena-check: ") + text + QLatin1Char('\n'));
}

} // namespace

int CheckCommand::run(QCoreApplication &app)
{
    const CheckOptions options = CheckOptions::parse(app.arguments());
    switch (options.action) {
    case CheckOptions::Action::Help:
        ConsoleOutput::write(Stream::Out, options.helpText);
        return 0;
    case CheckOptions::Action::Version:
        ConsoleOutput::write(Stream::Out, options.versionText);
        return 0;
    case CheckOptions::Action::UsageError:
        say(options.usageError);
        say(QStringLiteral("try 'orvena-check --help'"));
        return exitUsage;
    case CheckOptions::Action::Run:
        break;
    }

    // Every domain is read as the window reads it; one bad domain stops
    // everything before any check starts.
    QList<DomainCheck> checks;
    bool allValid = true;
    for (const QString &typed : options.domains) {
        const DomainInput input = DomainInput::parse(typed);
        if (!input.isValid()) {
            allValid = false;
            for (const QString &line : input.message().split(QLatin1Char('\n')))
                say(typed + QStringLiteral(": ") + line);
            continue;
        }
        DomainCheck check;
        check.typed = typed;
        check.host = input.host;
        checks.append(check);
    }
    if (!allValid)
        return exitUsage;

    QFile logFile;
    if (!options.logFile.isEmpty()) {
        logFile.setFileName(options.logFile);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            say(QStringLiteral("cannot write the log to %1: %2").arg(options.logFile, logFile.errorString()));
            return exitUsage;
        }
    }

    StopSignal stopSignal;
    CheckRunner runner(checks, options.jobs);

    QObject::connect(&runner, &CheckRunner::lineReady, &app, [&](int, const LogLine &line) {
        const QString text = CheckReport::stampedLine(line) + QLatin1Char('\n');
        if (logFile.isOpen()) {
            logFile.write(text.toUtf8());
            logFile.flush();
        } else if (!options.quiet) {
            ConsoleOutput::write(Stream::Err, text);
        }
    });
    QObject::connect(&runner, &CheckRunner::checkReady, &app, [&](int index) {
        if (!options.json)
            ConsoleOutput::write(Stream::Out, CheckReport::text(runner.checks().at(index)));
    });
    QObject::connect(&runner, &CheckRunner::allDone, &app, [&] {
        if (options.json)
            ConsoleOutput::write(Stream::Out, QString::fromUtf8(CheckReport::json(runner.checks())));
        app.exit(CheckReport::exitCode(runner.checks()));
    });
    QObject::connect(&stopSignal, &StopSignal::received, &app, [&](int number) {
        // Nothing more goes out: with --json the document is never started,
        // so stdout stays empty; a plain-text run keeps the domains already
        // written, each whole.
        runner.interrupt();
        const int code = exitSignalBase + number;
        const bool ended = runner.waitForThreads(interruptGraceMs);
        say(QStringLiteral("interrupted"));
        if (logFile.isOpen())
            logFile.close();
        if (!ended) {
            // A run stuck in a call that does not look at the interruption
            // (the operating system's host lookup) would hold the process:
            // leave without it. Every output is already flushed.
            std::fflush(nullptr);
            std::_Exit(code);
        }
        app.exit(code);
    });

    // The runs start once the event loop turns, so that app.exit() from a
    // quick end is not lost.
    QMetaObject::invokeMethod(&runner, &CheckRunner::start, Qt::QueuedConnection);
    return app.exec();
}
