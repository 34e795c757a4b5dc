#pragma once

#include "platform/base/Result.h"

#include <QStringList>

#include <span>
#include <vector>

class Profile;

enum class PlaybackEngine : int32_t {
    DirectShow = 0,
    RealMedia = 1,
    QuickTime = 2,
    ShockWave = 3,
};

inline constexpr char kPlaylistFormatLabel[] = "Playlist file";

/// One choice in a file dialog's list of types.
struct FileTypeFilter {
    QString label;
    QString mask; ///< Such as "*.vob;*.ifo".

    /// The form that `QFileDialog` takes.
    QString NameFilter() const;
};

/// A kind of media file: its extensions and the engine that plays it.
class CMediaFormatCategory {
public:
    CMediaFormatCategory(QString label, const QString& extensions, bool audioOnly, QString requirementNote = {},
                         PlaybackEngine engine = PlaybackEngine::DirectShow);

    /// Never translated: the category is stored under it.
    const QString& GetLabel() const { return m_label; }
    bool IsAudioOnly() const { return m_audioOnly; }
    PlaybackEngine GetEngine() const { return m_engine; }
    void SetEngine(PlaybackEngine engine) { m_engine = engine; }

    /// Takes the extension in any case, with or without its dot.
    bool FindExt(const QString& extension) const;
    /// Takes extensions between blanks. A piece such as `\2` sets the engine, which otherwise stays.
    void SetExts(const QString& text);
    void RestoreDefaultExts() { m_exts = m_backupExts; }

    /// The extensions between blanks. With the engine, this is the stored form: `rm ram \1`.
    QString GetExts(bool appendEngine = false) const;
    QString GetExtsWithPeriod(bool appendEngine = false) const;
    QString GetBackupExtsWithPeriod(bool appendEngine = false) const;
    /// The mask, such as "*.vob;*.ifo".
    QString GetFilter() const;

private:
    QString EngineSuffix(bool wanted) const;

    QString m_label;
    QString m_requirementNote; ///< What the category needs outside the program; mostly empty. Only copied.
    QStringList m_exts;        ///< In lower case, without dots, none empty.
    QStringList m_backupExts;
    bool m_audioOnly;
    PlaybackEngine m_engine;
};

/// How "rtsp://" addresses are played.
struct RtspHandler {
    PlaybackEngine engine = PlaybackEngine::RealMedia;
    /// An extension of RealMedia or QuickTime chooses that engine instead.
    bool fileExtFirst = true;
};

/// The kinds of media file that the program knows. The first category that holds an extension wins every look-up.
class CMediaFormats {
public:
    /// The built-in table.
    CMediaFormats();

    std::span<CMediaFormatCategory> Categories() { return m_categories; }
    std::span<const CMediaFormatCategory> Categories() const { return m_categories; }

    RtspHandler GetRtspHandler() const { return m_rtsp; }
    void SetRtspHandler(RtspHandler handler) { m_rtsp = handler; }

    bool FindExt(const QString& extension, bool audioOnly = false) const;
    /// The engine for a file or URL.
    PlaybackEngine GetEngine(const QString& path) const;
    bool IsUsingEngine(const QString& path, PlaybackEngine engine) const { return GetEngine(path) == engine; }

    /// All media files, then each category, then all files.
    std::vector<FileTypeFilter> GetFilter() const;
    /// The same for the audio that the program's own graph plays.
    std::vector<FileTypeFilter> GetAudioFilter() const;

    /// Starts again from the built-in table and applies what is stored.
    void Load(const Profile& profile);
    HRESULT Save(Profile& profile) const;

private:
    std::vector<CMediaFormatCategory> m_categories;
    RtspHandler m_rtsp;
};
