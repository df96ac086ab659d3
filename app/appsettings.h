#ifndef APPSETTINGS_H
#define APPSETTINGS_H

#include <QString>

#include <memory>

class QSettings;

// Where the window program keeps what it remembers between runs (the folder
// a report was last saved in). Installed, that is the platform's usual place
// (the registry under HKCU\Software\Orvena on Windows, ~/.config/Orvena on
// Linux), which an install over an earlier version leaves alone; unpacked
// from the portable zip, which holds a file named "portable" beside the
// program, an INI file beside the program, so that nothing is left on the
// computer.
namespace AppSettings {

// The marker file of the portable zip, and the INI file it makes the settings go to.
inline constexpr char portableMarker[] = "portable";
inline constexpr char portableFile[] = "orvena-assistant.ini";

// Chooses the place for a program in programDir; main() calls it once.
// Until then open() gives nothing, so that tests store nothing.
void setUp(const QString &programDir);

// True when setUp() found the portable marker.
bool isPortable();

// The settings, or null before setUp().
std::unique_ptr<QSettings> open();

} // namespace AppSettings

#endif
