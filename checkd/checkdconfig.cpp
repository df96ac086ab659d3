#include "checkdconfig.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QStringList listOf(const QSettings &settings, const QString &key)
{
    // QSettings gives "a, b" as a list and "a" as a string.
    const QVariant value = settings.value(key);
    QStringList list = value.toStringList();
    if (list.size() == 1)
        list = list.first().split(QLatin1Char(','), Qt::SkipEmptyParts);
    return list;
}

bool rangesOf(const QSettings &settings, const QString &key, QList<AddressPolicy::Range> *ranges, QString *error)
{
    QString bad;
    *ranges = AddressPolicy::parseRanges(listOf(settings, key), &bad);
    if (!bad.isEmpty()) {
        *error = QStringLiteral("%1: not an address range: %2").arg(key, bad);
        return false;
    }
    return true;
}

bool positive(const QSettings &settings, const QString &key, int *value, QString *error)
{
    if (!settings.contains(key))
        return true;
    bool ok = false;
    const int read = settings.value(key).toString().toInt(&ok);
    if (!ok || read <= 0) {
        *error = QStringLiteral("%1: not a positive number").arg(key);
        return false;
    }
    *value = read;
    return true;
}

} // namespace

bool CheckdConfig::load(const QString &path, CheckdConfig *config, QString *error)
{
    if (!QFileInfo(path).isReadable()) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("%1 is not a valid configuration file").arg(path);
        return false;
    }
    settings.beginGroup(QStringLiteral("checkd"));
    CheckdConfig read;
    if (settings.contains(QStringLiteral("listen"))) {
        read.listen = QHostAddress(settings.value(QStringLiteral("listen")).toString());
        if (read.listen.isNull()) {
            *error = QStringLiteral("listen: not an address");
            return false;
        }
    }
    int port = read.port;
    if (!positive(settings, QStringLiteral("port"), &port, error))
        return false;
    if (port > 65535) {
        *error = QStringLiteral("port: out of range");
        return false;
    }
    read.port = quint16(port);
    read.resolver = settings.value(QStringLiteral("resolver"), read.resolver).toString().trimmed();
    if (QHostAddress(read.resolver).isNull()) {
        *error = QStringLiteral("resolver: not an address");
        return false;
    }
    if (!rangesOf(settings, QStringLiteral("trusted_proxies"), &read.trustedProxies, error)
        || !rangesOf(settings, QStringLiteral("management_ranges"), &read.deniedRanges, error)
        || !rangesOf(settings, QStringLiteral("allow_ranges"), &read.allowedRanges, error)
        || !positive(settings, QStringLiteral("max_checks"), &read.maxChecks, error)
        || !positive(settings, QStringLiteral("checks_per_minute"), &read.checksPerMinute, error))
        return false;
    *config = read;
    return true;
}
