#ifndef WHOISRESPONDER_H
#define WHOISRESPONDER_H

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the lab's WHOIS responder (tests/lab/whois/whoisresponder.py) for a
// test: start() returns once connections can be made, the destructor stops it.
// Only for use inside the lab: it binds a loopback address.
class WhoisResponder
{
public:
    // How the responder treats a connection (see the script's help).
    // Registry: the .ru registry's WHOIS (paid-till, free-date) instead of RIPE's.
    enum class Mode { Normal, Hang, Refuse, Stall, Close, Nul, High, Slow, NulBeforeNetname, Denied, Registry };

    // The address that the lab's hosts file gives the RIPE WHOIS server.
    static constexpr const char *ripeAddress = "127.0.43.1";
    // The one it gives the .ru registry's WHOIS server (whois.tcinet.ru).
    static constexpr const char *registryAddress = "127.0.43.2";

    WhoisResponder() = default;
    ~WhoisResponder();
    WhoisResponder(const WhoisResponder &) = delete;
    WhoisResponder &operator=(const WhoisResponder &) = delete;

    // Append one line per connection ("mode query") to file; before start().
    void setLogFile(const QString &file) { logFile = file; }
    // Register cidr under netname ahead of the built-in table; before start().
    void addRange(const QString &cidr, const QString &netname);

    // Starts listening on address:port; false (see errorText()) if the
    // script did not report ready within a few seconds.
    bool start(Mode mode = Mode::Normal, const QString &address = QLatin1String(ripeAddress),
               quint16 port = 43);
    void stop();

    QString errorText() const { return lastError; }
    // Lines the responder has written to its log file so far.
    QStringList loggedQueries() const;

    static QString scriptPath();
    static QString modeName(Mode mode);

private:
    QProcess process;
    QString logFile;
    QStringList extraArguments;
    QString lastError;
};

#endif
