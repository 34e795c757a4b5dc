/*
 * Makes number rows for a property grid and changes the range, value or caption of rows that
 * exist. A new row is set up completely before it is handed to its category, which owns it from
 * then on.
 */
#include "effects/PanelGridItems.h"

#include <QSlider>
#include <QSpinBox>

CPropertyGridItemNumber* AddGridNumberItem(CPropertyGridCategory& parent, const QString& caption, int minimum,
                                           int maximum, int value, int height, int id)
{
    auto item = std::make_unique<CPropertyGridItemNumber>(caption, value);
    item->SetID(id);
    // A height of 0 leaves the row at the height it was made with.
    if (height != 0)
        item->SetHeight(height);
    item->AddSlider();
    item->SetRange(minimum, maximum);
    return parent.AddChildItem(std::move(item));
}

CPropertyGridItemNumber* AddGridNumberItemEx(CPropertyGridCategory& parent, const QString& caption, int minimum,
                                             int maximum, int value, int height, int id, QSlider** slider,
                                             QSpinBox** spin)
{
    CPropertyGridItemNumber* item = AddGridNumberItem(parent, caption, minimum, maximum, value, height, id);
    if (slider)
        *slider = item->Slider();
    if (spin)
        *spin = item->SpinButton();
    return item;
}

void SetGridItemRange(CPropertyGridItemNumber& item, int minimum, int maximum, int value)
{
    // The new limits go in before the number, which may lie outside the old ones.
    item.SetRange(minimum, maximum);
    item.SetNumber(value);
}

void SetGridItemCaption(CPropertyGridItem& item, const QString& text)
{
    if (item.GetCaption() != text)
        item.SetCaption(text);
}
