#pragma once

#include "platform/base/Com.h"
#include "platform/base/Sync.h"
#include "platform/base/Time.h"
#include "platform/ui/LanguageTexts.h"
#include "subtitles/resync/SubtitleResync.h"

#include <QDockWidget>

#include <functional>

class ISubStream;
class QTableWidget;

/// The "Resync" bar: every line of the current subtitle, its times editable, anchors set with F1 to F6 or the
/// context menu, applied to the playing subtitle as they change.
class CPlayerResyncBar : public QDockWidget {
    Q_OBJECT

public:
    /// Each of the style, actor and effect lists in the context menu offers at most this many names: their
    /// commands have no more ids.
    static constexpr int kMostMenuNames = 1001;

    /// `seek` moves playback (100 ns); `invalidate` drops the pictures already drawn from the subtitle.
    CPlayerResyncBar(QWidget* parent, CCritSec& subtitleLock, std::function<void(REFERENCE_TIME)> seek,
                     std::function<void()> invalidate);
    ~CPlayerResyncBar() override;

    void ResetSubtitle(ISubStream* stream, double fps);
    void SetTime(REFERENCE_TIME rt);
    int FindNearestSub(REFERENCE_TIME& rt, bool forward) const { return m_model.FindNearestSub(rt, forward); }
    bool ShiftStartTimes(int row, int delta, REFERENCE_TIME& rt);
    bool SaveSubtitle() const { return m_model.Save(); }

    CSubtitleResync& Model() { return m_model; }
    QTableWidget& List() const { return *m_list; }
    /// The names the context menu offers in the Style, Actor and Effect columns.
    QStringList MenuNames(int column) const;

    void UpdatePreview();
    void ApplySubtitle();
    /// As F1 to F6 on the selected rows; false with none selected.
    bool HandleKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// The title and the columns' names follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    /// The columns of the subtitles' kind: each one's name and width.
    std::vector<std::pair<const UiString*, int>> Columns() const;
    void SetColumns();
    void NameColumns();
    void CountGroups();
    void RebuildRows();
    void ShowTimes(int row);
    void ShowPreview();
    void UpdateStrings(int row);
    void OnCellChanged(int row, int column);
    void OnDoubleClick(int row, int column);
    void OnContextMenu(const QPoint& at);
    /// "&Edit": the styles' sheet, opened on the row's style. True when the user took its changes.
    bool EditStyles(int row);
    std::vector<int> SelectedRows() const;
    bool IsEditable(int column) const;
    void SetCell(int row, int column, const QString& text);

    CCritSec& m_lock;
    std::function<void(REFERENCE_TIME)> m_seek;
    std::function<void()> m_invalidate;
    ComPtr<ISubStream> m_stream;
    CSubtitleResync m_model;
    QTableWidget* m_list;
    std::vector<int> m_groups; ///< Each row's count of segment breaks up to it.
    bool m_filling = false;
    LanguageTexts m_texts{*this};
};
