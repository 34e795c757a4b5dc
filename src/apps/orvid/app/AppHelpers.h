#pragma once

// Small services of the application that many parts of the player call: monitors and display modes, programs and
// browsers, temporary and work files, file icons and type names, resources and hexadecimal text.

#include "content/WorkFolders.h"
#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
#include "settings/Settings.h"

#include <QIcon>
#include <QPointer>

#include <vector>

class QComboBox;
class QFont;
#include <QScreen>

/// One display monitor.
class CMonitor {
public:
    CMonitor() = default;
    explicit CMonitor(QScreen* screen) : m_screen(screen) {}

    /// Whether the monitor is still connected.
    bool IsMonitor() const;
    /// Such as "HDMI-1"; empty for none.
    QString GetName() const;
    QScreen* Screen() const { return m_screen; }

private:
    QPointer<QScreen> m_screen;
};

/// The monitors in the order in which the system lists them.
class CMonitors {
public:
    CMonitors();

    int GetCount() const { return int(m_monitors.size()); }
    /// Throws `std::out_of_range` outside 0 to count - 1.
    CMonitor GetMonitor(int index) const { return m_monitors.at(size_t(index)); }

private:
    std::vector<CMonitor> m_monitors;
};

/// The primary screen's mode; untouched when there is no screen.
void GetCurDispMode(DisplayMode& mode);
/// The primary monitor's display modes, numbered from 0; false past the last.
bool GetDispMode(int number, DisplayMode& mode);

/// Starts a program with its arguments, none of which goes through a shell; with `wait`, until it ends. Failures are
/// not reported.
void ExecuteAndWait(const QString& program, const QStringList& arguments, bool wait);

/// Writes data into a new file of that name in the user's private temporary folder, replacing one left there. The path,
/// or empty when it could not be written.
QString WriteTempFile(const QString& name, ByteSpan data);

/// The default value of a key of the key store; the reason when it cannot be read.
Result<QString> GetRegistryDefaultValue(const QString& key);

/// Widens a combo box's list to its widest item, never narrowing it.
void CorrectComboListWidth(QComboBox& box, const QFont& font);

/// The bytes of a resource such as ":/skin/x.png"; empty when it is missing or has none.
std::optional<Bytes> LoadBinaryResource(const QString& path);

/// The icon of a file's type or an address's scheme, 16 or 32 pixels. A disc's files have the program's disc icons, and
/// any name without an icon of its own a plain file icon. No icon for an empty name.
QIcon LoadFileIcon(const QString& name, bool small);
/// Such as "MPEG-4 video"; empty when the type is unknown.
std::optional<QString> LoadFileTypeName(const QString& name);

/// The folder of the stored playlists, in the user's data folder.
QString GetPlaylistFolder();

/// Opens a file, folder or address in the user's chosen program. The target is passed as one address, never as an
/// option, and no shell reads it.
void OpenInBrowser(const QString& target);
