#ifndef REMOTELAB_H
#define REMOTELAB_H

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class ScriptedDnsServer;
class TlsLab;

// The view from outside this computer, for a lab whose DNS world (LabWorld)
// and TLS sites (TlsLab) already run: the hosting's check service (two
// orvena-checkd instances behind an nginx with TLS, check.orvena.test on
// 127.0.75.1), the data centre's resolver it asks (Unbound, 127.0.54.1),
// two public resolvers (Unbound, 127.0.55.1 and .2), a third that drops
// every question with EDNS (127.0.55.3, in this process: it passes plain
// questions on to the first), and the sites that
// look different from the data centre (tests/lab/nginx/remote.conf.in).
// Start it from the test's main thread, inside the lab.
class RemoteLab
{
public:
    explicit RemoteLab(const TlsLab &tls);
    ~RemoteLab();
    RemoteLab(const RemoteLab &) = delete;
    RemoteLab &operator=(const RemoteLab &) = delete;

    // orvena-checkd of the build: where it is (the tests' CMake knows).
    void setCheckdProgram(const QString &path) { checkd = path; }

    bool start();
    void stop();
    QString errorText() const { return lastError; }

    // Stops or starts the check service's instances (nginx stays).
    void stopService();

    // What the program is given: the service's URL, and the public
    // resolvers as PUBLIC_RESOLVERS spells them.
    static QString serviceUrl();
    static QString publicResolvers();
    static QString dataCentreResolver();
    // The public resolver that drops every question carrying EDNS.
    static QString noEdnsResolver();
    // The one line per request of the service's instances.
    QStringList serviceLog() const;

private:
    struct Daemon;
    bool startUnbound(const QString &name, const QString &address, const QString &extra);
    bool startCheckd(const QString &address);
    bool startNginx();
    bool launch(Daemon &daemon, const QString &program, const QStringList &arguments);

    const TlsLab &tls;
    QString checkd;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Daemon>> daemons;
    std::unique_ptr<ScriptedDnsServer> withoutEdns;
    QString lastError;
};

#endif
