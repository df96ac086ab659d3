#ifndef DELAYDRIVER_H
#define DELAYDRIVER_H

#include <QProcess>
#include <QString>
#include <QStringList>

// The latency lab's delaying proxy (delayproxy.py) in front of every server
// the program asks: the DNS servers, the WHOIS responder and the web
// servers, each on its front address with the real one on its shadow
// (shadowAddress()), every exchange written to the log.
class DelayProxy
{
public:
    explicit DelayProxy(QString logPath) : log(std::move(logPath)) {}
    ~DelayProxy() { stop(); }
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // web: "ADDRESS:PORT" of every web server (webAddresses()). False when
    // the proxy did not say it was ready in time.
    bool start(int delayMs, const QStringList &web);
    void stop();

    // The addresses and ports the two nginx serve (their configurations'
    // listen lines, ports 80 and 443): only those get a proxy, so an
    // address where nothing listens still refuses at once.
    static QStringList webAddresses();

protected:
    const QString log;

private:
    QProcess process;
};

#endif
