#pragma once

#include "effects/PanelGridItems.h"
#include "platform/ui/LanguageTexts.h"

#include <QListWidget>
#include <QToolButton>

/// The list of the 45 effects, each with its thumbnail.
class mdrToolRightbarViewEffect3DCtrl : public QListWidget {
    Q_OBJECT

public:
    static constexpr QSize kThumbnailSize{72, 59};

    explicit mdrToolRightbarViewEffect3DCtrl(QWidget* parent);
    /// Fills the list with the effects and their thumbnails; once.
    void Populate();

Q_SIGNALS:
    /// A row has become the selected one, by the user or by code.
    void RowSelected(int row);

protected:
    /// The effects' names follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void NameEffects();
};

/// The window that the grid shows for the list.
class CInplace3DListCtrl : public mdrToolRightbarViewEffect3DCtrl {
    Q_OBJECT

public:
    explicit CInplace3DListCtrl(QWidget* parent) : mdrToolRightbarViewEffect3DCtrl(parent) {}
};

using CCustomItem3DListCtrl = CCustomItemInplace<CInplace3DListCtrl>;

/// The task panel's 3D effects: picks one of 45 effects that the mixer draws over the whole picture, with up to two
/// sliders for its constants. The choice and the sliders' values are stored.
class mdrToolRightbarViewEffect3D : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTaskId = 33320;
    static constexpr int kTaskIcon = 24751;
    static constexpr int kCancelCommand = 33322;
    enum ItemId { kGridId = 24265, kRow1Id = 24155, kRow2Id = 24156 };

    explicit mdrToolRightbarViewEffect3D(QWidget* parent);

    void OnEffect3DCancel();
    void ShowEffectParams(const QString& text, int effect);
    void LoadEffectParams(int effect);
    void OnParamChanged(int effect);
    /// Gives the parameter table its defaults and takes up the stored effect with its stored values.
    void TakeStoredEffect();
    /// Fills the list and selects the current effect; the first showing does it.
    void CreateList();

    int CurrentEffect() const;
    CPropertyGrid& Grid() const { return *m_grid; }
    CPropertyGridItemNumber& Row(int index) const { return *(index == 0 ? m_row1 : m_row2); }
    QString CurrentEffectText() const { return m_current->GetValue(); }
    QToolButton& CancelButton() const { return *m_cancel; }
    /// Null until the grid has laid the list out.
    mdrToolRightbarViewEffect3DCtrl* List() const { return m_listItem->InplaceWindow(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// The panel's texts, and the current effect's name, follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void OnRowSelected(int row);
    void UpdateCommands();
    /// The current effect's name and its sliders' captions, in the interface's language.
    void ShowCurrentEffect();

    CPropertyGrid* m_grid = nullptr;
    QWidget* m_toolBar = nullptr;
    QToolButton* m_cancel = nullptr;
    CPropertyGridCategory* m_settings = nullptr;
    CPropertyGridItem* m_current = nullptr;
    CPropertyGridItemNumber* m_row1 = nullptr;
    CPropertyGridItemNumber* m_row2 = nullptr;
    CPropertyGridCategory* m_listCategory = nullptr;
    CCustomItem3DListCtrl* m_listItem = nullptr;
    /// Whether the current effect's name is shown with its number, as the stored one is at start.
    bool m_numbered = false;
    LanguageTexts m_texts{*this};
};

/// Reads the stored value of an effect's parameter into `target` when it is a 4-byte float within the range;
/// otherwise leaves the target as it is.
void ReadEffectParam(int effect, int index, float& target, float minimum, float maximum);
void WriteEffectParam(int effect, int index, float value);
