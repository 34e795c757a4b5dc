/*
 * Reads pictures by file extension first and by content second, and triggers Qt's plug-in loading
 * early on a separate thread.
 */
#include "util/images/PictureFile.h"

#include "platform/base/Thread.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

QImage ReadPictureFile(const QString& path)
{
    QImageReader named(path, QFileInfo(path).suffix().toLower().toLatin1());
    // Left on, detection could have Qt test the bytes despite the named format.
    named.setAutoDetectImageFormat(false);
    if (QImage image = named.read(); !image.isNull())
        return image;
    return QImage(path);
}

PicturePluginWarmStart::PicturePluginWarmStart()
    : m_thread([] {
          SetThreadName("picture plugins");
          // A PNG's signature, which every plug-in is asked whether it reads.
          QByteArray signature("\x89PNG\r\n\x1a\n", 8);
          QBuffer bytes(&signature);
          bytes.open(QIODevice::ReadOnly);
          QImageReader::imageFormat(&bytes);
      })
{}

PicturePluginWarmStart::~PicturePluginWarmStart()
{
    // Destroying a joinable std::thread would terminate the program.
    m_thread.join();
}
