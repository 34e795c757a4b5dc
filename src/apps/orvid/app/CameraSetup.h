#pragma once

// Sets up the kernel side of the virtual camera: the v4l2loopback module, loaded at every boot with our device's
// label, and the files in /etc that say so.

#include <QByteArray>
#include <QString>

/// Where the set-up looks and what it starts. Every program is named by its absolute path.
struct CameraSystem {
    QString configFolder = QStringLiteral("/etc");
    QString moduleFolder = QStringLiteral("/sys/module/v4l2loopback");
    QString modprobe;
    QString modinfo;
    bool root = false;

    /// The machine's own: the first of the fixed places that holds each program, and whether we run as root.
    static CameraSystem Current();
};

/// The file that gives the module its options, and the file that loads it at boot.
QString CameraOptionsPath(const CameraSystem& system);
QString CameraLoadPath(const CameraSystem& system);
/// What the two files hold for the device named so.
QByteArray CameraOptionsText(const QString& deviceName);
QByteArray CameraLoadText();

/// True when either file differs from what the set-up would write for the device name (a missing file differs).
bool IsCameraSetupOutdated(const CameraSystem& system, const QString& deviceName);

/// Writes the files where they are outdated and loads the module; a loaded module with other options is unloaded
/// first. Empty on success, else the cause and what to do, to follow "The virtual camera could not be set up: ".
QString SetupCameraModule(const CameraSystem& system, const QString& deviceName);
/// Unloads the module and deletes the files. Empty on success (also when nothing was set up), else the cause.
QString RemoveCameraModule(const CameraSystem& system);
