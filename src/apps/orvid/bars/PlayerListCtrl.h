#pragma once

#include "platform/audio/WaveSound.h"
#include "platform/ui/LanguageTexts.h"
#include "skin/AlphaButton.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <optional>

class QItemSelection;

/// The outcome of an in-place edit: the text, or nothing when it was cancelled; for a choice also its index.
struct ListEditResult {
    int row = -1;
    int column = -1;
    int editorId = 0;
    std::optional<QString> text;
    std::optional<int> index;
};

/// Free text over a cell. Escape cancels; the edit ends when the focus leaves.
class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kId = 11060;
    CInPlaceEdit(QWidget* parent, int row, int column, const QString& text);

Q_SIGNALS:
    void Ended(ListEditResult result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_row;
    int m_column;
    bool m_cancelled = false;
    bool m_ended = false;
};

/// A choice from a list over a cell.
class CInPlaceComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kId = 11000;
    CInPlaceComboBox(QWidget* parent, int row, int column, const QStringList& choices, int selected);

Q_SIGNALS:
    void Ended(ListEditResult result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showPopup() override;

private:
    void End();

    int m_row;
    int m_column;
    bool m_cancelled = false;
    bool m_ended = false;
};

/// A report list with cell editing in place: a second click on the selected row asks the owner whether the cell may be
/// edited, and then to open the editor; the editor's result comes back when it loses the focus. It tracks the row
/// under the mouse, beside which the remove button of its state appears, and can sound a click when the mouse moves
/// onto another row and when a row is selected.
class CPlayerListCtrl : public QTableView {
    Q_OBJECT

public:
    static constexpr int kRemoveMouseoverId = 33251;
    static constexpr int kRemoveSelectedId = 33252;

    /// With a delay above 0 the owner is asked to open the editor only once that many milliseconds have passed.
    explicit CPlayerListCtrl(int startEditDelay = 0, QWidget* parent = nullptr);
    ~CPlayerListCtrl() override;

    /// Owner's answers. Without `beginLabelEdit` nothing is editable.
    std::function<bool(int row, int column)> beginLabelEdit;
    std::function<void(int row, int column)> doLabelEdit;
    std::function<void(const ListEditResult&)> endLabelEdit;
    /// A click on a row's picture; unset for lists whose pictures open nothing.
    std::function<void(int row)> openRow;
    /// The rectangle of a row's picture, relative to the row's rectangle; empty for none.
    std::function<QRect(const QRect& rowRect)> pictureRect;

    CInPlaceEdit* ShowInPlaceEdit(int row, int column);
    CInPlaceComboBox* ShowInPlaceComboBox(int row, int column, const QStringList& choices, int selected);
    std::optional<QRect> PrepareCellRect(int row, int column);
    /// The row under the point, or -1, and its column.
    int HitTestEx(QPoint point, int* column) const;
    int GetBottomIndex() const;
    /// The id of the tooltip of a cell.
    static int ToolTipId(int row, int column) { return row * 1024 + column % 1024 + 1; }

    int HotRow() const { return m_hotRow; }
    void PlaceRemoveButtons();
    /// Where the remove buttons stand beside a row, in the viewport: the right edge is the row's right edge plus the
    /// right edge of the mouse-over button's skin rectangle less the width of the skin's playlist item frame, so that
    /// the button keeps its place in the row's picture; centred on the row's height. Without those skin keys, 4 pixels
    /// in from the row's right edge.
    QRect RemoveButtonRect(int row) const;
    void RedrawBackground();
    AlphaButton* RemoveButton(bool selected) const { return selected ? m_removeSelected : m_removeMouseover; }
    /// The remove buttons' pictures from the skin file's sections "Ctrl.PlaylistRemoveButtonMouseover" and
    /// "Ctrl.PlaylistRemoveButtonSelected", and their place from the first one's "ImagePos" and the width of "ItemRect"
    /// of "Ctrl.Playlist"; without them the buttons draw a plain cross.
    void LoadRemoveButtons(const QString& skinFile);
    /// Whole sound files, played when a row becomes selected and when the mouse moves onto another row. An empty or
    /// unreadable file is silence.
    void SetSounds(const QByteArray& selected, const QByteArray& hover);
    /// Drawn behind the rows, stretched over the list; null for none.
    void SetBackgroundImage(const QImage& image);
    const QImage& BackgroundImage() const { return m_background; }
    /// For the tests: which sound played last ("selected" or "hover") and how often sounds played.
    const char* LastSound() const { return m_lastSound; }
    int SoundsPlayed() const { return m_soundsPlayed; }

    void setModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    /// One of the remove buttons beside the hot row was pressed.
    void RemoveHotRow(int row);
    /// The thumbnails of the rows in view may be missing: the hot row, the selection or the view changed.
    void ThumbnailsWanted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetHotRow(int row);
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void PlaySound(const std::optional<WaveSound>& sound, const char* name);
    void OnEditorEnded(const ListEditResult& result);
    bool IsOnPicture(QPoint point) const;

    int m_startEditDelay;
    QTimer m_editTimer;
    int m_editRow = -1;
    int m_editColumn = 0;
    bool m_edited = false;
    int m_hotRow = -1;
    QPointer<AlphaButton> m_removeMouseover;
    QPointer<AlphaButton> m_removeSelected;
    QRect m_removeSkinRect; ///< In the row's picture, centred on the button's size; empty when the skin has none.
    int m_itemFrameWidth = 0;
    std::optional<WaveSound> m_selectedSound;
    std::optional<WaveSound> m_hoverSound;
    WaveSoundPlayer m_sounds;
    /// Lets the sound device go a while after the last click.
    QTimer m_quietTimer;
    const char* m_lastSound = "";
    int m_soundsPlayed = 0;
    QImage m_background;
    LanguageTexts m_texts{*this};
};
