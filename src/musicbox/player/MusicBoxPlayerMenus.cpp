// The mini player's repeat and channel menus, with the song's audio streams in the latter, and what their choices do.

#include "musicbox/player/MusicBoxPlayer.h"

#include "content/ProductContext.h"
#include "musicbox/GraphUtilities.h"
#include "musicbox/player/SongValues.h"
#include "platform/graph/MediaGuids.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaSpectrumMeter.h"

#include <QMenu>

#include <algorithm>
#include <iterator>

namespace {

using Player = CChildViewMusicBoxViewRightPlayer;

/// A choice of the repeat or channel menu.
template <typename Mode>
struct ModeItem {
    // Only a reference is held, so the text must live as long as the table.
    const UiString& text;
    // Stored as the menu action's data, where 0 is taken to mean that nothing was chosen.
    int command;
    Mode mode;
};
// The menu, the test in ApplyMenuCommand and the lookup in ApplyModeChoice all read this table, so
// a new mode needs its row here to work in all three.
const ModeItem<MusicRepeatMode> kRepeatItems[] = {
    {kRepeatOnceText, Player::kRepeatOnceCommand, MusicRepeatMode::Once},
    {kRepeatSongText, Player::kRepeatSongCommand, MusicRepeatMode::Song},
    {kRepeatRandomText, Player::kRepeatRandomCommand, MusicRepeatMode::Random},
    {kRepeatListText, Player::kRepeatListCommand, MusicRepeatMode::List},
};

const ModeItem<ChannelMode> kChannelItems[] = {
    {ChannelModeName(ChannelMode::Stereo), Player::kChannelStereoCommand, ChannelMode::Stereo},
    {ChannelModeName(ChannelMode::Left), Player::kChannelLeftCommand, ChannelMode::Left},
    {ChannelModeName(ChannelMode::Right), Player::kChannelRightCommand, ChannelMode::Right},
    {ChannelModeName(ChannelMode::RemoveVocal), Player::kChannelRemoveVocalCommand, ChannelMode::RemoveVocal},
};

/// Adds the choices, the current one checked.
template <typename Mode, size_t N>
void AddModeItems(QMenu& menu, const ModeItem<Mode> (&items)[N], Mode current)
{
    for (const ModeItem<Mode>& item : items) {
        QAction* action = menu.addAction(Tr(item.text));
        action->setData(item.command);
        action->setCheckable(true);
        action->setChecked(item.mode == current);
    }
}

constexpr UiString kAudioStreamText{"Audio", "音频", "音訊"};
constexpr UiString kVideoStreamText{"Video", "视频", "視訊"};
constexpr UiString kDefaultStreamText{"Default", "默认", "預設"};

/// The stream's name as the channel menu shows it.
QString AudioStreamMenuText(QString name)
{
    // In Chinese, "A: Undetermined default" becomes "音频: Undetermined default", then "音频:
    // Undetermined 默认" and at last "音频: 默认". The replacements respect case, hence the pairs for
    // both spellings.
    const QString audio = Tr(kAudioStreamText);
    // Qt takes a single ampersand in a menu text as the mark of a shortcut key, so it is doubled
    // to be shown.
    name.replace('&', QStringLiteral("&&"));
    name.replace(QStringLiteral("Audio"), audio).replace(QStringLiteral("audio"), audio);
    name.replace(QStringLiteral("A: "), audio + QStringLiteral(": "));
    name.replace(QStringLiteral("V: "), Tr(kVideoStreamText) + QStringLiteral(": "));
    const QString fallback = Tr(kDefaultStreamText);
    name.replace(QStringLiteral("default"), fallback).replace(QStringLiteral("Default"), fallback);
    name.remove(QStringLiteral("Undetermined "));
    return name;
}

/// Runs the menu below and to the right of the button, and gives the chosen command, or 0.
int RunMenuAt(QMenu& menu, QWidget* button)
{
    const QPoint corner = button ? button->mapToGlobal(QPoint(button->width(), button->height())) : QCursor::pos();
    // Blocks in an event loop of its own until the menu closes, and gives null when it is
    // dismissed without a choice.
    const QAction* chosen = menu.exec(corner);
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace

/// Appends the engine's audio streams to the menu, each with its command, the enabled one checked.
void MusicPlayerAppendAudioStreamMenu(CMusicPlayerEngine* engine, QMenu& menu)
{
    if (!engine || !engine->Graph())
        return;
    const auto select = ComQuery<IAMStreamSelect>(FindStreamSelectFilter(engine->Graph()));
    // Leaves before the separator is added, so a graph without selectable streams does not end the
    // menu with an empty section.
    if (!select || select->Count() == 0)
        return;
    menu.addSeparator();
    // The number counts all of the filter's streams, not just the audio ones. With video at 0 and
    // audio at 1 and 2, the commands are the first one plus 1 and plus 2, and ApplyMenuCommand
    // subtracts the same base to get the filter's index back. Numbering the audio entries alone
    // would select the wrong stream.
    for (int i = 0; Player::kFirstAudioStreamCommand + i <= Player::kLastAudioStreamCommand; ++i) {
        const std::optional<StreamInfo> info = select->Info(i);
        if (!info)
            break;
        if (info->type.majortype != MEDIATYPE_Audio)
            continue;
        QAction* action = menu.addAction(AudioStreamMenuText(info->name));
        action->setData(Player::kFirstAudioStreamCommand + i);
        action->setCheckable(true);
        // Either flag marks a stream as being in use, so one of them is enough for the check mark.
        action->setChecked((info->flags & (AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE)) != 0);
    }
}

void CChildViewMusicBoxViewRightPlayer::ApplyMenuCommand(int command)
{
    // Repeat and channel choices go on to RunCommand, and stream choices are carried out here. A
    // command in neither group is ignored.
    const auto chooses = [command](const auto& item) { return item.command == command; };
    if (std::any_of(std::begin(kRepeatItems), std::end(kRepeatItems), chooses) ||
        std::any_of(std::begin(kChannelItems), std::end(kChannelItems), chooses)) {
        RunCommand(CommandId(command));
        return;
    }
    // The range begins one below the first stream command, which gives stream -1. That value is
    // passed to the engine, but is saved neither with the song nor in the settings.
    if (command >= kFirstAudioStreamCommand - 1 && command <= kLastAudioStreamCommand) {
        const int stream = command - kFirstAudioStreamCommand;
        const CAutoLock hold(lock);
        MusicPlayerSelectAudioStream(m_engine.get(), stream);
        // The choice is kept in two places: with the song, for the next time it is opened, and
        // below as the general setting used for songs with no choice of their own.
        if (m_engine && m_engineSong && stream >= 0)
            SaveSongAudioChoice(*m_engineSong, {.track = stream});
        // The settings are written only when the value really changes.
        if (stream >= 0 && stream != Product().Karaoke.musicAudioLanguage) {
            Product().Karaoke.musicAudioLanguage = stream;
            Product().Settings.WriteInt(kSettingsSection, ProductSettings::kAudioLanguage, stream);
        }
    }
}

void CChildViewMusicBoxViewRightPlayer::ApplyModeChoice(CommandId command)
{
    // The repeat table is searched first, then the channel table, and an unknown command changes
    // nothing.
    for (const auto& item : kRepeatItems) {
        if (item.command != command)
            continue;
        const CAutoLock hold(lock);
        m_repeatMode = item.mode;
        Product().Settings.WriteInt(kSettingsSection, MusicBoxSettings::kLoop, int(item.mode));
        return;
    }
    for (const auto& item : kChannelItems) {
        if (item.command != command)
            continue;
        m_channelMode = item.mode;
        const CAutoLock hold(lock);
        // The same call tells the engine where to write the meter's samples, so the ring goes
        // along with every mode change. An empty one, as in CloseSong, would cut the meter off.
        MusicPlayerSetChannelMode(m_engine.get(), m_channelMode, SpectrumRing{m_meter->Ring(), size_t(kMeterBands)});
        // The repeat mode is a general setting, while the channel mode is stored with the song,
        // from where OpenSong reads it back.
        if (m_engine && m_engineSong)
            SaveSongAudioChoice(*m_engineSong, {.channel = int(m_channelMode)});
        return;
    }
}

void CChildViewMusicBoxViewRightPlayer::ShowRepeatMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MusicPlayerRepeatMenu"));
    AddModeItems(menu, kRepeatItems, m_repeatMode);
    // A dismissed menu gives 0, which ends here without a command.
    if (const int command = RunMenuAt(menu, m_repeatButton))
        ApplyMenuCommand(command);
}

void CChildViewMusicBoxViewRightPlayer::ShowChannelMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MusicPlayerChannelMenu"));
    AddModeItems(menu, kChannelItems, m_channelMode);
    {
        // Held only while the streams are read from the engine. The menu then stays open as long
        // as the user likes, and keeping the lock for that time would stall any other thread
        // waiting for it.
        const CAutoLock hold(lock);
        MusicPlayerAppendAudioStreamMenu(m_engine.get(), menu);
    }
    if (const int command = RunMenuAt(menu, m_channelButton))
        ApplyMenuCommand(command);
}
