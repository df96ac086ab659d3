#include "appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

enum class Place { None, Native, Portable };
Place place = Place::None;
QString portablePath;

// The native place's names: HKCU\Software\Orvena\Orvena Assistant, ~/.config/Orvena/Orvena Assistant.conf.
constexpr char organization[] = "Orvena";
constexpr char application[] = "Orvena Assistant";

} // namespace

void AppSettings::setUp(const QString &programDir)
{
    const QDir dir(programDir);
    if (QFileInfo(dir.filePath(QLatin1String(portableMarker))).isFile()) {
        place = Place::Portable;
        portablePath = dir.filePath(QLatin1String(portableFile));
    } else {
        place = Place::Native;
        portablePath.clear();
    }
}

bool AppSettings::isPortable()
{
    return place == Place::Portable;
}

std::unique_ptr<QSettings> AppSettings::open()
{
    switch (place) {
    case Place::None:
        break;
    case Place::Native:
        return std::make_unique<QSettings>(QLatin1String(organization), QLatin1String(application));
    case Place::Portable:
        return std::make_unique<QSettings>(portablePath, QSettings::IniFormat);
    }
    return nullptr;
}
