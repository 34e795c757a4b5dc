/*
 * Supplies the defaults that depend on the machine or the user, and shares the settings record
 * between threads. The UI thread changes one live record without a lock, while other threads read
 * immutable copies. `PublishSettings` swaps a fresh copy in under a mutex, and `SettingsSnapshot`
 * hands out shared ownership of it, so a reader's copy outlives later publishing.
 */
#include "settings/Settings.h"
#include "util/OutsideFilters.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr LCID kAmericanEnglishLcid = 0x0409;
constexpr LCID kSimplifiedChineseLcid = 0x0804;
constexpr LCID kTraditionalChineseLcid = 0x0404;

constexpr UiString kScaleToTvText{"Scale to 16:9 TV", "缩放到 16:9 电视", "縮放至 16:9 電視"};
constexpr UiString kWidescreenText{"Zoom To Widescreen", "放大到宽屏", "放大至寬螢幕"};
constexpr UiString kUltraWidescreenText{"Zoom To Ultra-Widescreen", "放大到超宽屏", "放大至超寬螢幕"};

std::mutex g_publishedMutex;
std::shared_ptr<const AppSettings> g_published;

bool IsUiThread()
{
    // On Linux the id of a process's first thread equals the process id.
    return gettid() == getpid();
}

} // namespace

SpeakerMap DefaultSpeakerMap()
{
    SpeakerMap map{};
    for (int row = 0; row < kMappedSpeakers; ++row) {
        for (int speaker = 0; speaker <= row; ++speaker)
            map[row][speaker] = 1u << speaker;
    }
    // Mono feeds both front speakers; four channels have no centre, and neither four nor five have a subwoofer.
    map[0] = {1, 1};
    // Speaker 4 takes bit 4, the third channel, and speaker 5 takes bit 8, the fourth; speakers 2
    // and 3 stay silent.
    map[3] = {1, 2, 0, 0, 4, 8};
    map[4] = {1, 2, 4, 0, 8, 16};
    return map;
}

QStringList DefaultPnSPresets()
{
    return {
        Tr(kScaleToTvText) + ",0.500,0.500,1.000,1.333",
        Tr(kWidescreenText) + ",0.500,0.500,1.333,1.333",
        Tr(kUltraWidescreenText) + ",0.500,0.500,1.763,1.763",
    };
}

bool IsExternalSubtitleFilterRegistered()
{
    return FindClass(kAutoLoadingSubtitleFilterClsid).has_value();
}

LCID UserDefaultLcid()
{
    const QLocale locale;
    // Chinese is settled by script first, as the language code used below is the same for both
    // scripts.
    if (locale.language() == QLocale::Chinese)
        return locale.script() == QLocale::TraditionalHanScript ? kTraditionalChineseLcid : kSimplifiedChineseLcid;
    const LCID lcid = LcidOfIso6392(QLocale::languageToCode(locale.language(), QLocale::ISO639Part2B));
    return lcid ? lcid : kAmericanEnglishLcid;
}

AppSettings::AppSettings()
    : SnapShotPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)), LastOpenDir(QDir::homePath())
{}

AppSettings& CurrentSettings()
{
    assert(IsUiThread());
    static AppSettings settings;
    return settings;
}

void PublishSettings()
{
    // The copy is made before locking, to keep the lock short. After the swap `copy` holds the
    // previous record, which is let go only once the lock is released.
    auto copy = std::make_shared<const AppSettings>(CurrentSettings());
    const std::lock_guard lock(g_publishedMutex);
    g_published.swap(copy);
}

std::shared_ptr<const AppSettings> SettingsSnapshot()
{
    // This must come before the lock below: `PublishSettings` takes the same mutex, which is not
    // recursive.
    if (IsUiThread())
        PublishSettings();
    const std::lock_guard lock(g_publishedMutex);
    return g_published ? g_published : std::make_shared<const AppSettings>();
}
