#include "checkcommand.h"

#include "checkoptions.h"
#include "checkreport.h"
#include "checkrunner.h"
#include "domaininput.h"
#include "domainlist.h"
#include "findingfacts.h"
#include "stopsignal.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QStringDecoder>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {

// Each output goes out whole: one write, then a flush, so that what a signal
// cuts short is never a half-written block.
void writeOut(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void say(const QString &text)
{
    writeOut(stderr, (QStringLiteral("orvena-check: ") + text + QLatin1Char('\n')).toUtf8());
}

} // namespace

QStringList CheckCommand::arguments(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments();
#else
    QStringList list;
    for (int i = 0; i < argc; ++i) {
        // Stateless: each argument is decoded on its own, so each keeps
        // its own leading mark.
        QStringDecoder decode(QStringDecoder::System,
                              QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        list << decode(QByteArrayView(argv[i]));
    }
    return list;
#endif
}

int CheckCommand::run(QCoreApplication &app, const QStringList &arguments)
{
    const CheckOptions options = CheckOptions::parse(arguments);
    switch (options.action) {
    case CheckOptions::Action::Help:
        writeOut(stdout, options.helpText.toUtf8());
        return 0;
    case CheckOptions::Action::Version:
        writeOut(stdout, options.versionText.toUtf8());
        return 0;
    case CheckOptions::Action::ListFindings:
        writeOut(stdout, FindingFacts::markdown().toUtf8());
        return 0;
    case CheckOptions::Action::UsageError:
        say(options.usageError);
        say(QStringLiteral("try 'orvena-check --help'"));
        return exitUsage;
    case CheckOptions::Action::Run:
        break;
    }

    // Every domain is read as the window reads it; one bad domain on the
    // command line stops everything before any check starts, while a bad
    // line of a list is reported in its place and the batch goes on.
    QList<DomainCheck> checks;
    bool allValid = true;
    auto add = [&checks](const QString &typed, const DomainInput &input) {
        DomainCheck check;
        check.typed = typed;
        check.host = input.host;
        check.index = int(checks.size());
        if (!input.isValid()) {
            check.refusalCode = input.problem;
            check.refusal = input.message();
        }
        checks.append(check);
    };
    for (const QString &typed : options.domains) {
        const DomainInput input = DomainInput::parse(typed);
        if (!input.isValid()) {
            allValid = false;
            for (const QString &line : input.message().split(QLatin1Char('\n')))
                say(DomainInput::shown(typed) + QStringLiteral(": ") + line);
            continue;
        }
        add(typed, input);
    }
    if (!allValid)
        return exitUsage;
    if (!options.fromFile.isEmpty()) {
        QFile list;
        const bool opened = options.fromFile == QLatin1String("-") ? list.open(stdin, QIODevice::ReadOnly)
                                                                   : (list.setFileName(options.fromFile), list.open(QIODevice::ReadOnly));
        if (!opened) {
            say(QStringLiteral("cannot read the list %1: %2").arg(options.fromFile, list.errorString()));
            return exitUsage;
        }
        for (const QString &typed : DomainList::parse(list.readAll()))
            add(typed, DomainInput::parse(typed));
    }
    if (checks.isEmpty()) {
        say(QStringLiteral("no domain given"));
        say(QStringLiteral("try 'orvena-check --help'"));
        return exitUsage;
    }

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
        const QByteArray bytes = (CheckReport::stampedLine(line) + QLatin1Char('\n')).toUtf8();
        if (logFile.isOpen()) {
            logFile.write(bytes);
            logFile.flush();
        } else if (!options.quiet) {
            writeOut(stderr, bytes);
        }
    });
    // The worst status so far: a long batch drops each domain once written.
    int status = 0;
    QObject::connect(&runner, &CheckRunner::checkDone, &app, [&](int index) {
        const DomainCheck &check = runner.checks().at(index);
        status = std::max(status, CheckReport::exitCode(check));
        if (options.ndjson)
            writeOut(stdout, CheckReport::ndjsonLine(check));
    });
    QObject::connect(&runner, &CheckRunner::checkReady, &app, [&](int index) {
        if (options.json)
            return;
        if (!options.ndjson)
            writeOut(stdout, CheckReport::text(runner.checks().at(index)).toUtf8());
        runner.release(index);
    });
    QObject::connect(&runner, &CheckRunner::allDone, &app, [&] {
        if (options.json)
            writeOut(stdout, CheckReport::json(runner.checks()));
        app.exit(status);
    });
    QObject::connect(&stopSignal, &StopSignal::received, &app, [&](int number) {
        // Nothing more goes out: with --json the document is never started,
        // so stdout stays empty; a plain-text run keeps the domains already
        // written, each whole, and --ndjson every domain done so far.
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
