#pragma once

#include "platform/base/Bytes.h"

#include <memory>

class QTemporaryFile;

/// Lends the fonts attached to a media file to this process, until it is emptied or destroyed. Works on any thread; in
/// a program that cannot draw text it installs nothing.
class CFontInstaller {
public:
    CFontInstaller();
    virtual ~CFontInstaller();

    /// From a temporary file, else from memory. False when the bytes are not a font.
    bool InstallFont(ByteSpan font);
    bool InstallFontFile(ByteSpan font);
    bool InstallFontMemory(ByteSpan font);
    void UninstallFonts();

private:
    struct InstalledFont {
        int id;
        std::unique_ptr<QTemporaryFile> file;
    };

    bool Remember(InstalledFont font);

    std::vector<InstalledFont> m_fonts;
};
