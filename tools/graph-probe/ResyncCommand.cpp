/*
 * Moves chosen rows of a text subtitle to new start times and saves the result. The edits apply in
 * the order given, and the preview is brought up to date after each one.
 */
#include "Commands.h"
#include "Probe.h"

#include "platform/base/Com.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/resync/SubtitleResync.h"

void ResyncSubtitle(const QString& file, const QString& output, const QStringList& edits)
{
    CCritSec lock;
    const auto provider = MakeCom<CRenderedTextSubtitle>(&lock);
    if (!provider->Open(file) || provider->GetStreamCount() == 0)
        throw ProbeError("not a text subtitle: " + file);
    CSubtitleResync resync;
    {
        const CAutoLock locked(lock);
        resync.LoadText(*provider, 25.0);
    }
    for (const QString& edit : edits) {
        bool valid = false;
        // The row is what stands before the first '=', counted from 0: "3=00:01:02.500" starts row
        // 3 at that time. Since toInt gives 0 for text that is no number, only `valid` tells that
        // from row 0.
        const int row = edit.section(u'=', 0, 0).toInt(&valid);
        const std::optional<int> time = CSubtitleResync::ParseTime(edit.section(u'=', 1));
        if (!valid || row < 0 || row >= resync.RowCount() || !time)
            throw ProbeError("not ROW=hh:mm:ss.mmm for a row of the subtitle: " + edit);
        resync.ModStart(row, *time, false);
        resync.UpdatePreview();
    }
    if (!resync.SaveTo(output))
        throw ProbeError("cannot write " + output);
}
