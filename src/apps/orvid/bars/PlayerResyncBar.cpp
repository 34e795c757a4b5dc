/*
 * Shows the lines of a subtitle stream in a table where their times and properties can be changed,
 * and writes the result back to the stream. ResetSubtitle loads the stream into m_model, whose
 * copy of the entries is what cell edits, F1 to F6 and the context menu change. Changes end in
 * UpdatePreview, which has the model recalculate, refreshes row groups and preview cells and,
 * while the bar is visible, calls ApplySubtitle. The stream is shared, so it is read and written
 * under the lock given to the constructor. Code that fills cells blocks the table's signals, or
 * OnCellChanged would take its text for typing.
 */
#include "apps/orvid/bars/PlayerResyncBar.h"

#include "apps/orvid/dialogs/SubtitleStylesDlg.h"

#include "platform/ui/UiString.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/vobsub/VobSubFile.h"
#include "subtitles/vobsub/VobSubResync.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cstdio>
#include <set>

namespace {

// The three texts are English, simplified Chinese and traditional Chinese, in that order. In the
// menu texts further down, "&" marks the access key.
constexpr UiString kResyncTitleText{"Resync", "重新同步", "重新同步"};
constexpr UiString kResyncTimeText{"Time", "时间", "時間"};
constexpr UiString kResyncEndText{"End", "结束", "結束"};
constexpr UiString kResyncPreviewText{"Preview", "预览", "預覽"};
constexpr UiString kResyncVobIdText{"Vob ID", "Vob ID", "Vob ID"};
constexpr UiString kResyncCellIdText{"Cell ID", "Cell ID", "Cell ID"};
constexpr UiString kResyncForcedText{"Forced", "强制", "強制"};
constexpr UiString kResyncTextText{"Text", "文本", "文字"};
constexpr UiString kResyncStyleText{"Style", "样式", "樣式"};
constexpr UiString kResyncFontText{"Font", "字体", "字型"};
constexpr UiString kResyncCharSetText{"CharSet", "字符集", "字元集"};
constexpr UiString kResyncUnicodeText{"Unicode", "Unicode", "Unicode"};
constexpr UiString kResyncLayerText{"Layer", "层", "圖層"};
constexpr UiString kResyncActorText{"Actor", "角色", "角色"};
constexpr UiString kResyncEffectText{"Effect", "效果", "效果"};
constexpr UiString kResyncSeparatorText{"&Separator", "分隔(&S)", "分隔(&S)"};
constexpr UiString kResyncDuplicateText{"D&uplicate", "复制(&U)", "複製(&U)"};
constexpr UiString kResyncDeleteText{"&Delete", "删除(&D)", "刪除(&D)"};
constexpr UiString kResyncResetText{"&Reset", "重置(&R)", "重設(&R)"};
constexpr UiString kResyncOriginalText{"&Original", "原始(&O)", "原始(&O)"};
constexpr UiString kResyncCurrentText{"&Current", "当前(&C)", "目前(&C)"};
constexpr UiString kResyncYesText{"&Yes", "是(&Y)", "是(&Y)"};
constexpr UiString kResyncNoText{"&No", "否(&N)", "否(&N)"};
constexpr UiString kResyncDecreaseText{"&Decrease", "减少(&D)", "減少(&D)"};
constexpr UiString kResyncIncreaseText{"&Increase", "增加(&I)", "增加(&I)"};
constexpr UiString kResyncEditText{"&Edit", "编辑(&E)", "編輯(&E)"};
constexpr UiString kResyncFormatText{"The correct time format is [-]hh:mm:ss.ms\n(e.g. 01:23:45.678)",
                                     "正确的时间格式为 [-]hh:mm:ss.ms\n(例如 01:23:45.678)",
                                     "正確的時間格式為 [-]hh:mm:ss.ms\n(例如 01:23:45.678)"};

// The order is that of the text layout in Columns(), 0 to 11. The VobSub layout shares only the
// first four: there columns 4, 5 and 6 hold Vob ID, Cell ID and Forced, so kText, kStyle and kFont
// mean something else until the mode has been checked.
enum Column { kTime, kEnd, kPreview, kPreviewEnd, kText, kStyle, kFont, kCharSet, kUnicode, kLayer, kActor, kEffect };

/// Colours of the rows, for the dark skin: two shades for alternate segments, blue for set and shifted times.
const QColor kOddGroup(0x24, 0x2e, 0x24);
const QColor kEvenGroup(0x1c, 0x26, 0x1c);
const QColor kSetTime(0x2c, 0x40, 0x66);
const QColor kShiftedTime(0x26, 0x33, 0x4a);
const QColor kEditableText(0xe8, 0xe8, 0xe8);
const QColor kFixedText(0x9a, 0x9a, 0x9a);
const QColor kSegmentLine(0xa0, 0xa0, 0xa0);
const QColor kCellLine(0x3a, 0x3a, 0x3a);

/// Paints each cell by the state of its row in the model.
class ResyncDelegate : public QStyledItemDelegate {
public:
    // The bar becomes the delegate's parent and so deletes it. Model and groups are held by
    // reference and read at each paint, so a repaint of the viewport is enough to show changed
    // flags or a new current time.
    ResyncDelegate(CPlayerResyncBar& bar, std::vector<int>& groups)
        : QStyledItemDelegate(&bar), m_bar(bar), m_groups(groups)
    {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const int column = index.column();
        const CSubtitleResync& model = m_bar.Model();
        // The table can hold rows the model does not have; those are painted plainly, since the
        // lookups below index the model's entries by row.
        if (row >= model.RowCount())
            return QStyledItemDelegate::paint(painter, option, index);
        const uint32_t flags = model.Flags(row);
        // Odd and even group numbers alternate the shade. A row that CountGroups has not numbered
        // yet gets the even one.
        QColor background = size_t(row) < m_groups.size() && m_groups[size_t(row)] % 2 ? kOddGroup : kEvenGroup;
        // A time set by hand colours both the time and its preview. A shifted one colours only the
        // preview, as the first two columns do not show the shift.
        if (column == kTime || column == kPreview) {
            if (flags & CSubtitleResync::kStartSet)
                background = kSetTime;
            else if (column == kPreview && flags & CSubtitleResync::kStartShifted)
                background = kShiftedTime;
        } else if (column == kEnd || column == kPreviewEnd) {
            if (flags & CSubtitleResync::kEndSet)
                background = kSetTime;
            else if (column == kPreviewEnd && flags & CSubtitleResync::kEndShifted)
                background = kShiftedTime;
        }
        QColor text = index.flags() & Qt::ItemIsEditable ? kEditableText : kFixedText;
        const STSEntry& entry = model.Copy().entries[size_t(row)];
        const int64_t now = model.CurrentTimeMs();
        // The start is inside and the end outside: a line from 1000 to 2000 ms is marked at 1000
        // but not at 2000. Raising only the red part keeps editable and fixed text apart, e8e8e8
        // becoming ffe8e8 and 9a9a9a becoming ff9a9a.
        if (entry.start <= now && now < entry.end)
            text.setRed(255);
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.state &= ~QStyle::State_HasFocus;
        const bool selected = cell.state & QStyle::State_Selected;
        // The background is filled here, and then the item's brush and the selected state are
        // taken away, so that the base class draws only the contents and does not paint over the
        // fill.
        painter->fillRect(cell.rect, selected ? option.palette.highlight().color() : background);
        cell.backgroundBrush = Qt::NoBrush;
        cell.palette.setColor(QPalette::Text, text);
        cell.palette.setColor(QPalette::HighlightedText, text);
        cell.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, cell, index);
        painter->save();
        // A break belongs to the row that begins a segment, so the brighter line under a segment's
        // last row depends on the flag of the row after it. The table's own grid is off and these
        // lines replace it.
        const bool breakNext = row + 1 < model.RowCount() && model.Flags(row + 1) & CSubtitleResync::kSegmentBreak;
        painter->setPen(breakNext ? kSegmentLine : kCellLine);
        painter->drawLine(cell.rect.bottomLeft(), cell.rect.bottomRight());
        painter->setPen(kCellLine);
        painter->drawLine(cell.rect.topRight(), cell.rect.bottomRight());
        painter->restore();
    }

private:
    CPlayerResyncBar& m_bar;
    std::vector<int>& m_groups;
};

} // namespace

// Builds an empty table; columns and rows come with ResetSubtitle. `seek` takes a time in 100 ns
// units, and `invalidate` is called after the stream has been given new lines. Either may be
// empty.
CPlayerResyncBar::CPlayerResyncBar(QWidget* parent, CCritSec& subtitleLock, std::function<void(REFERENCE_TIME)> seek,
                                   std::function<void()> invalidate)
    : QDockWidget(parent),
      m_lock(subtitleLock),
      m_seek(std::move(seek)),
      m_invalidate(std::move(invalidate)),
      m_list(new QTableWidget(this))
{
    setObjectName("ResyncBar");
    m_texts.Set(*this, &QDockWidget::setWindowTitle, kResyncTitleText);
    m_list->setObjectName("ResyncList");
    m_texts.Set(*m_list, &QTableWidget::setAccessibleName, kResyncTitleText);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double click is left out of the edit triggers because it seeks, see OnDoubleClick.
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_list->setShowGrid(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setItemDelegate(new ResyncDelegate(*this, m_groups));
    // The filter gets key presses before the table does, which HandleKey depends on.
    m_list->installEventFilter(this);
    setWidget(m_list);
    connect(m_list, &QTableWidget::cellChanged, this, &CPlayerResyncBar::OnCellChanged);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &CPlayerResyncBar::OnDoubleClick);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPlayerResyncBar::OnContextMenu);
}

CPlayerResyncBar::~CPlayerResyncBar() = default;

// Replaces the model's contents with those of `stream`. Null, or a stream of another class, leaves
// the model cleared and the table empty. `fps` matters to text subtitles only.
void CPlayerResyncBar::ResetSubtitle(ISubStream* stream, double fps)
{
    // Must be set before RebuildRows, which can end in ApplySubtitle: with the former stream still
    // here, the new lines would be written into it.
    m_stream = stream;
    m_model.Clear();
    if (stream && stream->GetClassID() == CLSID_VobSubFile) {
        if (auto* file = dynamic_cast<CVobSubFile*>(stream)) {
            const CAutoLock lock(m_lock);
            m_model.LoadVobSub(*file);
        }
    } else if (stream && stream->GetClassID() == CLSID_RenderedTextSubtitle) {
        if (auto* text = dynamic_cast<CRenderedTextSubtitle*>(stream)) {
            const CAutoLock lock(m_lock);
            m_model.LoadText(*text, fps);
        }
    }
    // Columns come before rows, because SetCell drops text for columns that do not exist and the
    // flags of new items depend on the mode.
    SetColumns();
    RebuildRows();
}

// Titles and widths for the model's mode, in the order of the Column enum, by which cells are
// addressed. Without a loaded subtitle the list is empty, and so the table has no columns.
std::vector<std::pair<const UiString*, int>> CPlayerResyncBar::Columns() const
{
    std::vector<std::pair<const UiString*, int>> columns;
    if (m_model.GetMode() == CSubtitleResync::Mode::VobSub)
        columns = {{&kResyncTimeText, 80},  {&kResyncEndText, 80},    {&kResyncPreviewText, 80}, {&kResyncEndText, 80},
                   {&kResyncVobIdText, 60}, {&kResyncCellIdText, 60}, {&kResyncForcedText, 60}};
    else if (m_model.GetMode() == CSubtitleResync::Mode::Text)
        columns = {{&kResyncTimeText, 90},  {&kResyncEndText, 90},     {&kResyncPreviewText, 80},
                   {&kResyncEndText, 90},   {&kResyncTextText, 275},   {&kResyncStyleText, 80},
                   {&kResyncFontText, 60},  {&kResyncCharSetText, 60}, {&kResyncUnicodeText, 60},
                   {&kResyncLayerText, 50}, {&kResyncActorText, 80},   {&kResyncEffectText, 80}};
    return columns;
}

// Throws away the old items as well as the columns. SetCell gives flags and alignment only to
// items it creates, so items kept from another mode would keep the wrong ones.
void CPlayerResyncBar::SetColumns()
{
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_list->setRowCount(0);
    const auto columns = Columns();
    m_list->setColumnCount(int(columns.size()));
    // Comes after setColumnCount, since labels are only given to columns that exist.
    NameColumns();
    for (int i = 0; i < int(columns.size()); ++i)
        m_list->setColumnWidth(i, columns[size_t(i)].second);
}

// Kept apart from SetColumns so that a change of language renames the headers without touching the
// rows or the widths the user has set.
void CPlayerResyncBar::NameColumns()
{
    QStringList titles;
    for (const auto& [title, width] : Columns())
        titles.append(Tr(*title));
    m_list->setHorizontalHeaderLabels(titles);
}

void CPlayerResyncBar::changeEvent(QEvent* event)
{
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        NameColumns();
}

// Must agree with OnCellChanged, which has a branch for each of these columns. In VobSub mode only
// the start can be typed; the preview columns are computed and stay read-only in both modes.
bool CPlayerResyncBar::IsEditable(int column) const
{
    if (m_model.GetMode() == CSubtitleResync::Mode::VobSub)
        return column == kTime;
    if (m_model.GetMode() == CSubtitleResync::Mode::Text)
        return column == kTime || column == kEnd || column == kText || column == kStyle || column == kLayer ||
               column == kActor || column == kEffect;
    return false;
}

// Creates the item on first use and later changes only its text. Callers block the table's
// signals, as both paths would otherwise reach OnCellChanged.
void CPlayerResyncBar::SetCell(int row, int column, const QString& text)
{
    if (column >= m_list->columnCount())
        return;
    QTableWidgetItem* item = m_list->item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (IsEditable(column))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        // Centres the VobSub columns from 4 on, and the character set, Unicode and layer columns
        // of text subtitles.
        if (m_model.GetMode() == CSubtitleResync::Mode::VobSub
                ? column >= kText
                : column == kCharSet || column == kUnicode || column == kLayer)
            item->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(row, column, item);
    } else {
        item->setText(text);
    }
}

// Makes the table anew from the model. Needed when the lines themselves are replaced; smaller
// changes go through ShowTimes, UpdateStrings and UpdatePreview.
void CPlayerResyncBar::RebuildRows()
{
    const QSignalBlocker quiet(m_list);
    m_filling = true;
    m_list->setRowCount(0);
    if (m_model.GetMode() != CSubtitleResync::Mode::None) {
        m_list->setRowCount(m_model.RowCount());
        for (int row = 0; row < m_model.RowCount(); ++row) {
            ShowTimes(row);
            UpdateStrings(row);
        }
    }
    m_filling = false;
    UpdatePreview();
    // Done after UpdatePreview, which fills the preview cells measured here.
    m_list->resizeColumnToContents(kTime);
    m_list->resizeColumnToContents(kPreview);
}

// Fills the two editable time columns. The preview columns take their times from the model's
// entries instead, in ShowPreview.
void CPlayerResyncBar::ShowTimes(int row)
{
    SetCell(row, kTime, CSubtitleResync::FormatTime(m_model.ShownStart(row)));
    SetCell(row, kEnd, CSubtitleResync::FormatTime(m_model.ShownEnd(row)));
}

// Fills the cells after the four times. Font and character set come from the row's style, so this
// has to run again when the row gets another style or the style is edited.
void CPlayerResyncBar::UpdateStrings(int row)
{
    const STSEntry& entry = m_model.Copy().entries[size_t(row)];
    if (m_model.GetMode() == CSubtitleResync::Mode::Text) {
        const STSStyle style = m_model.Copy().GetStyleCopy(row);
        SetCell(row, kText, m_model.Copy().GetStrW(row, true));
        SetCell(row, kStyle, entry.style);
        SetCell(row, kFont, style.fontName);
        SetCell(row, kCharSet, QString::number(style.charSet));
        SetCell(row, kUnicode, entry.unicode ? "yes" : "no");
        SetCell(row, kLayer, QString::number(entry.layer));
        SetCell(row, kActor, entry.actor);
        SetCell(row, kEffect, entry.effect);
    } else if (m_model.GetMode() == CSubtitleResync::Mode::VobSub) {
        int vobId = 0, cellId = 0, forced = 0;
        char separators[2];
        // A VobSub entry keeps its numbers in its text: "3,1,1" gives Vob ID 3, Cell ID 1 and
        // forced. Whatever single character stands between them is accepted, but unless all five
        // parts are read the cells are left as they are. Negative ids show as "-".
        if (std::sscanf(entry.text.toLatin1().constData(), "%d%c%d%c%d", &vobId, &separators[0], &cellId,
                        &separators[1], &forced) == 5) {
            SetCell(row, 4, vobId < 0 ? "-" : QString::number(vobId));
            SetCell(row, 5, cellId < 0 ? "-" : QString::number(cellId));
            SetCell(row, 6, forced ? "Yes" : "");
        }
    }
}

// Numbers the segments for the delegate's shades. With breaks on rows 2 and 5 of seven, the groups
// are 0 0 1 1 1 2 2.
void CPlayerResyncBar::CountGroups()
{
    m_groups.resize(size_t(m_model.RowCount()));
    int group = 0;
    for (int row = 0; row < m_model.RowCount(); ++row) {
        if (m_model.Flags(row) & CSubtitleResync::kSegmentBreak)
            ++group;
        m_groups[size_t(row)] = group;
    }
}

void CPlayerResyncBar::ShowPreview()
{
    const QSignalBlocker quiet(m_list);
    for (int row = 0; row < m_model.RowCount(); ++row) {
        const STSEntry& entry = m_model.Copy().entries[size_t(row)];
        SetCell(row, kPreview, CSubtitleResync::FormatTime(entry.start));
        SetCell(row, kPreviewEnd, CSubtitleResync::FormatTime(entry.end));
    }
}

// The step that follows a change to the model. The model recalculates first, because the groups,
// the preview cells and the stream are all taken from it afterwards.
void CPlayerResyncBar::UpdatePreview()
{
    if (m_model.GetMode() == CSubtitleResync::Mode::None)
        return;
    m_model.UpdatePreview();
    CountGroups();
    ShowPreview();
    // Colours and lines depend on flags as well as on cell text, so rows whose text stayed the
    // same may need painting too.
    m_list->viewport()->update();
    // A hidden bar leaves the stream alone here; a caller that needs the stream changed regardless
    // calls ApplySubtitle itself.
    if (isVisible())
        ApplySubtitle();
}

// Writes the model's copy into the stream, provided the stream's class fits the mode; otherwise it
// returns without calling m_invalidate.
void CPlayerResyncBar::ApplySubtitle()
{
    if (m_model.GetMode() == CSubtitleResync::Mode::VobSub && m_stream && m_stream->GetClassID() == CLSID_VobSubFile) {
        if (auto* file = dynamic_cast<CVobSubFile*>(m_stream.Get()))
            ApplyVobSubResync(*file, m_model.Copy().entries, m_lock);
    } else if (m_model.GetMode() == CSubtitleResync::Mode::Text && m_stream &&
               m_stream->GetClassID() == CLSID_RenderedTextSubtitle) {
        if (auto* text = dynamic_cast<CRenderedTextSubtitle*>(m_stream.Get())) {
            // Held only while the lines are replaced; it is released before m_invalidate runs.
            const CAutoLock lock(m_lock);
            text->Assign(m_model.Copy());
        }
    } else {
        return;
    }
    if (m_invalidate)
        m_invalidate();
}

// Takes the playing position. The view is repainted only when the model reports true, and the
// delegate then marks the lines around the new time.
void CPlayerResyncBar::SetTime(REFERENCE_TIME rt)
{
    if (m_model.SetTime(rt))
        m_list->viewport()->update();
}

// Shifts from `row` on by way of the model, which also gets `rt` by reference. If the model
// refuses, the table and the stream stay untouched.
bool CPlayerResyncBar::ShiftStartTimes(int row, int delta, REFERENCE_TIME& rt)
{
    if (!m_model.ShiftStartTimes(row, delta, rt))
        return false;
    const QSignalBlocker quiet(m_list);
    for (int j = row; j < m_model.RowCount(); ++j)
        ShowTimes(j);
    UpdatePreview();
    // UpdatePreview applies only while the bar is visible, and a shift has to reach the stream
    // when it is hidden as well.
    ApplySubtitle();
    return true;
}

std::vector<int> CPlayerResyncBar::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        if (index.row() < m_model.RowCount())
            rows.push_back(index.row());
    // The selection model promises no order. Callers take the first element as the topmost row and
    // walk backwards to insert or remove.
    std::ranges::sort(rows);
    return rows;
}

// Takes over what the user typed in a cell. Input that is refused is replaced by the model's
// value, so that the cell does not show something the model lacks.
void CPlayerResyncBar::OnCellChanged(int row, int column)
{
    if (m_filling || row < 0 || row >= m_model.RowCount() || m_model.GetMode() == CSubtitleResync::Mode::None)
        return;
    QTableWidgetItem* item = m_list->item(row, column);
    if (!item)
        return;
    const QString typed = item->text();
    CSimpleTextSubtitle& copy = m_model.Copy();
    STSEntry& entry = copy.entries[size_t(row)];
    bool changed = false;
    // The branches below write back into the cell, which would call this method again.
    const QSignalBlocker quiet(m_list);
    switch (column) {
    case kTime:
    case kEnd: {
        if (column == kEnd && m_model.GetMode() != CSubtitleResync::Mode::Text)
            break;
        const std::optional<int> time = CSubtitleResync::ParseTime(typed);
        if (!time) {
            QMessageBox::warning(this, windowTitle(), Tr(kResyncFormatText), QMessageBox::Ok);
        } else {
            changed = column == kTime ? m_model.ModStart(row, *time, false) : m_model.ModEnd(row, *time, false);
        }
        // Runs after failure as well as success: it puts back the old time, or shows the new one
        // in the usual format.
        ShowTimes(row);
        break;
    }
    case kText:
        if (m_model.GetMode() == CSubtitleResync::Mode::Text && typed != copy.GetStrW(row, true)) {
            copy.SetStr(row, typed, true);
            // Read back instead of keeping the typed text, so the cell shows what the copy now
            // holds.
            item->setText(copy.GetStrW(row, true));
            changed = true;
        }
        break;
    case kStyle: {
        const QString name = typed.trimmed();
        if (!name.isEmpty() && name != entry.style) {
            // An unknown name makes a new style with default values, so the entry does not refer
            // to a style that is missing.
            if (!copy.styles.contains(name))
                copy.AddStyle(name, STSStyle());
            entry.style = name;
            changed = true;
        }
        item->setText(entry.style);
        UpdateStrings(row);
        break;
    }
    case kLayer: {
        // Takes a leading whole number and ignores what follows: " 12abc" gives 12. Text without
        // one, or a number too large for an int, leaves `valid` false and the layer unchanged.
        static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+)"));
        bool valid = false;
        const int layer = number.match(typed).captured(1).toInt(&valid);
        if (valid) {
            entry.layer = layer;
            changed = true;
        }
        item->setText(QString::number(entry.layer));
        break;
    }
    case kActor:
    case kEffect: {
        const QString name = typed.trimmed();
        // An empty name is not taken; the former one returns to the cell.
        if (!name.isEmpty()) {
            (column == kActor ? entry.actor : entry.effect) = name;
            changed = true;
        }
        item->setText(column == kActor ? entry.actor : entry.effect);
        break;
    }
    default:
        break;
    }
    if (changed)
        UpdatePreview();
}

// Seeks to the time in the clicked cell, so the original and the preview columns can lead to
// different places. A cell that does not read as a time seeks to the line's start in the model's
// copy.
void CPlayerResyncBar::OnDoubleClick(int row, int column)
{
    if (row < 0 || row >= m_model.RowCount() || m_model.GetMode() == CSubtitleResync::Mode::None || !m_seek)
        return;
    const QTableWidgetItem* item = m_list->item(row, column);
    const std::optional<int> time = item ? CSubtitleResync::ParseTime(item->text()) : std::nullopt;
    // Milliseconds to 100 ns units: 00:00:01.500 is 1500 ms and becomes 15,000,000. The cast comes
    // first so that the product is computed in 64 bits.
    m_seek(int64_t(time ? *time : m_model.Copy().entries[size_t(row)].start) * 10'000);
}

// Odd keys act on the start and even keys on the end of the selected rows: F1 and F2 reset, F3 and
// F4 set the original time, F5 and F6 set the current one. Reset and original pass the same time
// and differ only in the last argument. Returns false if the key is not used.
bool CPlayerResyncBar::HandleKey(int key)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || key < Qt::Key_F1 || key > Qt::Key_F6)
        return false;
    const int now = int(m_model.CurrentTimeMs());
    const QSignalBlocker quiet(m_list);
    for (const int row : rows) {
        const ResyncTimes t = m_model.Times(row);
        switch (key) {
        case Qt::Key_F1:
            m_model.ModStart(row, t.orgStart, true);
            break;
        case Qt::Key_F2:
            m_model.ModEnd(row, t.orgEnd, true);
            break;
        case Qt::Key_F3:
            m_model.ModStart(row, t.orgStart, false);
            break;
        case Qt::Key_F4:
            m_model.ModEnd(row, t.orgEnd, false);
            break;
        case Qt::Key_F5:
            m_model.ModStart(row, now, false);
            break;
        case Qt::Key_F6:
            m_model.ModEnd(row, now, false);
            break;
        default:
            break;
        }
        ShowTimes(row);
    }
    // After F6 on a single row the selection moves to the next one, so that F5 and F6 can time
    // line after line during playback. On the last row, or with several selected, it stays.
    if (key == Qt::Key_F6 && rows.size() == 1 && rows[0] + 1 < m_model.RowCount()) {
        m_list->clearSelection();
        m_list->setCurrentCell(rows[0] + 1, kTime);
        m_list->selectRow(rows[0] + 1);
        m_list->scrollToItem(m_list->item(rows[0] + 1, kTime));
    }
    UpdatePreview();
    return true;
}

bool CPlayerResyncBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F2 is also the table's usual edit key. With rows selected it is consumed here and resets
        // the ends; with none selected it goes on to the table.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F6 && HandleKey(key))
            return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

// Names to offer for the clicked column: the known styles, or the distinct actors or effects in
// order of first appearance, without empty ones.
QStringList CPlayerResyncBar::MenuNames(int column) const
{
    QStringList names;
    if (column == kStyle) {
        for (const auto& [name, style] : m_model.Copy().styles)
            names.append(name);
    } else {
        std::set<QString> seen;
        for (const STSEntry& entry : m_model.Copy().entries) {
            const QString& name = column == kActor ? entry.actor : entry.effect;
            if (!name.isEmpty() && seen.insert(name).second)
                names.append(name);
        }
    }
    // More would run other commands: the ids after each list belong to the next one.
    if (names.size() > kMostMenuNames)
        names.resize(kMostMenuNames);
    return names;
}

// Returns true once the sheet is accepted, whether or not a style was altered. Styles are written
// back by name, so those the sheet does not return stay in the copy.
bool CPlayerResyncBar::EditStyles(int row)
{
    CSimpleTextSubtitle& copy = m_model.Copy();
    CSubtitleStylesDlg sheet(copy.styles, copy.entries[size_t(row)].style, this);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    for (auto& [name, style] : sheet.Styles())
        copy.styles[name] = style;
    // Other rows may use the edited styles, and their font and character set cells come from them.
    for (int r = 0; r < m_model.RowCount(); ++r)
        UpdateStrings(r);
    return true;
}

// Builds a menu for the clicked column, then applies the choice to all selected rows, or to the
// clicked row if none is selected. Actions that do not fit the column or mode stay null.
void CPlayerResyncBar::OnContextMenu(const QPoint& at)
{
    const QModelIndex index = m_list->indexAt(at);
    const int row = index.row();
    const int column = index.column();
    const bool text = m_model.GetMode() == CSubtitleResync::Mode::Text;
    if (row < 0 || row >= m_model.RowCount() || m_model.GetMode() == CSubtitleResync::Mode::None)
        return;
    QMenu menu(this);
    QAction* separator = menu.addAction(Tr(kResyncSeparatorText));
    menu.addSeparator();
    QAction* duplicate = text ? menu.addAction(Tr(kResyncDuplicateText)) : nullptr;
    QAction* remove = menu.addAction(Tr(kResyncDeleteText));
    // F1..F6 by action.
    std::map<QAction*, int> keys;
    if (column == kTime || (column == kEnd && text)) {
        menu.addSeparator();
        // Each entry is two keys after the one before. For the end column the digit goes up by one
        // too: the second entry reads F4 instead of F3, and its key is F2 + 2, which is F4.
        const int base = column == kTime ? Qt::Key_F1 : Qt::Key_F2;
        const char* names[] = {"\tF1", "\tF3", "\tF5"};
        const UiString* texts[] = {&kResyncResetText, &kResyncOriginalText, &kResyncCurrentText};
        for (int i = 0; i < 3; ++i) {
            QString shortcut = names[i];
            if (column == kEnd)
                shortcut.back() = QChar(shortcut.back().unicode() + 1);
            keys[menu.addAction(Tr(*texts[i]) + shortcut)] = base + 2 * i;
        }
    }
    std::map<QAction*, QString> chosenNames;
    if (text && (column == kStyle || column == kActor || column == kEffect)) {
        const QStringList names = MenuNames(column);
        if (!names.isEmpty())
            menu.addSeparator();
        for (const QString& name : names)
            chosenNames[menu.addAction(name)] = name;
    }
    // The styles are edited from the row whose style the sheet opens on.
    QAction* editStyles = nullptr;
    if (text && column == kStyle && !m_model.Copy().styles.empty() && SelectedRows().size() == 1) {
        menu.addSeparator();
        editStyles = menu.addAction(Tr(kResyncEditText));
    }
    QAction *yes = nullptr, *no = nullptr, *decrease = nullptr, *increase = nullptr;
    if (text && column == kUnicode) {
        menu.addSeparator();
        yes = menu.addAction(Tr(kResyncYesText));
        no = menu.addAction(Tr(kResyncNoText));
    }
    if (text && column == kLayer) {
        menu.addSeparator();
        decrease = menu.addAction(Tr(kResyncDecreaseText));
        increase = menu.addAction(Tr(kResyncIncreaseText));
    }
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
    // From here on `chosen` is not null, so the comparisons below cannot match an action that was
    // never added.
    if (!chosen)
        return;
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        rows = {row};
    const QSignalBlocker quiet(m_list);
    bool changed = false;
    if (chosen == separator) {
        for (const int r : rows)
            m_model.ToggleSegmentBreak(r);
        changed = true;
    } else if (chosen == duplicate || chosen == remove) {
        // Goes from the last row to the first, so that the numbers still to come stay valid: with
        // rows 2 and 5, removing 2 first would move the other to 4. Model and table change
        // together, as both are addressed by the same row number.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
            if (chosen == duplicate) {
                m_model.DuplicateRow(*r);
                m_list->insertRow(*r + 1);
                for (int c = 0; c < m_list->columnCount(); ++c)
                    if (const QTableWidgetItem* item = m_list->item(*r, c))
                        m_list->setItem(*r + 1, c, item->clone());
            } else {
                m_model.RemoveRow(*r);
                m_list->removeRow(*r);
            }
        }
        if (chosen == remove && m_list->rowCount() > 0) {
            // Selects the row now at the place of the topmost removed one, or the last row.
            // Removing rows 3 and 4 of five leaves three, and min(3, 2) marks row 2.
            const int mark = std::min(rows.front(), m_list->rowCount() - 1);
            m_list->setCurrentCell(mark, 0);
        }
        changed = true;
    } else if (keys.contains(chosen)) {
        const int key = keys[chosen];
        const int now = int(m_model.CurrentTimeMs());
        for (const int r : rows) {
            const ResyncTimes t = m_model.Times(r);
            // The same changes as in HandleKey, but the selection does not move on after F6.
            if (key == Qt::Key_F1 || key == Qt::Key_F3 || key == Qt::Key_F5)
                m_model.ModStart(r, key == Qt::Key_F5 ? now : t.orgStart, key == Qt::Key_F1);
            else
                m_model.ModEnd(r, key == Qt::Key_F6 ? now : t.orgEnd, key == Qt::Key_F2);
            ShowTimes(r);
        }
        changed = true;
    } else if (chosenNames.contains(chosen)) {
        for (const int r : rows) {
            STSEntry& entry = m_model.Copy().entries[size_t(r)];
            (column == kStyle ? entry.style : column == kActor ? entry.actor : entry.effect) = chosenNames[chosen];
            UpdateStrings(r);
        }
        changed = true;
    } else if (chosen == editStyles) {
        changed = EditStyles(rows.front());
    } else if (chosen == yes || chosen == no) {
        for (const int r : rows) {
            m_model.Copy().SetEntryUnicode(r, chosen == yes);
            UpdateStrings(r);
        }
        changed = true;
    } else if (chosen == decrease || chosen == increase) {
        for (const int r : rows) {
            m_model.Copy().entries[size_t(r)].layer += chosen == increase ? 1 : -1;
            UpdateStrings(r);
        }
        changed = true;
    }
    // Signals were blocked throughout, so OnCellChanged has not done this for the changes above.
    if (changed)
        UpdatePreview();
}
