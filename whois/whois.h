#ifndef WHOIS_H
#define WHOIS_H

#include <QMap>
#include <QObject>
#include <QString>

class QTcpSocket;

// One blocking WHOIS query (RFC 3912). (Placeholder; the client fills it in.)
class Whois : public QObject
{
    Q_OBJECT

public:
    explicit Whois(QObject *parent = nullptr);

    // The server's whole answer, or an empty string after a failure.
    QString query(QString text, QString server);

    // Host name of the RIPE NCC WHOIS server (build-time setting).
    static QString ripeWhoisServer();

signals:
    void log(QString str);
    void error(QString str);

private:
    QMap<QString, QString> servers;
    QTcpSocket *socket = nullptr;
};

#endif
