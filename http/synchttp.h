#ifndef SYNCHTTP_H
#define SYNCHTTP_H

#include <QObject>
#include <QString>

// Blocking HTTP GET for the diagnosis worker. (Placeholder.)
class SyncHTTP : public QObject
{
    Q_OBJECT

public:
    explicit SyncHTTP(QObject *parent = nullptr);
    void setHost(const QString &host, quint16 port = 80);
    void blockingGet(const QString &path);
};

#endif
