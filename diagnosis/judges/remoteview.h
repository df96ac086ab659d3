#ifndef REMOTEVIEW_H
#define REMOTEVIEW_H

#include "localresolution.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The site as the hosting's check service (orvena-checkd) sees it from the
// data centre, beside what this computer sees: a site that is down for
// everyone, or closed to this customer only. The asking is the phase's;
// what the two views mean is decided here, from them alone.
namespace RemoteView {

// One page as a chain of requests left it (either side).
struct Page
{
    int status = 0;        // the last answer's status; 0 when none came
    QString finalUrl;
    QString error;         // why no answer came
    QString sha256;        // the first https answer's leaf certificate
    QString issuer;

    bool ok() const { return status >= 200 && status < 300; }
};

// One address of the site as the service checked it.
struct Address
{
    QString address;
    QString refused;       // the service would not connect (not public)
    Page http;
    Page https;
    QString host;          // the name whose address it is: the domain, or www of it
};

// The service's answer.
struct Service
{
    bool answered = false;
    QString error;         // why it did not answer
    QString client;        // this computer's address as the service saw it
    QList<Address> addresses;
    QJsonObject raw;       // the whole answer, for the JSON report

    // Reads the service's JSON; answered stays false when it is not one.
    static Service fromJson(const QJsonObject &json);
};

struct Judgement
{
    QStringList logLines;
    QList<LocalResolution::Note> notes;
};

// The service's side in one line for the log: each address's http and
// https status, or why not.
QString summary(const QList<Address> &addresses);

// The service's addresses of host (the name this computer opened); all of
// them when it names none such (an answer without hosts).
QList<Address> addressesOf(const Service &service, const QString &host);

// What the two sides mean: a site that opens from the data centre and not
// from here, another page here than there, a certificate here that the
// site does not have; and, whenever the service answered, the customer's
// address as it saw it. local* are this computer's http:// and https://
// chains of host, compared with the service's chains of the same name.
Judgement judge(const QString &host, const Page &localHttp, const Page &localHttps, const Service &service);

// The name to ask the service about for host: without a leading "www."
// (the service answers for the name and its www both).
QString serviceDomain(const QString &host);

} // namespace RemoteView

#endif
