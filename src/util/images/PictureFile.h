#pragma once

#include <QImage>
#include <QString>

#include <thread>

/// Reads a picture file as its name's extension says it is, with the toolkit's own reader for that kind alone, and
/// only where that fails by looking at its bytes. Finding a picture's kind by its bytes loads every picture plug-in
/// of the toolkit, and their libraries, which a start of the program does not need: its pictures are named rightly.
QImage ReadPictureFile(const QString& path);

/// The toolkit's first look at a picture's bytes, which its own widgets take as they are made (a tool bar's arrow),
/// loads every picture plug-in and their libraries. This takes that look beside its maker, so that the UI thread
/// finds them loaded; it ends before its destruction does.
class PicturePluginWarmStart {
public:
    PicturePluginWarmStart();
    PicturePluginWarmStart(const PicturePluginWarmStart&) = delete;
    ~PicturePluginWarmStart();

private:
    std::thread m_thread;
};
