#include "trustanchor.h"

#include "buildconfig.h"
#include "dnscodes.h"
#include "records.h"

#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex anchorMutex;

QStringList &anchorTable()
{
    static QStringList table =
        QString::fromLatin1(ORVENA_ROOT_TRUST_ANCHOR).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return table;
}

} // namespace

namespace TrustAnchor {

QStringList rootDs()
{
    QMutexLocker lock(&anchorMutex);
    return anchorTable();
}

void setRootDs(const QStringList &dsRdata)
{
    QMutexLocker lock(&anchorMutex);
    anchorTable() = dsRdata;
}

bool parse(const QString &text, record::DS *into)
{
    const QStringList fields = text.simplified().split(QLatin1Char(' '));
    if (fields.size() < 4)
        return false;
    bool tagOk = false, algorithmOk = false, typeOk = false;
    const uint tag = fields.at(0).toUInt(&tagOk);
    const uint algorithm = fields.at(1).toUInt(&algorithmOk);
    const uint digestType = fields.at(2).toUInt(&typeOk);
    const QString hex = fields.mid(3).join(QString());
    static const QRegularExpression hexDigits(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    if (!tagOk || !algorithmOk || !typeOk || tag > 0xffff || algorithm > 0xff || digestType > 0xff
        || !hexDigits.match(hex).hasMatch())
        return false;
    into->name = QString();
    into->type = DnsCode::typeDs;
    into->dnsClass = DnsCode::classIn;
    into->keyTag = quint16(tag);
    into->algorithm = quint8(algorithm);
    into->digestType = quint8(digestType);
    into->digest = QByteArray::fromHex(hex.toLatin1());
    return true;
}

} // namespace TrustAnchor
