#include "settings/MediaFormats.h"

#include "platform/base/Paths.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiString.h"
#include "util/Text.h"

namespace {

constexpr char kSection[] = "FileFormats";
constexpr char kRtspEngineName[] = "RtspHandler";
constexpr char kRtspExtensionFirstName[] = "RtspFileExtFirst";

constexpr UiString kAllMediaFilesText{"Media files (all types)", "媒体文件（所有类型）", "媒體檔案（所有類型）"};
constexpr UiString kAllAudioFilesText{"Audio files (all types)", "音频文件（所有类型）", "音訊檔案（所有類型）"};
constexpr UiString kAllFilesText{"All files", "所有文件", "所有檔案"};

// The labels are the names under which the categories are stored, so a renamed one no longer finds
// its stored extensions. The order counts for look-ups and is also the order in a dialog.
std::vector<CMediaFormatCategory> BuiltInCategories()
{
    constexpr bool kAudioOnly = true;
    constexpr bool kAnyMedia = false;
    return {
        {"Windows Media file", "wmv wmp wm asf", kAnyMedia},
        {"Windows Media Audio file", "wma", kAudioOnly},
        {"Video file", "avi", kAnyMedia},
        {"Audio file", "wav", kAudioOnly},
        {"MPEG Media file", "mpg mpeg mpe m1v m2v mpv2 mp2v dat ts tp tpr pva pss m2ts m2t mts evo", kAnyMedia},
        {"MPEG Audio file", "mpa mp2 m1a m2a", kAudioOnly},
        {"DVD file", "vob ifo", kAnyMedia},
        {"DVD Audio file", "ac3 dts", kAudioOnly},
        {"MP3 Format Sound", "mp3", kAudioOnly},
        {"MIDI file", "mid midi rmi", kAudioOnly},
        {"Indeo Video file", "ivf", kAnyMedia},
        {"AIFF Format Sound", "aif aifc aiff", kAudioOnly},
        {"AU Format Sound", "au snd", kAudioOnly},
        {"Ogg Media file", "ogm ogv", kAnyMedia},
        {"Ogg Vorbis Audio file", "ogg oga", kAudioOnly},
        {"CD Audio Track", "cda", kAudioOnly, "Windows 2000/XP or better"},
        {"FLIC file", "fli flc flic", kAnyMedia},
        {"D2V Project file", "d2v", kAnyMedia},
        {"MPEG4 file", "mp4 m4v hdmov 3gp 3gpp", kAnyMedia},
        {"MPEG4 Audio file", "m4a m4b aac", kAudioOnly},
        {"Matroska Media file", "mkv", kAnyMedia},
        {"Matroska Audio file", "mka", kAudioOnly},
        {"Smacker/Bink Media file", "smk bik", kAnyMedia, "smackw32/binkw32.dll in dll path"},
        {"ratdvd file", "ratdvd", kAnyMedia, "ratdvd media file"},
        {"RoQ Media file", "roq", kAnyMedia},
        {"Real Media file", "rm ram rpm rmm", kAnyMedia, "RealPlayer or Real Alternative", PlaybackEngine::RealMedia},
        {"Real Audio file", "ra", kAudioOnly, "RealPlayer or Real Alternative", PlaybackEngine::RealMedia},
        {"Real Script file", "rt rp smi smil", kAnyMedia, "RealPlayer or Real Alternative", PlaybackEngine::RealMedia},
        {"Dirac Video file", "drc", kAnyMedia},
        {"DirectShow Media file", "dsm dsv dsa dss", kAnyMedia},
        {"Musepack file", "mpc", kAudioOnly},
        {"FLAC Audio file", "flac", kAudioOnly},
        {"ALAC Audio file", "alac", kAudioOnly},
        {"Flash Video file", "flv", kAnyMedia},
        {"Shockwave Flash file", "swf", kAnyMedia, "ShockWave ActiveX control", PlaybackEngine::ShockWave},
        {"Quicktime file", "mov qt amr 3g2 3gp2", kAnyMedia, "QuickTime (Alternative)", PlaybackEngine::QuickTime},
        {kPlaylistFormatLabel, "asx m3u pls wvx wax wmx orvpl", kAnyMedia},
        {"Other", "divx vp6 rmvb amv pmp", kAnyMedia},
    };
}

// Takes away every leading mark, not just one: "..mkv" gives "mkv", and a text of marks alone
// gives an empty one.
QString WithoutLeading(QChar mark, QStringView text)
{
    while (text.startsWith(mark))
        text = text.mid(1);
    return text.toString();
}

QString BareExtension(const QString& extension)
{
    return WithoutLeading(u'.', extension).toLower();
}

// The separator carries the prefix along: "vob" and "ifo" with "*." and a semicolon give
// "*.vob;*.ifo". An empty list gives an empty text, not a lone prefix.
QString JoinPrefixed(const QString& prefix, const QStringList& extensions, QChar separator)
{
    return extensions.isEmpty() ? QString() : prefix + extensions.join(separator + prefix);
}

/// The engines that alone know how to stream their own formats.
std::optional<PlaybackEngine> RtspEngineOf(const QString& extension)
{
    // The comparison is exact, so the extension must come in lower case and with its dot.
    if (extension == ".ram" || extension == ".rm" || extension == ".ra")
        return PlaybackEngine::RealMedia;
    if (extension == ".qt" || extension == ".mov")
        return PlaybackEngine::QuickTime;
    return std::nullopt;
}

std::vector<FileTypeFilter> FiltersOf(const UiString& title, const std::vector<CMediaFormatCategory>& categories)
{
    // The first filter starts with a title only; its mask is known after the loop has gathered
    // those of the categories.
    std::vector<FileTypeFilter> filters{{Tr(title)}};
    QStringList masks;
    for (const CMediaFormatCategory& category : categories) {
        // A dialog shows every file for an empty mask.
        if (const QString mask = category.GetFilter(); !mask.isEmpty()) {
            filters.push_back({category.GetLabel(), mask});
            masks.append(mask);
        }
    }
    filters.front().mask = masks.join(u';');
    filters.push_back({Tr(kAllFilesText), "*"});
    return filters;
}

} // namespace

QString FileTypeFilter::NameFilter() const
{
    // `replace` changes the text it is called on, so it works on a copy. The mask "*.vob;*.ifo"
    // becomes "(*.vob *.ifo)" after the label.
    return QStringLiteral("%1 (%2)").arg(label, QString(mask).replace(u';', u' '));
}

CMediaFormatCategory::CMediaFormatCategory(QString label, const QString& extensions, bool audioOnly,
                                           QString requirementNote, PlaybackEngine engine)
    : m_label(std::move(label)), m_requirementNote(std::move(requirementNote)), m_audioOnly(audioOnly), m_engine(engine)
{
    SetExts(extensions);
    // Taken after `SetExts`, so the backup holds the cleaned extensions that `RestoreDefaultExts`
    // brings back.
    m_backupExts = m_exts;
}

bool CMediaFormatCategory::FindExt(const QString& extension) const
{
    return m_exts.contains(BareExtension(extension));
}

// Replaces the whole list, while the engine changes only if a piece names one. So "rm .RAM \1"
// gives "rm", "ram" and RealMedia.
void CMediaFormatCategory::SetExts(const QString& text)
{
    m_exts.clear();
    for (const QString& piece : SplitStringWithLimit(text, u' ')) {
        // Text after the backslash that is no number reads as 0, which is DirectShow.
        if (piece.startsWith(u'\\'))
            m_engine = PlaybackEngine(WithoutLeading(u'\\', piece).toInt());
        else if (const QString extension = BareExtension(piece); !extension.isEmpty())
            m_exts.append(extension);
    }
}

QString CMediaFormatCategory::GetExts(bool appendEngine) const
{
    return m_exts.join(u' ') + EngineSuffix(appendEngine);
}

QString CMediaFormatCategory::GetExtsWithPeriod(bool appendEngine) const
{
    return JoinPrefixed(".", m_exts, u' ') + EngineSuffix(appendEngine);
}

QString CMediaFormatCategory::GetBackupExtsWithPeriod(bool appendEngine) const
{
    // Only extensions have a backup: the engine added here is the present one.
    return JoinPrefixed(".", m_backupExts, u' ') + EngineSuffix(appendEngine);
}

QString CMediaFormatCategory::GetFilter() const
{
    return JoinPrefixed("*.", m_exts, u';');
}

QString CMediaFormatCategory::EngineSuffix(bool wanted) const
{
    // The blank in front makes the engine a piece of its own for `SetExts`. A category without
    // extensions is thus stored as a blank and `\0`, not as an empty text.
    return wanted ? " \\" + QString::number(int(m_engine)) : QString();
}

CMediaFormats::CMediaFormats() : m_categories(BuiltInCategories()) {}

bool CMediaFormats::FindExt(const QString& extension, bool audioOnly) const
{
    return std::ranges::any_of(m_categories, [&](const CMediaFormatCategory& category) {
        return (!audioOnly || category.IsAudioOnly()) && category.FindExt(extension);
    });
}

PlaybackEngine CMediaFormats::GetEngine(const QString& path) const
{
    const QString name = path.trimmed();
    const QString extension = LowerCaseExtension(name);
    // With `fileExtFirst`, an address ending in ".mov" goes to QuickTime, while one ending in
    // ".mp4" goes to the engine set for such addresses. The categories are not asked for either.
    if (name.startsWith(u"rtsp://", Qt::CaseInsensitive))
        return m_rtsp.fileExtFirst ? RtspEngineOf(extension).value_or(m_rtsp.engine) : m_rtsp.engine;

    for (const CMediaFormatCategory& category : m_categories) {
        if (category.FindExt(extension))
            return category.GetEngine();
    }
    // An extension that no category holds, or none at all, is left to DirectShow.
    return PlaybackEngine::DirectShow;
}

std::vector<FileTypeFilter> CMediaFormats::GetFilter() const
{
    return FiltersOf(kAllMediaFilesText, m_categories);
}

std::vector<FileTypeFilter> CMediaFormats::GetAudioFilter() const
{
    // A copy, because the categories that do not belong are erased from it.
    auto categories = m_categories;
    std::erase_if(categories, [](const CMediaFormatCategory& category) {
        // The engine is the one set at present: an audio category given to another engine drops
        // out of this list, as "Real Audio file" does from the start.
        return !category.IsAudioOnly() || category.GetEngine() != PlaybackEngine::DirectShow;
    });
    return FiltersOf(kAllAudioFilesText, categories);
}

void CMediaFormats::Load(const Profile& profile)
{
    *this = CMediaFormats();
    m_rtsp.engine = PlaybackEngine(profile.ReadInt(kSection, kRtspEngineName, int(m_rtsp.engine)));
    m_rtsp.fileExtFirst = profile.ReadInt(kSection, kRtspExtensionFirstName, m_rtsp.fileExtFirst) != 0;
    // The default is the category's own stored form, so a missing value sets the built-in
    // extensions and engine once more.
    for (CMediaFormatCategory& category : m_categories)
        category.SetExts(profile.ReadString(kSection, category.GetLabel(), category.GetExts(true)));
}

HRESULT CMediaFormats::Save(Profile& profile) const
{
    return profile.Batch([&] {
        // Clears the section first, so that values under labels no longer in the table do not stay
        // behind.
        profile.DeleteSection(kSection);
        profile.WriteInt(kSection, kRtspEngineName, int(m_rtsp.engine));
        profile.WriteInt(kSection, kRtspExtensionFirstName, m_rtsp.fileExtFirst);
        for (const CMediaFormatCategory& category : m_categories)
            profile.WriteString(kSection, category.GetLabel(), category.GetExts(true));
    });
}
