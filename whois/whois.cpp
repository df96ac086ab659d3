#include "whois.h"

#include "buildconfig.h"

#include <QTcpSocket>

Whois::Whois(QObject *parent)
    : QObject(parent), socket(new QTcpSocket(this))
{
}

QString Whois::query(QString, QString) { return {}; }

QString Whois::ripeWhoisServer() { return QStringLiteral(ORVENA_RIPE_WHOIS_SERVER); }
