#include "fuzzscratch.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

QString FuzzScratch::fileWith(const char *kind, const QByteArray &bytes)
{
    const QString folder = QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString path = QDir(folder).filePath(QStringLiteral("orvena-fuzz-%1-%2").arg(QLatin1String(kind)).arg(getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}
