/*
 * Registers fonts with Qt and keeps what is needed to withdraw them. The two install routes share
 * one list through `Remember`, and `UninstallFonts`, which the destructor also runs, empties it.
 */
#include "util/FontInstaller.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryFile>

namespace {

bool HasFontDatabase()
{
    // Null without an application object, and also when the program has only a `QCoreApplication`.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

} // namespace

CFontInstaller::CFontInstaller() = default;

CFontInstaller::~CFontInstaller()
{
    UninstallFonts();
}

bool CFontInstaller::InstallFont(ByteSpan font)
{
    return InstallFontFile(font) || InstallFontMemory(font);
}

bool CFontInstaller::InstallFontFile(ByteSpan font)
{
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath("g_fontXXXXXX"));
    // Qt opens the file by name, so the bytes must have left the write buffer first.
    if (!HasFontDatabase() || !file->open() || file->write(ToByteArray(font)) != std::ssize(font) || !file->flush())
        return false;
    const int id = QFontDatabase::addApplicationFont(file->fileName());
    // The list owns the temporary file, which is deleted when its entry goes.
    return Remember({id, std::move(file)});
}

bool CFontInstaller::InstallFontMemory(ByteSpan font)
{
    return HasFontDatabase() && Remember({QFontDatabase::addApplicationFontFromData(ToByteArray(font))});
}

void CFontInstaller::UninstallFonts()
{
    if (HasFontDatabase()) {
        for (const InstalledFont& font : m_fonts)
            QFontDatabase::removeApplicationFont(font.id);
    }
    // Clearing deletes the files, so it follows the removal of the ids.
    m_fonts.clear();
}

bool CFontInstaller::Remember(InstalledFont font)
{
    // Qt reports a font that it could not load as -1.
    if (font.id < 0)
        return false;
    m_fonts.push_back(std::move(font));
    return true;
}
