#pragma once

#include "platform/ui/PropertyGrid.h"

/// Puts a number row with a slider and a spin button as the last child of the category.
CPropertyGridItemNumber* AddGridNumberItem(CPropertyGridCategory& parent, const QString& caption, int minimum,
                                           int maximum, int value, int height, int id);
/// The same, and gives the slider and the spin button, which exist once the row is laid out.
CPropertyGridItemNumber* AddGridNumberItemEx(CPropertyGridCategory& parent, const QString& caption, int minimum,
                                             int maximum, int value, int height, int id, QSlider** slider,
                                             QSpinBox** spin);
void SetGridItemRange(CPropertyGridItemNumber& item, int minimum, int maximum, int value);
/// Changes and redraws the caption only when it differs.
void SetGridItemCaption(CPropertyGridItem& item, const QString& text);

/// A grid row that carries a panel's own window. With `fullHeight` the window fills the grid from the row's top to the
/// grid's bottom, and the row has no caption; it follows collapsing and resizing of the grid. The window is made when
/// the row is first laid out while visible, with control id 100.
template <class Inplace>
class CCustomItemInplace : public CPropertyGridItem {
public:
    static constexpr int kInplaceId = 100;

    CCustomItemInplace(const QString& caption, bool fullHeight, int option)
        : CPropertyGridItem(fullHeight ? QString() : caption),
          m_caption(caption),
          m_fullHeight(fullHeight),
          m_option(option)
    {}

    bool IsFullHeight() const override { return m_fullHeight; }
    /// True exactly when the third argument of the constructor was 0.
    bool IsPlainOption() const { return m_option == 0; }
    /// Null until the row was laid out while visible.
    Inplace* InplaceWindow() const { return static_cast<Inplace*>(ValueWidget()); }

protected:
    QWidget* CreateValueWidget(QWidget* parent) override
    {
        auto* window = new Inplace(parent);
        window->setProperty("controlId", kInplaceId);
        window->setCursor(Qt::ArrowCursor);
        return window;
    }
    void ShowValue() override {}

private:
    QString m_caption;
    bool m_fullHeight;
    int m_option;
};
