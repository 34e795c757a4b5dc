#pragma once

#include "effects/PanelGridItems.h"
#include "platform/base/Color.h"
#include "platform/ui/LanguageTexts.h"

#include <QListWidget>
#include <QToolButton>

/// The four preset tints as thumbnails.
class mdrToolRightbarViewEffectAdjustColorCtrl : public QListWidget {
    Q_OBJECT

public:
    struct Tint {
        uint8_t red, green, blue;
    };
    static constexpr Tint kTints[] = {{139, 139, 255}, {255, 139, 255}, {255, 132, 163}, {255, 255, 128}};
    static constexpr QSize kThumbnailSize{72, 59};

    explicit mdrToolRightbarViewEffectAdjustColorCtrl(QWidget* parent);
    void Populate();

protected:
    /// The tints' names follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void NameTints();
};

class CInplaceColorAdjustListCtrl : public mdrToolRightbarViewEffectAdjustColorCtrl {
    Q_OBJECT

public:
    explicit CInplaceColorAdjustListCtrl(QWidget* parent) : mdrToolRightbarViewEffectAdjustColorCtrl(parent) {}
};

using CCustomItemColorAdjustListCtrl = CCustomItemInplace<CInplaceColorAdjustListCtrl>;

/// The task panel's colour adjustment: the red, green and blue that every source's picture is multiplied by, set
/// with sliders or from four preset tints; 255 each leaves the picture as it is.
class mdrToolRightbarViewEffectAdjustColor : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTaskId = 33263;
    static constexpr int kTaskIcon = 24750;
    static constexpr int kCancelCommand = 33299;
    enum ItemId { kGridId = 24044, kRedId = 24045, kGreenId = 24046, kBlueId = 24047, kResetButtonId = 1 };

    explicit mdrToolRightbarViewEffectAdjustColor(QWidget* parent);

    void SetColorAdjust(uint8_t red, uint8_t green, uint8_t blue);
    void OnCancel();
    void OnPresetSelected(int row);

    CPropertyGrid& Grid() const { return *m_grid; }
    CPropertyGridItemNumber& Row(int index) const { return *m_rows[size_t(index)]; }
    QToolButton& CancelButton() const { return *m_cancel; }
    /// Null until the grid has laid the list out.
    mdrToolRightbarViewEffectAdjustColorCtrl* List() const { return m_listItem->InplaceWindow(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnRowsChanged();
    void UpdateCommands();

    CPropertyGrid* m_grid = nullptr;
    QWidget* m_toolBar = nullptr;
    QToolButton* m_cancel = nullptr;
    std::array<CPropertyGridItemNumber*, 3> m_rows{};
    CCustomItemColorAdjustListCtrl* m_listItem = nullptr;
    LanguageTexts m_texts{*this};
};
