/*
 * Builds a column of collapsible categories whose rows pair a caption with a control, and keeps
 * every item's value as a string. An edit goes from the control's signal to `OnUserValue`, which
 * stores the string, has `ShowValue` bring the control and its typed copy into line, and emits the
 * grid's `ValueChanged`; `SetValue` stores and shows without emitting it. Controls are mostly
 * disposable: a change of a category's rows makes its body anew in `Relayout`, and `ShowValue`
 * fills the new controls from the strings. The grid's layout holds headers and bodies in turn,
 * then a closing spacer that must stay last.
 */
#include "platform/ui/PropertyGrid.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalBlocker>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

/// A check box alone, or a control that says it is narrow, leaves its caption the room beside it.
bool IsNarrowControl(const QWidget& control)
{
    // A check box with a text of its own is not narrow, and an unset `narrow` property reads as
    // false.
    const auto* check = qobject_cast<const QCheckBox*>(&control);
    return (check && check->text().isEmpty()) || control.property("narrow").toBool();
}

// Red is in the low byte, then green, then blue: 33023 is 0x0080FF, which gives red 255, green 128
// and blue 0.
QColor FromColorref(uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

uint32_t ToColorref(const QColor& colour)
{
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

/// A line edit for the value with buttons after it.
QWidget* EditWithButtons(QWidget* parent, QLineEdit*& edit)
{
    // The line edit goes back through `edit` and takes the spare width. `AddButton` appends to
    // this same layout, so buttons come after it in the order of the calls.
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    edit = new QLineEdit(box);
    layout->addWidget(edit, 1);
    return box;
}

// `box` must already have a layout, as one made by `EditWithButtons` does.
QToolButton* AddButton(QWidget* box, const QString& text, int id)
{
    auto* button = new QToolButton(box);
    button->setText(text);
    button->setProperty("controlId", id);
    // A narrow row squeezes the value, not the button's caption.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    box->layout()->addWidget(button);
    return button;
}

} // namespace

CPropertyGridItem::CPropertyGridItem(QString caption, QString value)
    : m_caption(std::move(caption)), m_value(std::move(value))
{}

CPropertyGridItem::~CPropertyGridItem()
{
    // A kept control has no parent while its row is out of sight, so no body would delete it; the
    // item has to.
    delete m_widget;
}

void CPropertyGridItem::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The label gets the caption unbroken. Where the rows are fitted, `BreakCaptions` sees that
    // the text differs from the lines it laid out last and takes it as a new caption.
    if (m_label)
        m_label->setText(caption);
    Q_EMIT CaptionChanged();
}

// Does not emit `ValueChanged` itself: this is the way in for the program's values, `OnUserValue`
// the one for the user's.
void CPropertyGridItem::SetValue(const QString& value)
{
    m_value = value;
    ShowValue();
}

void CPropertyGridItem::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // A row comes or goes only by making the category's body again. Before the item is added to a
    // category the flag is just kept, and `Relayout` reads it later.
    if (m_category)
        m_category->Relayout();
}

void CPropertyGridItem::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // A control made later gets the same state from `Relayout`.
    if (m_widget)
        m_widget->setEnabled(!readOnly);
}

QWidget* CPropertyGridItem::CreateValueWidget(QWidget* parent)
{
    QLineEdit* edit = nullptr;
    QWidget* box = EditWithButtons(parent, edit);
    m_edit = edit;
    // `editingFinished` comes on Enter and again when the focus leaves, changed or not; the
    // comparison lets only a new text through.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        if (edit->text() != m_value)
            OnUserValue(edit->text());
    });
    return box;
}

void CPropertyGridItem::ShowValue()
{
    // Setting an equal text again would still move the cursor to the end and clear the undo
    // history.
    if (m_edit && m_edit->text() != m_value)
        m_edit->setText(m_value);
}

// The value is stored and shown before the signal goes out, so a listener that asks the item gets
// the new value. An item outside any category has no grid to tell and stays silent.
void CPropertyGridItem::OnUserValue(const QString& value)
{
    m_value = value;
    ShowValue();
    if (m_category)
        Q_EMIT m_category->Grid().ValueChanged(*this);
}

CPropertyGridItemNumber::CPropertyGridItemNumber(QString caption, int value)
    : CPropertyGridItem(std::move(caption), QString::number(value)), m_number(value)
{}

void CPropertyGridItemNumber::SetNumber(int number)
{
    m_number = number;
    SetValue(QString::number(number));
}

void CPropertyGridItemNumber::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    // A range that leaves out the shown number makes the control clamp it, and the control's
    // handler passes the clamped number on as an edit: with 80 shown, a range of 0 to 50 reports
    // 50.
    for (QSpinBox* spin : {m_spin.data()})
        if (spin)
            spin->setRange(minimum, maximum);
    if (m_slider)
        m_slider->setRange(minimum, maximum);
}

QWidget* CPropertyGridItemNumber::CreateValueWidget(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (m_hasSlider) {
        m_slider = new QSlider(Qt::Horizontal, box);
        // Set before the signal is connected, so that a clamp of the slider's initial value is not
        // taken for an edit. The same holds for the spin box below.
        m_slider->setRange(m_minimum, m_maximum);
        layout->addWidget(m_slider, 1);
        // Slider and spin box follow each other through `m_number`. Dragging to 40 stores 40, and
        // `OnUserValue` moves the spin box by way of `ShowValue`; the spin box's handler then
        // finds 40 already stored and stops, so the edit is reported once.
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
            if (value != m_number) {
                m_number = value;
                OnUserValue(QString::number(value));
            }
        });
    }
    m_spin = new QSpinBox(box);
    m_spin->setRange(m_minimum, m_maximum);
    layout->addWidget(m_spin, m_hasSlider ? 0 : 1);
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (value != m_number) {
            m_number = value;
            OnUserValue(QString::number(value));
        }
    });
    return box;
}

void CPropertyGridItemNumber::ShowValue()
{
    // `m_number` must change before the controls do: their handlers then find it equal and do not
    // report a number within the range as the user's. A text that is no number becomes 0.
    m_number = GetValue().toInt();
    if (m_spin && m_spin->value() != m_number)
        m_spin->setValue(m_number);
    if (m_slider && m_slider->value() != m_number)
        m_slider->setValue(m_number);
}

CPropertyGridItemBool::CPropertyGridItemBool(QString caption, bool value)
    : CPropertyGridItem(std::move(caption), value ? QStringLiteral("1") : QStringLiteral("0")), m_bool(value)
{}

void CPropertyGridItemBool::SetBool(bool value)
{
    SetValue(value ? QStringLiteral("1") : QStringLiteral("0"));
}

QWidget* CPropertyGridItemBool::CreateValueWidget(QWidget* parent)
{
    m_check = new QCheckBox(parent);
    // `m_bool` is left to `ShowValue`, which `OnUserValue` calls.
    connect(m_check, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked != m_bool)
            OnUserValue(checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    return m_check;
}

void CPropertyGridItemBool::ShowValue()
{
    // Any text but "1" is off. `m_bool` is set before the check box, so that the `toggled` it
    // sends finds nothing changed.
    m_bool = GetValue() == u"1";
    if (m_check && m_check->isChecked() != m_bool)
        m_check->setChecked(m_bool);
}

// The base is initialised before `m_choices`, so `choices` is still whole when the text is looked
// up in it.
CPropertyGridItemEnum::CPropertyGridItemEnum(QString caption, QStringList choices, int index)
    : CPropertyGridItem(std::move(caption), choices.value(index)), m_choices(std::move(choices)), m_index(index)
{}

void CPropertyGridItemEnum::SetIndex(int index)
{
    m_index = index;
    SetValue(m_choices.value(index));
}

// The choice is kept by its text, not its place: with B chosen from A, B, C, the new choices B, C
// give index 0. `fallback` is used only when the text is gone.
void CPropertyGridItemEnum::SetChoices(QStringList choices, int fallback)
{
    m_choices = std::move(choices);
    if (m_combo) {
        // Refilling the box chooses nothing of the user's.
        const QSignalBlocker quiet(m_combo);
        m_combo->clear();
        m_combo->addItems(m_choices);
    }
    const qsizetype kept = m_choices.indexOf(GetValue());
    SetIndex(kept >= 0 ? int(kept) : fallback);
}

QWidget* CPropertyGridItemEnum::CreateValueWidget(QWidget* parent)
{
    m_combo = new QComboBox(parent);
    // Filled before the signal is connected, since adding to an empty box selects its first entry.
    m_combo->addItems(m_choices);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index != m_index && index >= 0) {
            m_index = index;
            OnUserValue(m_choices.value(index));
        }
    });
    return m_combo;
}

void CPropertyGridItemEnum::ShowValue()
{
    // The index is found again from the text, so of two equal choices the first is shown, and a
    // text not among the choices gives -1, which leaves the box without a selection.
    m_index = int(m_choices.indexOf(GetValue()));
    if (m_combo && m_combo->currentIndex() != m_index)
        m_combo->setCurrentIndex(m_index);
}

CCustomItemFileBox::CCustomItemFileBox(QString caption, QString value, QString nameFilter)
    : CPropertyGridItem(std::move(caption), std::move(value)), m_nameFilter(std::move(nameFilter))
{}

QWidget* CCustomItemFileBox::CreateValueWidget(QWidget* parent)
{
    QWidget* box = CPropertyGridItem::CreateValueWidget(parent);
    m_browse = AddButton(box, m_browseCaption, kBrowseButtonId);
    connect(m_browse, &QToolButton::clicked, this, [this, box] {
        // The dialog opens at the current value and returns an empty string when cancelled, which
        // leaves the value alone.
        const QString file = QFileDialog::getOpenFileName(box, GetCaption(), GetValue(), m_nameFilter);
        if (!file.isEmpty())
            OnUserValue(file);
    });
    return box;
}

CCustomItemFolderBox::CCustomItemFolderBox(QString caption, QString value)
    : CPropertyGridItem(std::move(caption), std::move(value))
{}

void CCustomItemFolderBox::SetButtonTexts(QString browse, QString open)
{
    // Only stored: buttons that exist already keep their texts until the row's control is made
    // again.
    m_browseText = std::move(browse);
    m_openText = std::move(open);
}

QWidget* CCustomItemFolderBox::CreateValueWidget(QWidget* parent)
{
    QWidget* box = CPropertyGridItem::CreateValueWidget(parent);
    QToolButton* browse = AddButton(box, m_browseText, kBrowseButtonId);
    browse->setObjectName(QStringLiteral("folderBrowse"));
    connect(browse, &QToolButton::clicked, this, [this, box] {
        const QString folder = QFileDialog::getExistingDirectory(box, GetCaption(), GetValue());
        if (!folder.isEmpty())
            OnUserValue(folder);
    });
    QToolButton* open = AddButton(box, m_openText, kOpenButtonId);
    // Without a text the button would be blank, so it shows the style's open-folder icon.
    if (m_openText.isEmpty())
        open->setIcon(box->style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(open, &QToolButton::clicked, this, [this] {
        if (!GetValue().isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(GetValue()));
    });
    return box;
}

CCustomItemColor::CCustomItemColor(QString caption, uint32_t colorref)
    : CPropertyGridItem(std::move(caption), QString::number(colorref)), m_colorref(colorref)
{}

void CCustomItemColor::SetColor(uint32_t colorref)
{
    SetValue(QString::number(colorref));
}

QWidget* CCustomItemColor::CreateValueWidget(QWidget* parent)
{
    m_button = new QToolButton(parent);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_button->setAutoRaise(false);
    connect(m_button, &QToolButton::clicked, this, [this] {
        const QColor colour = QColorDialog::getColor(FromColorref(m_colorref), m_button, GetCaption());
        // A cancelled dialog returns an invalid colour; picking the present colour again is no
        // edit either.
        if (colour.isValid() && ToColorref(colour) != m_colorref)
            OnUserValue(QString::number(ToColorref(colour)));
    });
    return m_button;
}

void CCustomItemColor::ShowValue()
{
    // The value is the colorref in decimal, so 255 is pure red and shows as #FF0000. The number is
    // taken over even while there is no button.
    m_colorref = GetValue().toUInt();
    if (!m_button)
        return;
    const QColor colour = FromColorref(m_colorref);
    m_button->setText(colour.name().toUpper());
    // A swatch beside the name, on the button's own ground, so that a light colour leaves the text readable.
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    m_button->setIcon(QIcon(swatch));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setStyleSheet({});
}

CPropertyGridCategory::CPropertyGridCategory(CPropertyGrid& grid, QString caption)
    : m_grid(grid), m_caption(std::move(caption))
{}

CPropertyGridCategory::~CPropertyGridCategory()
{
    // The items go first and delete their own controls, parented or not; the body then takes only
    // the labels and containers left in it.
    m_items.clear();
    delete m_body;
    delete m_header;
}

void CPropertyGridCategory::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (m_header)
        m_header->setText(m_caption);
}

void CPropertyGridCategory::Add(std::unique_ptr<CPropertyGridItem> item)
{
    // The category must be known before the item can report edits or ask for a new layout.
    item->m_category = this;
    m_items.push_back(std::move(item));
    Relayout();
}

void CPropertyGridCategory::Expand()
{
    m_expanded = true;
    Relayout();
}

void CPropertyGridCategory::Collapse()
{
    m_expanded = false;
    Relayout();
}

void CPropertyGridCategory::Build()
{
    m_header = new QToolButton(&m_grid);
    m_header->setText(m_caption);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setAutoRaise(true);
    m_header->setCheckable(true);
    m_header->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));
    // A click also toggles the checkable header by itself; `Relayout` then sets the mark from
    // `m_expanded`, which alone decides.
    QObject::connect(m_header, &QToolButton::clicked, this, [this](bool) { m_expanded ? Collapse() : Expand(); });
    m_grid.m_layout->addWidget(m_header);
    Relayout();
}

// Makes the body anew from the items. Controls that are not kept are deleted and replaced, so a
// pointer to one must not be held across this call.
void CPropertyGridCategory::Relayout()
{
    // Until `Build` has made the header there is nothing to lay out.
    if (!m_header)
        return;
    m_header->setChecked(m_expanded);
    m_header->setArrowType(m_expanded ? Qt::DownArrow : Qt::RightArrow);

    // Controls that keep their state move to the new body instead of being made again.
    for (const auto& item : m_items)
        if (item->KeepsValueWidget() && item->m_widget)
            item->m_widget->setParent(nullptr);
    // Deletes the labels and every control still parented to the body, which is why the kept ones
    // had to be taken out first.
    delete m_body;
    m_body = new QWidget(&m_grid);
    auto* layout = new QGridLayout(m_body);
    layout->setContentsMargins(4, 0, 3, 2);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(2);
    // Captions, controls, and a column for narrow controls such as check boxes, whose captions take the room that the
    // control does not need.
    layout->setColumnMinimumWidth(0, m_grid.CaptionWidth());
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(2, 0);
    bool fills = false;
    int row = 0;
    for (const auto& item : m_items) {
        if (!item->IsVisible() || !m_expanded) {
            // Made now all the same, so that whoever feeds it finds it while the row is out of sight.
            if (item->KeepsValueWidget() && !item->m_widget && !item->IsFullHeight())
                item->m_widget = item->CreateValueWidget(nullptr);
            // Without a parent a shown control would be a window of its own.
            if (item->m_widget && item->KeepsValueWidget())
                item->m_widget->hide();
            continue;
        }
        // A full-height item spans all three columns without a caption, and is sent neither the
        // read-only state nor `ShowValue` here.
        if (item->IsFullHeight()) {
            if (!item->m_widget)
                item->m_widget = item->CreateValueWidget(m_body);
            item->m_widget->setParent(m_body);
            layout->addWidget(item->m_widget, row, 0, 1, 3);
            layout->setRowStretch(row, 1);
            // Changing a widget's parent hides it, so a control that moved has to be shown again.
            item->m_widget->show();
            fills = true;
        } else {
            // A caption above takes a row of its own: with `row` at 3 the label goes into 3, the
            // control into 4, and the next item begins at 5.
            const bool above = item->HasCaptionAbove();
            item->m_label = new QLabel(item->GetCaption(), m_body);
            if (above)
                layout->addWidget(item->m_label, row++, 0, 1, 3);
            if (item->KeepsValueWidget() && item->m_widget) {
                item->m_widget->setParent(m_body);
                item->m_widget->show();
            } else {
                item->m_widget = item->CreateValueWidget(m_body);
            }
            // A height of 0 leaves the control its natural one.
            if (item->GetHeight() > 0)
                item->m_widget->setFixedHeight(item->GetHeight());
            item->m_widget->setEnabled(!item->IsReadOnly());
            // `CaptionRoom` in GridRows.cpp tells the cases apart by the label's column span: 1
            // for the caption column, 2 beside a narrow control in column 2, and 3 above the
            // control. Change the spans there as well.
            const bool narrow = !above && IsNarrowControl(*item->m_widget);
            if (!above)
                layout->addWidget(item->m_label, row, 0, 1, narrow ? 2 : 1);
            if (above)
                layout->addWidget(item->m_widget, row, 0, 1, 3);
            else if (narrow)
                layout->addWidget(item->m_widget, row, 2, Qt::AlignCenter);
            else
                layout->addWidget(item->m_widget, row, 1, 1, 2);
            // A new control starts with its own default, such as an unchecked box, and gets the
            // item's value only here.
            item->ShowValue();
        }
        ++row;
    }
    // The body belongs right under its header, so a header at index 2 puts it at 3.
    const int at = m_grid.m_layout->indexOf(m_header) + 1;
    m_grid.m_layout->insertWidget(at, m_body, fills ? 1 : 0);
    m_body->setVisible(m_expanded);
    m_grid.Relayout();
}

CPropertyGrid::CPropertyGrid(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

CPropertyGrid::~CPropertyGrid()
{
    // Categories delete their headers, bodies and items while the grid they refer to is still
    // whole.
    m_categories.clear();
}

CPropertyGridCategory* CPropertyGrid::AddCategory(const QString& caption)
{
    m_categories.push_back(std::make_unique<CPropertyGridCategory>(*this, caption));
    CPropertyGridCategory* category = m_categories.back().get();
    // Categories go above the closing stretch.
    QLayoutItem* stretch = m_layout->takeAt(m_layout->count() - 1);
    // `Build` appends the header to the end of the layout, which is the right place only while the
    // spacer is out.
    category->Build();
    m_layout->addItem(stretch);
    // The spacer returns with a stretch factor of 0; this sets it again.
    Relayout();
    return category;
}

// Looks through hidden items and collapsed categories too. With a repeated id the first item in
// order is found, and with an unknown one the result is null.
CPropertyGridItem* CPropertyGrid::FindItem(int id) const
{
    for (const auto& category : m_categories)
        for (const auto& item : category->Items())
            if (item->GetID() == id)
                return item.get();
    return nullptr;
}

void CPropertyGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Button texts and the like are read only when a control is made, so new ones show once the
    // rows are made again.
    for (const auto& category : m_categories)
        category->Relayout();
    Relayout();
    // Whoever fits the rows to a narrow pane hears of their making as of any other, also while the grid is hidden.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void CPropertyGrid::SetCaptionWidth(int width)
{
    m_captionWidth = width;
    // The width is read only when a body is made, so each category needs a new one.
    for (const auto& category : m_categories)
        category->Relayout();
}

void CPropertyGrid::Relayout()
{
    // The closing stretch only takes space while no item fills the grid.
    bool fills = false;
    // A full-height item counts only while it can be seen; in a collapsed category it leaves the
    // spare height to the spacer.
    for (const auto& category : m_categories)
        for (const auto& item : category->Items())
            fills |= item->IsFullHeight() && item->IsVisible() && category->IsExpanded();
    // Takes the last entry for the spacer, so nothing may be left after it in the layout.
    if (m_layout->count() > 0)
        m_layout->setStretch(m_layout->count() - 1, fills ? 0 : 1);
}
