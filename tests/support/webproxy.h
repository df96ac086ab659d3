#ifndef WEBPROXY_H
#define WEBPROXY_H

#include <QProcess>
#include <QString>
#include <QStringList>

// The lab's forward proxy (tests/lab/proxy/webproxy.py), what a customer's
// computer may name in its proxy settings: on 127.0.87.1 port 3128 it
// reaches refused.test at good.test's server (127.0.80.1), where the
// computer cannot, and answers 403 for good.test. Nothing listens on
// 127.0.87.2 (downAddress): a proxy that is down. A run meets the proxy
// only when its test names it (http_proxy, https_proxy; Windows: the
// Internet Options' connection settings).
class WebProxy
{
public:
    static constexpr quint16 port = 3128;
    static QString address() { return QStringLiteral("127.0.87.1"); }
    static QString downAddress() { return QStringLiteral("127.0.87.2"); }

    ~WebProxy();

    // Starts it and waits until it listens; false with errorText().
    bool start(const QString &logFile);
    void stop();
    QString errorText() const { return lastError; }
    // The request lines it was sent ("GET http://… HTTP/1.1", "CONNECT …"), in order.
    QStringList requests() const;

private:
    QProcess process;
    QString log;
    QString lastError;
};

#endif
