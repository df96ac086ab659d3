#ifndef CHECKDCONFIG_H
#define CHECKDCONFIG_H

#include "addresspolicy.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// The service's configuration file (docs/checkd/orvena-checkd.conf), an
// INI file read once at start; a setting left out keeps the value below.
struct CheckdConfig
{
    // Where it listens: loopback, behind nginx.
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8091;
    // The data centre's resolver, asked with recursion desired.
    QString resolver = QStringLiteral("127.0.0.1");
    // Peers whose X-Forwarded-For names the client (nginx); anyone else's
    // header is ignored.
    QList<AddressPolicy::Range> trustedProxies;
    // The hosting's management ranges: never connected to.
    QList<AddressPolicy::Range> deniedRanges;
    // Special ranges let through (the lab's only).
    QList<AddressPolicy::Range> allowedRanges;
    // Checks under way at once; one more is answered 503.
    int maxChecks = 32;
    // Checks one client address may ask for in a minute; one more is 429.
    int checksPerMinute = 10;

    // Reads path; false with *error naming what is wrong.
    static bool load(const QString &path, CheckdConfig *config, QString *error);
};

#endif
