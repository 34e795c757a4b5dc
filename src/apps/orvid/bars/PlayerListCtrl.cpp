/*
 * Turns a table view into a list with editors over its cells, a remove button beside the row under
 * the mouse, and sounds for hovering and selecting. A press on the row remembered from the last
 * press asks `beginLabelEdit`, then calls `doLabelEdit` at once or after a delay. The owner can
 * then open an editor, whose `Ended` signal comes back through `OnEditorEnded` to `endLabelEdit`.
 * The hot row is shared state: the mouse handlers set it, and it decides where the remove buttons
 * stand. Scrolling, resizing and selecting place the buttons again, because they are laid out in
 * viewport coordinates.
 */
#include "apps/orvid/bars/PlayerListCtrl.h"

#include "platform/ui/UiString.h"
#include "skin/AlphaButton.h"
#include "skin/SkinFile.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace {

inline constexpr UiString kRemoveFileText{"Remove File", "移除文件", "移除檔案"};

// A column of this width or less takes no editor: 4 pixels is refused, 5 is accepted.
constexpr int kNarrowestEditableColumn = 4;

/// Escape marks the edit as cancelled and Enter is swallowed; neither ends it, which the loss of the focus does.
bool TakeEditorKey(const QKeyEvent& key, bool& cancelled)
{
    // The result tells the caller to keep the key from its base class.
    if (key.key() == Qt::Key_Escape) {
        cancelled = true;
        return true;
    }
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}
constexpr int kRemoveButtonSize = 18;
constexpr int kRemoveButtonMargin = 4;
// Counted from the last sound, since `PlaySound` restarts the timer.
constexpr auto kSoundDeviceKept = std::chrono::milliseconds(3000);

} // namespace

CInPlaceEdit::CInPlaceEdit(QWidget* parent, int row, int column, const QString& text)
    : QLineEdit(text, parent), m_row(row), m_column(column)
{
    setObjectName(QStringLiteral("inPlaceEdit"));
    // The editor lies exactly over the cell, so a frame of its own would take room from the text.
    setFrame(false);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (!TakeEditorKey(*event, m_cancelled))
        QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The end is reported once, even if the focus is lost again before the deferred deletion runs.
    if (std::exchange(m_ended, true))
        return;
    // `text` stays unset after Escape, which the owner can tell from an emptied cell: that one
    // reports an empty string.
    ListEditResult result{m_row, m_column, kId, std::nullopt, std::nullopt};
    if (!m_cancelled)
        result.text = text();
    Q_EMIT Ended(result);
    // Deleted later because this handler still runs inside the object.
    deleteLater();
}

CInPlaceComboBox::CInPlaceComboBox(QWidget* parent, int row, int column, const QStringList& choices, int selected)
    : QComboBox(parent), m_row(row), m_column(column)
{
    setObjectName(QStringLiteral("inPlaceComboBox"));
    addItems(choices);
    // Selecting by code does not send `activated`, so the starting choice cannot end the edit.
    setCurrentIndex(selected);
    // Choosing from the list ends the edit as a lost focus would.
    connect(this, &QComboBox::activated, this, [this] { End(); });
}

void CInPlaceComboBox::keyPressEvent(QKeyEvent* event)
{
    if (!TakeEditorKey(*event, m_cancelled))
        QComboBox::keyPressEvent(event);
}

void CInPlaceComboBox::focusOutEvent(QFocusEvent* event)
{
    // While the list is down the edit goes on; it ends with a choice or with the next loss of
    // focus after the list has closed.
    QComboBox::focusOutEvent(event);
    // The list that drops down takes the focus for a while.
    if (view() && view()->isVisible())
        return;
    End();
}

void CInPlaceComboBox::showPopup()
{
    // The base class sizes and places the popup, so the new height has to follow it. A box 20
    // pixels high with rows of 16 gives a popup of 20 + 10 * 16 = 180.
    QComboBox::showPopup();
    if (QWidget* popup = view()->window())
        popup->resize(popup->width(), height() + 10 * view()->sizeHintForRow(0));
}

void CInPlaceComboBox::End()
{
    // A choice reaches this twice: `Ended` makes the list take the focus, and the focus lost by
    // that calls `End` again. The flag stops the second report.
    if (std::exchange(m_ended, true))
        return;
    ListEditResult result{m_row, m_column, kId, std::nullopt, std::nullopt};
    if (!m_cancelled) {
        // Text and index are both set or both missing, so a cancelled choice carries neither.
        result.text = currentText();
        result.index = currentIndex();
    }
    Q_EMIT Ended(result);
    deleteLater();
}

CPlayerListCtrl::CPlayerListCtrl(int startEditDelay, QWidget* parent)
    : QTableView(parent), m_startEditDelay(startEditDelay)
{
    m_editTimer.setSingleShot(true);
    // Inserting or removing rows sets `m_editRow` to -1 without stopping the timer; the test here
    // drops such a pending edit.
    connect(&m_editTimer, &QTimer::timeout, this, [this] {
        if (m_editRow >= 0 && doLabelEdit)
            doLabelEdit(m_editRow, m_editColumn);
    });
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own editors stay shut, so that the ones opened through `doLabelEdit` are alone over the
    // cells.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, moves would arrive only while a button is held, and the hot row would not
    // follow the mouse.
    setMouseTracking(true);
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    m_quietTimer.setSingleShot(true);
    // While `CloseWhenQuiet` answers false the question is put again 3 seconds later; after true
    // the timer rests until the next sound.
    connect(&m_quietTimer, &QTimer::timeout, this, [this] {
        if (!m_sounds.CloseWhenQuiet())
            m_quietTimer.start(kSoundDeviceKept);
    });
    for (const bool selected : {false, true}) {
        // A child of the viewport, so that row and column viewport positions can be used for it as
        // they are.
        auto* button = new AlphaButton(viewport());
        button->setObjectName(selected ? QStringLiteral("removeSelected") : QStringLiteral("removeMouseover"));
        button->setProperty("controlId", selected ? kRemoveSelectedId : kRemoveMouseoverId);
        button->setText(QStringLiteral("\u2715"));
        m_texts.Set(*button, &QWidget::setToolTip, kRemoveFileText);
        button->resize(kRemoveButtonSize, kRemoveButtonSize);
        button->hide();
        // The row is read at the time of the click, so one connection serves whichever row the
        // button stands beside.
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_hotRow >= 0)
                Q_EMIT RemoveHotRow(m_hotRow);
        });
        (selected ? m_removeSelected : m_removeMouseover) = button;
    }
}

// Members such as `endLabelEdit` are destroyed before the base class deletes the child widgets, so
// the connections to this object have to be cut here, while it is still whole.
CPlayerListCtrl::~CPlayerListCtrl()
{
    // An editor that loses the focus while the list goes would report to what is left of it.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// Gives the cell's visible rectangle in viewport coordinates, or nothing for a missing model, a
// row or column out of range, or a column too narrow to edit. It may scroll the list.
std::optional<QRect> CPlayerListCtrl::PrepareCellRect(int row, int column)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return std::nullopt;
    if (column < 0 || column >= model()->columnCount() || columnWidth(column) <= kNarrowestEditableColumn)
        return std::nullopt;
    const QModelIndex index = model()->index(row, column);
    // Scrolls the cell into view, horizontally as well.
    scrollTo(index, QAbstractItemView::EnsureVisible);
    // Read after the scroll, which moves the cell. In a viewport 200 wide, a cell from 0 to 299 is
    // cut to end at 199 and then starts at 1, with its bottom one pixel higher.
    QRect cell = visualRect(index);
    cell.setRight(std::min(cell.right(), viewport()->width() - 1));
    cell.adjust(1, 0, 0, -1);
    return cell;
}

// Returns null when the cell cannot be edited. The editor deletes itself once it has ended, so the
// pointer must not be kept beyond that.
CInPlaceEdit* CPlayerListCtrl::ShowInPlaceEdit(int row, int column)
{
    const std::optional<QRect> cell = PrepareCellRect(row, column);
    if (!cell)
        return nullptr;
    const QModelIndex index = model()->index(row, column);
    auto* edit = new CInPlaceEdit(viewport(), row, column, index.data().toString());
    // The horizontal part of the model's alignment is kept, and left is used when it names none. A
    // right-aligned cell is thus edited right-aligned, centred on its height whatever the model
    // says.
    const Qt::Alignment alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    edit->setAlignment((alignment & Qt::AlignHorizontal_Mask ? alignment & Qt::AlignHorizontal_Mask : Qt::AlignLeft) |
                       Qt::AlignVCenter);
    edit->setGeometry(*cell);
    m_edited = false;
    connect(edit, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(edit, &CInPlaceEdit::Ended, this, &CPlayerListCtrl::OnEditorEnded);
    edit->show();
    // An editor that still holds the focus elsewhere in the list loses it here and so reports its
    // result.
    edit->setFocus();
    return edit;
}

CInPlaceComboBox* CPlayerListCtrl::ShowInPlaceComboBox(int row, int column, const QStringList& choices, int selected)
{
    const std::optional<QRect> cell = PrepareCellRect(row, column);
    if (!cell)
        return nullptr;
    auto* combo = new CInPlaceComboBox(viewport(), row, column, choices, selected);
    combo->setFont(font());
    combo->setGeometry(*cell);
    // Choices narrower than the cell get a list as wide as the cell: 80 pixels of text over a cell
    // of 120 gives 120.
    if (combo->view()->sizeHintForColumn(0) < cell->width())
        combo->view()->setMinimumWidth(cell->width());
    m_edited = false;
    connect(combo, &QComboBox::activated, this, [this] { m_edited = true; });
    connect(combo, &CInPlaceComboBox::Ended, this, &CPlayerListCtrl::OnEditorEnded);
    combo->show();
    combo->setFocus();
    return combo;
}

// Both kinds of editor report here. The owner has the result before the list takes the focus back,
// and must allow for an unset text after a cancel.
void CPlayerListCtrl::OnEditorEnded(const ListEditResult& result)
{
    if (endLabelEdit)
        endLabelEdit(result);
    setFocus();
}

int CPlayerListCtrl::HitTestEx(QPoint point, int* column) const
{
    // On a miss `column` is left as it was, so callers give it a starting value.
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return -1;
    if (column)
        *column = index.column();
    return index.row();
}

int CPlayerListCtrl::GetBottomIndex() const
{
    // With three rows of 40 in a viewport 200 high nothing lies at pixel 199, so the last row, 2,
    // is the answer. An empty list gives -1, which ends a loop up to this index before it starts.
    const int bottom = rowAt(viewport()->height() - 1);
    return bottom >= 0 ? bottom : (model() ? model()->rowCount() - 1 : -1);
}

bool CPlayerListCtrl::IsOnPicture(QPoint point) const
{
    if (!pictureRect || !model() || model()->rowCount() == 0)
        return false;
    const int row = rowAt(point.y());
    if (row < 0)
        return false;
    // The row is taken as wide as the viewport, starting at 0, whatever its columns measure;
    // `pictureRect` has to reckon from the same rectangle.
    const QRect rowRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    return pictureRect(rowRect).contains(point);
}

void CPlayerListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const bool onPicture = openRow && IsOnPicture(point);
    QTableView::mousePressEvent(event);
    // A press on the picture opens the row and leaves the remembered edit row and a running edit
    // timer alone.
    if (onPicture) {
        openRow(rowAt(point.y()));
        return;
    }

    // Any click ends a wait for the editor; a second click on the cell starts it again.
    m_editTimer.stop();
    int column = 0;
    const int row = HitTestEx(point, &column);
    if (row < 0) {
        m_editRow = -1;
        return;
    }
    // The first press on a row only remembers and selects it. With row 2 remembered, a press in
    // row 2 goes on to ask about editing, in whichever column it falls.
    if (row != m_editRow) {
        m_editRow = row;
        m_editColumn = column;
        selectRow(row);
        return;
    }
    m_editColumn = column;
    if (!beginLabelEdit || !beginLabelEdit(m_editRow, m_editColumn))
        return;
    if (m_startEditDelay <= 0) {
        if (doLabelEdit)
            doLabelEdit(m_editRow, m_editColumn);
        return;
    }
    // The editor opens once the delay has run out, once however many clicks came meanwhile, for the last cell.
    m_editTimer.start(m_startEditDelay);
}

void CPlayerListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Only the height counts, so space to the right of the columns belongs to the row too.
    SetHotRow(rowAt(point.y()));
    // The hand shows under the same two conditions that make a left press open the row.
    viewport()->setCursor(IsOnPicture(point) && openRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void CPlayerListCtrl::leaveEvent(QEvent* event)
{
    // A leave event can come while the pointer is still over the list; the hot row is then kept.
    if (model() && model()->rowCount() > 0 && !rect().contains(mapFromGlobal(QCursor::pos())))
        SetHotRow(-1);
    PlaceRemoveButtons();
    QTableView::leaveEvent(event);
}

bool CPlayerListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (!index.isValid()) {
            QToolTip::hideText();
            return true;
        }
        // Cells without a tooltip of their own show their display text. The cell's rectangle makes
        // Qt hide the tip when the mouse moves out of it.
        QString text = index.data(Qt::ToolTipRole).toString();
        if (text.isEmpty())
            text = index.data().toString();
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void CPlayerListCtrl::SetHotRow(int row)
{
    // Moves within one row stop here; otherwise each would repaint the list and sound again.
    if (row == m_hotRow)
        return;
    m_hotRow = row;
    viewport()->update();
    PlaceRemoveButtons();
    Q_EMIT ThumbnailsWanted();
    if (row >= 0)
        PlaySound(m_hoverSound, "hover");
}

void CPlayerListCtrl::PlaceRemoveButtons()
{
    // Both are hidden first, so the early return for a missing or outdated hot row leaves none on
    // screen.
    m_removeMouseover->hide();
    m_removeSelected->hide();
    if (m_hotRow < 0 || !model() || m_hotRow >= model()->rowCount())
        return;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(m_hotRow, {});
    AlphaButton* button = selected ? m_removeSelected : m_removeMouseover;
    const QRect place = RemoveButtonRect(m_hotRow);
    m_removeMouseover->setGeometry(place);
    m_removeSelected->setGeometry(place);
    button->show();
    button->raise();
}

QRect CPlayerListCtrl::RemoveButtonRect(int row) const
{
    // The right edge comes from the visible columns and so follows horizontal scrolling; if that
    // yields nothing above 0, the viewport's width stands in.
    int rowRight = 0;
    for (int column = 0; model() && column < model()->columnCount(); ++column) {
        if (!isColumnHidden(column))
            rowRight = std::max(rowRight, columnViewportPosition(column) + columnWidth(column));
    }
    if (rowRight <= 0)
        rowRight = viewport()->width();
    const QSize size = m_removeMouseover->size();
    // Without skin measures a row ending at 300 and a button 18 wide give a right edge of 296 and
    // a left of 278. With a skin rectangle from 250, 20 wide, and a frame of 300, a row ending at
    // 320 gives 320 + 250 + 20 - 300 = 290.
    const int right = m_itemFrameWidth > 0 && !m_removeSkinRect.isEmpty()
                          ? rowRight + m_removeSkinRect.left() + m_removeSkinRect.width() - m_itemFrameWidth
                          : rowRight - kRemoveButtonMargin;
    return {QPoint(right - size.width(), rowViewportPosition(row) + (rowHeight(row) - size.height()) / 2), size};
}

void CPlayerListCtrl::LoadRemoveButtons(const QString& skinFile)
{
    for (const auto& [button, section] : {std::pair{m_removeMouseover.data(), "Ctrl.PlaylistRemoveButtonMouseover"},
                                          std::pair{m_removeSelected.data(), "Ctrl.PlaylistRemoveButtonSelected"}}) {
        button->SetImages(
            LoadSkinBitmap(skinFile, section, "ImageNormal"), LoadSkinBitmap(skinFile, section, "ImageActive"),
            LoadSkinBitmap(skinFile, section, "ImageDown"), LoadSkinBitmap(skinFile, section, "ImageGray"));
        // Must come before the place is worked out below, which centres the button by its size.
        button->resize(button->HasImages() ? button->NormalImage().size()
                                           : QSize(kRemoveButtonSize, kRemoveButtonSize));
    }
    // Both buttons take the mouse-over one's place and size.
    const QRect skinRect = ReadSkinRect(skinFile, "Ctrl.PlaylistRemoveButtonMouseover", "ImagePos");
    const QSize size = m_removeMouseover->size();
    // A button 20 wide in a skin rectangle that starts at 10 and is 30 wide is put at 10 + (30 -
    // 20) / 2 = 15.
    m_removeSkinRect = skinRect.isEmpty() ? QRect()
                                          : QRect(QPoint(skinRect.left() + (skinRect.width() - size.width()) / 2,
                                                         skinRect.top() + (skinRect.height() - size.height()) / 2),
                                                  size);
    m_removeSelected->resize(size);
    m_itemFrameWidth = ReadSkinRect(skinFile, "Ctrl.Playlist", "ItemRect").width();
    PlaceRemoveButtons();
}

void CPlayerListCtrl::SetSounds(const QByteArray& selected, const QByteArray& hover)
{
    // Parsed once here rather than at each play; a sound without a value is passed over by
    // `PlaySound`.
    m_selectedSound = ParseWaveFile(AsBytes(selected));
    m_hoverSound = ParseWaveFile(AsBytes(hover));
}

void CPlayerListCtrl::PlaySound(const std::optional<WaveSound>& sound, const char* name)
{
    if (!sound)
        return;
    // The sound plays on the device's thread, so the list goes on answering while it is heard.
    m_sounds.Play(*sound);
    // Only the pointer is kept, so `name` has to outlive the list, as the string literals passed
    // here do.
    m_lastSound = name;
    ++m_soundsPlayed;
    m_quietTimer.start(kSoundDeviceKept);
}

void CPlayerListCtrl::SetBackgroundImage(const QImage& image)
{
    m_background = image;
    viewport()->update();
}

void CPlayerListCtrl::paintEvent(QPaintEvent* event)
{
    // The painter must be gone before the base class paints, since two painters cannot be active
    // on the viewport at once.
    if (!m_background.isNull()) {
        QPainter painter(viewport());
        painter.drawImage(viewport()->rect(), m_background);
    }
    QTableView::paintEvent(event);
}

void CPlayerListCtrl::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    viewport()->update();
    Q_EMIT ThumbnailsWanted();
}

void CPlayerListCtrl::setModel(QAbstractItemModel* model)
{
    // The view gets a new selection model along with the model, so the connection has to be made
    // afterwards, and again for every model.
    QTableView::setModel(model);
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CPlayerListCtrl::OnSelectionChanged);
}

void CPlayerListCtrl::OnSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    // The model reports only what changed: rows in `selected` were not selected before.
    if (selected.isEmpty())
        return;
    PlaceRemoveButtons();
    PlaySound(m_selectedSound, "selected");
    Q_EMIT ThumbnailsWanted();
}

void CPlayerListCtrl::RedrawBackground()
{
    Q_EMIT ThumbnailsWanted();
    viewport()->update();
}

void CPlayerListCtrl::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // Row numbers may have shifted, so the next press counts as a first one.
    m_editRow = -1;
    QTableView::rowsInserted(parent, start, end);
}

void CPlayerListCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    m_editRow = -1;
    // Rows from `start` on disappear or move up. Removing rows 3 to 4 clears a hot row 5, while a
    // hot row 2 keeps its number.
    if (m_hotRow >= start)
        m_hotRow = -1;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model now; the buttons are placed from the event loop, when the
    // removal is over.
    QTimer::singleShot(0, this, &CPlayerListCtrl::PlaceRemoveButtons);
}

void CPlayerListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    PlaceRemoveButtons();
    Q_EMIT ThumbnailsWanted();
}

void CPlayerListCtrl::scrollContentsBy(int dx, int dy)
{
    // The buttons are placed after the scroll, when the row positions are the new ones.
    QTableView::scrollContentsBy(dx, dy);
    PlaceRemoveButtons();
    Q_EMIT ThumbnailsWanted();
}
