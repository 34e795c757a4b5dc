#include "apps/orvid/frame/MainFrame.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"

#include <QTimer>

namespace {

/// How often the position of the file that plays is written down, so that a player that is killed loses little.
constexpr int kPositionSaveMs = 2000;

} // namespace

REFERENCE_TIME CMainFrame::RememberedStart(const QString& path, REFERENCE_TIME start)
{
    AppSettings& s = CurrentSettings();
    if (s.KeepHistory)
        s.RecentFiles.Add(path);
    if (!s.RememberFilePos || path.isEmpty())
        return start;
    const bool isNew = s.NewFile(path);
    auto* timer = findChild<QTimer*>("positionTimer");
    if (!timer) {
        timer = new QTimer(this);
        timer->setObjectName("positionTimer");
        connect(timer, &QTimer::timeout, this, &CMainFrame::RememberFilePosition);
        timer->start(kPositionSaveMs);
    }
    // A start that the command line asks for wins over the remembered one.
    return start > 0 || isNew ? start : s.CurrentFilePosition()->Position;
}

void CMainFrame::RememberFilePosition()
{
    AppSettings& s = CurrentSettings();
    FilePosition* entry = s.CurrentFilePosition();
    // A stopped graph has gone back to the start, which is not where the user left the file.
    const int state = GetMediaState();
    if (!entry || (state != int(FilterState::Paused) && state != int(FilterState::Running)))
        return;
    entry->Position = GetPosition();
    SaveRememberedPositions(s, SettingsProfile());
}
