#pragma once

// File cameras for tests: Y4M streams that ffmpeg makes, plugged into a folder of their own.

#include "support/Fixtures.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <string>

/// Two seconds of moving pictures at 640 x 480 and 30 a second, each frame unlike the others.
inline QString Stream422()
{
    return FfmpegFixture("camera-422.y4m", "-f lavfi -i testsrc2=s=640x480:r=30:d=2 -pix_fmt yuv422p");
}

inline QString Stream420()
{
    return FfmpegFixture("camera-420.y4m", "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -pix_fmt yuv420p");
}

inline QString Stream444()
{
    return FfmpegFixture("camera-444.y4m", "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -pix_fmt yuv444p -strict -1");
}

/// A folder of file cameras that stands in for /dev while it lives.
class CameraFolder {
public:
    CameraFolder() : m_path(ScratchPath(QString("cameras-%1").arg(++s_count)))
    {
        QDir().mkpath(m_path);
        qputenv("MELODRA_VIDEO_DEVICES", m_path.toUtf8());
    }
    ~CameraFolder() { qunsetenv("MELODRA_VIDEO_DEVICES"); }

    /// Plugs in `stream` as videoN, named `name` when it is not empty.
    std::string Plug(int n, const QString& stream, const QString& name = {})
    {
        const QString node = QString("%1/video%2").arg(m_path).arg(n);
        QFile::remove(node);
        std::filesystem::create_symlink(stream.toStdString(), node.toStdString());
        if (!name.isEmpty()) {
            QFile file(node + ".name");
            file.open(QIODevice::WriteOnly);
            file.write(name.toUtf8() + "\n");
        }
        return node.toStdString();
    }

    void Unplug(int n) { QFile::remove(QString("%1/video%2").arg(m_path).arg(n)); }
    QString Path() const { return m_path; }

private:
    static inline int s_count = 0;
    const QString m_path;
};
