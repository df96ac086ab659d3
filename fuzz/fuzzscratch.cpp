#include "fuzzscratch.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <unistd.h>

namespace {

// The scratch files of this process, removed when it ends normally (at
// -max_total_time or -runs): a run leaves nothing behind in /dev/shm.
struct ScratchFiles
{
    QMap<QString, QString> byKind;
    ~ScratchFiles()
    {
        for (const QString &path : std::as_const(byKind))
            QFile::remove(path);
    }
};

} // namespace

QString FuzzScratch::fileWith(const char *kind, const QByteArray &bytes)
{
    static ScratchFiles files;
    QString &path = files.byKind[QLatin1String(kind)];
    if (path.isEmpty()) {
        const QString folder = QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath();
        path = QDir(folder).filePath(QStringLiteral("orvena-fuzz-%1-%2").arg(QLatin1String(kind)).arg(getpid()));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}
