/*
 * Enters opened files in the settings' history, the first as the recent file and the others as
 * recent dubs, and runs a five-second timer that remembers the playback position and posts it for
 * saving.
 */
#include "apps/orvid/frame/MainFrame.h"
#include "settings/Persistence.h"
#include "settings/PositionSaver.h"
#include "settings/Settings.h"

#include <QTimer>

namespace {

constexpr int kPositionSaveMs = 5000;

} // namespace

void CMainFrame::AddRecentFiles(const QStringList& files)
{
    AppSettings& s = CurrentSettings();
    if (!s.KeepHistory || files.isEmpty())
        return;
    s.RecentFiles.Add(files.front());
    for (qsizetype i = 1; i < files.size(); ++i)
        s.RecentDubs.Add(files[i]);
}

void CMainFrame::StartPositionSaver()
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        const MediaState state = PlayState();
        AppSettings& s = CurrentSettings();
        // Asked afresh at each tick, so switching RememberFilePos takes effect without restarting
        // the timer.
        if (!s.RememberFilePos || (state != MediaState::Paused && state != MediaState::Running))
            return;
        RememberFilePosition();
        // Off the UI thread, and only when a position moved: a paused player leaves the disk alone.
        PositionSaver::Instance().Post(RememberedPositions::Of(s), SettingsProfile());
    });
    timer->start(kPositionSaveMs);
}
