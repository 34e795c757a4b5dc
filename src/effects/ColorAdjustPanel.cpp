/*
 * Edits the product's colour adjustment through three level rows, a list of preset tints and a
 * cancel button. A change made in a row reaches the product through OnRowsChanged, which leaves
 * the rows alone; presets, the reset buttons and cancel go through SetColorAdjust, which stores
 * the colour and then writes it back into the rows. Both ways end in UpdateCommands, so the cancel
 * button follows what the product holds. The tint list exists only after the grid has laid it out,
 * so it is filled and connected when the panel is shown, not in the constructor.
 */
#include "effects/ColorAdjustPanel.h"

#include "content/ContentTexts.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/EffectPanelTexts.h"
#include "effects/MixedThumbnails.h"

#include <QHBoxLayout>

namespace {

// The rows go no lower than this, although the product can hold a lower level.
constexpr int kLeast = 32;
constexpr int kMost = 255;

/// A level with its slider and spin button, and a button beside them that puts all three levels back.
class LevelItem : public CPropertyGridItemNumber {
public:
    LevelItem(const QString& caption, int value, std::function<void()> reset)
        : CPropertyGridItemNumber(caption, value), m_reset(std::move(reset))
    {}

protected:
    // Extends the number row's own editor. The object name takes the item's ID, so SetID must have
    // run before the grid asks for this widget.
    QWidget* CreateValueWidget(QWidget* parent) override
    {
        QWidget* box = CPropertyGridItemNumber::CreateValueWidget(parent);
        auto* button = new QToolButton(box);
        button->setObjectName(QStringLiteral("colorAdjustReset%1").arg(GetID()));
        button->setProperty("controlId", mdrToolRightbarViewEffectAdjustColor::kResetButtonId);
        button->setIcon(PanelIcon(PanelGlyph::Repeat));
        button->setToolTip(Tr(kResetColorText));
        button->setAutoRaise(true);
        // With the item as context, the connection ends with the item or the button, whichever
        // goes first.
        connect(button, &QToolButton::clicked, this, [this] { m_reset(); });
        box->layout()->addWidget(button);
        return box;
    }

private:
    std::function<void()> m_reset;
};

} // namespace

mdrToolRightbarViewEffectAdjustColorCtrl::mdrToolRightbarViewEffectAdjustColorCtrl(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("colorAdjustList"));
    setViewMode(QListView::IconMode);
    setIconSize(kThumbnailSize);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setSpacing(4);
    // For the widget trace: each caption begins below its picture and the picture's margin.
    setProperty("textTop", kThumbnailSize.height() + 3);
}

void mdrToolRightbarViewEffectAdjustColorCtrl::Populate()
{
    // A second call would append the same rows again.
    if (count() != 0)
        return;
    // Row, thumbnail and colour are tied by index alone: OnPresetSelected looks the chosen row up
    // in the same kTints, so the names must keep that order too.
    std::vector<COLORREF> tints;
    for (const Tint& tint : kTints)
        tints.push_back(MakeColorRef(tint.red, tint.green, tint.blue));
    {
        // Silences the list's own signals while the rows go in; its model is a separate object and
        // still tells the view about them.
        const QSignalBlocker quiet(this);
        for (size_t row = 0; row < kTintNames.size(); ++row)
            new QListWidgetItem(this);
    }
    NameTints();
    // The colours move into the closure, so the drawing does not lean on this function's locals.
    DrawListThumbnails(*this, [tints = std::move(tints)](const ThumbnailDrawn& drawn) {
        MakeTintThumbnails(kThumbnailSize, tints, drawn);
    });
}

void mdrToolRightbarViewEffectAdjustColorCtrl::NameTints()
{
    // Bounded by the rows present, so a language change before Populate names nothing.
    for (int row = 0; row < count() && size_t(row) < kTintNames.size(); ++row)
        item(row)->setText(Tr(kTintNames[size_t(row)]));
}

void mdrToolRightbarViewEffectAdjustColorCtrl::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        NameTints();
}

mdrToolRightbarViewEffectAdjustColor::mdrToolRightbarViewEffectAdjustColor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("colorAdjustPanel"));
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("colorAdjustGrid"));
    m_grid->setProperty("controlId", int(kGridId));
    CPropertyGridCategory* settings = m_grid->AddCategory({});
    m_texts.Set(*settings, &CPropertyGridCategory::SetCaption, kColorAdjustSettingsText);
    const COLORREF colour = Product().Effects.colourAdjust;
    const uint8_t levels[] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
    const UiString* captions[] = {&kRedText, &kGreenText, &kBlueText};
    const int ids[] = {kRedId, kGreenId, kBlueId};
    for (size_t i = 0; i < 3; ++i) {
        // A stored level of 10 is shown as 32, and the product keeps its 10 until a row is
        // changed. The button puts back all three levels whichever row it sits in; the ID serves
        // only to return the focus to the row that was pressed.
        auto row = std::make_unique<LevelItem>(QString(), std::max<int>(levels[i], kLeast), [this, id = ids[i]] {
            SetColorAdjust(255, 255, 255);
            if (CPropertyGridItem* pressed = m_grid->FindItem(id); pressed && pressed->ValueWidget())
                pressed->ValueWidget()->setFocus();
        });
        // Set before the row joins the grid, because the ID goes into the name of its reset button
        // and selects its changes below.
        row->SetID(ids[i]);
        m_texts.Set(*row, &CPropertyGridItem::SetCaption, *captions[i]);
        row->SetHeight(24);
        row->AddSlider();
        row->SetRange(kLeast, kMost);
        m_rows[i] = settings->AddChildItem(std::move(row));
    }
    settings->Expand();
    CPropertyGridCategory* list = m_grid->AddCategory({});
    m_texts.Set(*list, &CPropertyGridCategory::SetCaption, kColorAdjustListText);
    m_listItem = list->AddChildItem(std::make_unique<CCustomItemColorAdjustListCtrl>(QString(), true, 0));
    list->Expand();
    // The grid reports changes of all its items through one signal, so the levels are picked out
    // by ID.
    connect(m_grid, &CPropertyGrid::ValueChanged, this, [this](CPropertyGridItem& item) {
        if (item.GetID() == kRedId || item.GetID() == kGreenId || item.GetID() == kBlueId)
            OnRowsChanged();
    });

    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("colorAdjustToolBar"));
    auto* layout = new QHBoxLayout(m_toolBar);
    layout->setContentsMargins(4, 4, 4, 4);
    m_cancel = new QToolButton(m_toolBar);
    m_cancel->setObjectName(QStringLiteral("colorAdjustCancel"));
    m_cancel->setProperty("controlId", kCancelCommand);
    m_cancel->setIcon(PanelIcon(PanelGlyph::Remove));
    m_texts.Set(*m_cancel, &QToolButton::setText, kEffectCancelText);
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_cancel->setAutoRaise(true);
    connect(m_cancel, &QToolButton::clicked, this, &mdrToolRightbarViewEffectAdjustColor::OnCancel);
    layout->addWidget(m_cancel);
    layout->addStretch(1);
    // Needs m_cancel, and gives it the right state for a colour that was already set.
    UpdateCommands();
}

void mdrToolRightbarViewEffectAdjustColor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // If the list is not there yet, nothing happens and a later show tries again. Once it has rows
    // the block is skipped, which keeps the connection single. Filling comes before connecting, so
    // it cannot apply a tint.
    if (mdrToolRightbarViewEffectAdjustColorCtrl* list = List(); list && list->count() == 0) {
        list->Populate();
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
            // A cleared selection is ignored: it does not put the levels back to 255.
            if (const QList<QListWidgetItem*> chosen = list->selectedItems(); !chosen.isEmpty())
                OnPresetSelected(list->row(chosen.front()));
        });
    }
}

// Stores the levels as given, without raising them to kLeast; the lowest that the presets pass is
// 128.
void mdrToolRightbarViewEffectAdjustColor::SetColorAdjust(uint8_t red, uint8_t green, uint8_t blue)
{
    Product().SetColourAdjust(MakeColorRef(red, green, blue));
    const uint8_t levels[] = {red, green, blue};
    for (size_t i = 0; i < 3; ++i)
        m_rows[i]->SetNumber(levels[i]);
    UpdateCommands();
}

void mdrToolRightbarViewEffectAdjustColor::OnRowsChanged()
{
    // Clamped before the cast, which would otherwise wrap: 300 would turn into 44 instead of 255.
    const auto level = [&](size_t i) { return uint8_t(std::clamp(m_rows[i]->GetNumber(), kLeast, kMost)); };
    Product().SetColourAdjust(MakeColorRef(level(0), level(1), level(2)));
    UpdateCommands();
}

void mdrToolRightbarViewEffectAdjustColor::OnCancel()
{
    SetColorAdjust(255, 255, 255);
    if (mdrToolRightbarViewEffectAdjustColorCtrl* list = List()) {
        const QSignalBlocker quiet(list);
        // With nothing selected, a click on the tint used last counts as a new selection and
        // applies it again.
        list->clearSelection();
    }
}

void mdrToolRightbarViewEffectAdjustColor::OnPresetSelected(int row)
{
    // The sign is tested before the cast to size_t; a row outside the table gives 255 for each
    // level.
    if (row >= 0 && size_t(row) < std::size(mdrToolRightbarViewEffectAdjustColorCtrl::kTints)) {
        const auto& tint = mdrToolRightbarViewEffectAdjustColorCtrl::kTints[row];
        SetColorAdjust(tint.red, tint.green, tint.blue);
    } else {
        SetColorAdjust(255, 255, 255);
    }
}

void mdrToolRightbarViewEffectAdjustColor::UpdateCommands()
{
    // The button is enabled only while there is an adjustment to take away.
    m_cancel->setEnabled(Product().Effects.colourAdjust.load() != EffectSelection::kNoColourAdjust);
}

void mdrToolRightbarViewEffectAdjustColor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar keeps its preferred height at the bottom and the grid gets the rest: with a height
    // of 400 and a bar of 32, the grid has 368. A panel lower than its bar gives the grid 0, not a
    // negative height.
    const int barHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_grid->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    // Two fifths of the width go to the captions, 120 of 300.
    m_grid->SetCaptionWidth(width() * 2 / 5);
}
