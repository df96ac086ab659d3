#include "synchttp.h"

SyncHTTP::SyncHTTP(QObject *parent) : QObject(parent) {}
void SyncHTTP::setHost(const QString &, quint16) {}
void SyncHTTP::blockingGet(const QString &) {}
