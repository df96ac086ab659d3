// orvena-checkd: the hosting's check service. Looks at a customer's site
// from the data centre, so that the assistant can tell a site that is down
// from one that is closed to this customer only.
#include "checkdconfig.h"
#include "checkservice.h"
#include "httpfront.h"
#include "labguard.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    // Ended by SIGTERM (systemd) or SIGINT: blocked here, before any thread
    // starts, and waited for below, so that no thread of the server gets them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvena-checkd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVENA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Orvena check service: POST /v1/check"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("The configuration file."),
                                          QStringLiteral("file"), QStringLiteral("/etc/orvena-checkd.conf"));
    parser.addOption(configOption);
    parser.process(app);

    CheckdConfig config;
    QString error;
    if (!CheckdConfig::load(parser.value(configOption), &config, &error)) {
        std::fprintf(stderr, "orvena-checkd: %s\n", qPrintable(error));
        return 78;   // EX_CONFIG
    }
    CheckService service(config);
    HttpFront front(service, config.maxChecks);
    if (!front.start(config.listen, config.port, &error)) {
        std::fprintf(stderr, "orvena-checkd: %s\n", qPrintable(error));
        return 69;
    }
    std::fprintf(stderr, "orvena-checkd: listening on %s port %u\n", qPrintable(config.listen.toString()),
                 unsigned(config.port));
    std::fflush(stderr);
    int signal = 0;
    sigwait(&ending, &signal);
    front.stop();
    return 0;
}
