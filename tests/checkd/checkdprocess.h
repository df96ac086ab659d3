#ifndef CHECKDPROCESS_H
#define CHECKDPROCESS_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The check service under test: orvena-checkd of this build, started with a
// configuration written for the test, inside the lab only.
class CheckdProcess
{
public:
    CheckdProcess(const QString &listen, quint16 port, const QString &settings);
    ~CheckdProcess();

    // Starts it and waits until it says it listens; false with errorText().
    bool start();
    void stop();
    QString errorText() const { return lastError; }
    // Its log so far, one line per request.
    QStringList logLines();

    QString address() const { return listen; }
    quint16 port() const { return listenPort; }

private:
    QString listen;
    quint16 listenPort;
    QString settings;
    QTemporaryDir dir;
    QProcess process;
    QByteArray log;
    QString lastError;
};

// One HTTP exchange with the service from a chosen source address, made by
// hand so that the test controls every byte (method, headers, body).
struct CheckdReply
{
    int status = 0;
    QJsonObject json;
    QByteArray raw;
};
CheckdReply exchange(const QString &source, const QString &address, quint16 port, const QByteArray &method,
                     const QByteArray &path, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers = {});
// POST /v1/check with {"domain": domain}.
CheckdReply checkDomain(const QString &source, const CheckdProcess &service, const QString &domain,
                        const QList<QPair<QByteArray, QByteArray>> &headers = {});

#endif
