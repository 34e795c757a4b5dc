/*
 * Keeps three places in step for the picked picture effect: the product's effect state, the shared
 * parameter table and the settings. A picked row sets the effect number, reads the stored
 * constants into the table and then shows them on the two sliders. A moved slider goes the other
 * way, from its grid row through the table to the settings. RowsOf serves both directions, since
 * it says which parameter a slider stands for. The table is used here under its own mutex. Effects
 * count from 1 and list rows from 0, so row 12 is effect 13, and effect 0 means none.
 */
#include "effects/Effect3DPanel.h"

#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/EffectPanelTexts.h"
#include "effects/MixedThumbnails.h"
#include "preview/Preview.h"
#include "preview/mixer/EffectParams.h"
#include "settings/Persistence.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <cstring>

namespace {

const QString kCurrentEffectName = QStringLiteral("postProcessingID");
// Both the top of the slider rows and the divisor between slider and parameter, so one step is a
// hundredth of the parameter's range.
constexpr int kSliderSteps = 100;

// Ties one slider to an index in the effect's parameter set. A null caption marks a slider that
// the effect doesn't use, and code tests it before it uses `param`.
struct RowSpec {
    const UiString* caption = nullptr;
    int param = -1;
};

struct EffectRows {
    RowSpec first;
    RowSpec second;
};

/// The rows that each effect's sliders edit, by effect number.
EffectRows RowsOf(int effect)
{
    switch (effect) {
    case 13:
    case 38:
    case 39:
    case 40:
        return {{&kHueText, 0}, {}};
    case 14:
        return {{&kDesaturationText, 0}, {&kTonedText, 1}};
    case 15:
        return {{&kAmountText, 0}, {}};
    case 16:
        return {{&kThresholdText, 0}, {}};
    case 17:
        return {{&kBrightnessText, 0}, {&kContrastText, 1}};
    case 23:
        // The index need not match the slider's place: here the first slider edits parameter 2 and
        // the second parameter 3. The index is also part of the name the value is stored under.
        return {{&kMText, 2}, {&kNText, 3}};
    case 25:
        return {{&kEffectLeftText, 0}, {&kEdgeText, 1}};
    case 26:
        return {{&kDensityText, 0}, {}};
    case 27:
        return {{&kTilesText, 0}, {}};
    case 28:
    case 29:
        return {{&kVerticalText, 0}, {&kHorizontalText, 1}};
    case 31:
        return {{&kBlurAmountText, 1}, {}};
    case 32:
        return {{&kAngleText, 0}, {&kBlurAmountText, 1}};
    case 33:
        return {{&kIntensityText, 0}, {&kSaturationText, 2}};
    case 34:
        return {{&kBrightText, 0}, {&kScaleText, 1}};
    case 35:
        return {{&kRadiusText, 1}, {&kMagnificationText, 2}};
    case 42:
        return {{&kHueText, 0}, {&kSaturationText, 1}};
    case 43:
        // The first slider stays unused and the effect's one parameter sits on the second.
        // ShowEffectParams has a case for this.
        return {{}, {&kAutoColorSpeedText, 1}};
    case 44:
        return {{&kDefogText, 0}, {&kExposureText, 2}};
    case 45:
        return {{&kLevelsText, 0}, {}};
    default:
        return {};
    }
}

// Picks the effects whose parameter 1 is a colour worked out from parameter 0. Effect 42 has a hue
// slider too but must stay out: its parameter 1 is the saturation that its second slider edits,
// and FollowHue would overwrite it.
bool IsHueEffect(int effect)
{
    return effect == 13 || effect == 38 || effect == 39 || effect == 40;
}

QString ParamName(int effect, int index)
{
    // Effect 23 with index 3 gives "postShaderPara_23_3". Reading and writing share this name, so
    // a change to its form loses sight of the values already stored.
    return QStringLiteral("%1_%2_%3").arg(QStringLiteral("postShaderPara")).arg(effect).arg(index);
}

/// The hue effects' colour follows their hue.
void FollowHue(Effect3DParamTable::Set& set)
{
    // The colour itself is not stored; it is worked out again after each load or slider move. A
    // set with fewer than two parameters is left alone.
    if (set.size() >= 2)
        set[1].value = HueColour(set[0].value[0]);
}

QSize OutputSize()
{
    return Product().CameraConfig.Size();
}

/// A row of the effect list: the thumbnail in a frame that shows the selected and the hot row, and beside it the
/// row's number and the effect's name, drawn over their own shadow.
class EffectRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kMargin = 3;
    /// Where a row's text begins, beside its thumbnail and its frame, and its shadow a pixel before it.
    static constexpr int kTextLeft = mdrToolRightbarViewEffect3DCtrl::kThumbnailSize.width() + 3 * kMargin - 2;

    /// As wide as the list shows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The cast relies on the delegate having been created with the list as its parent. The
        // height comes to 59 + 2 * 3 = 65 pixels and doesn't depend on the index, as uniform item
        // sizes require.
        const auto* list = static_cast<const QListWidget*>(parent());
        const QSize thumbnail = mdrToolRightbarViewEffect3DCtrl::kThumbnailSize;
        return {list->viewport()->width(), thumbnail.height() + 2 * kMargin};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = option.state & QStyle::State_MouseOver;
        painter->save();
        const QRect row = option.rect.adjusted(1, 1, -1, -1);
        if (selected)
            painter->fillRect(row, palette.color(QPalette::Highlight));
        else if (hot)
            painter->fillRect(row, palette.color(QPalette::Midlight));
        const QSize size = mdrToolRightbarViewEffect3DCtrl::kThumbnailSize;
        // In a 65-pixel row that starts at 0, `row` starts at 1 and the picture covers 3 to 61,
        // which leaves three pixels free both above and below.
        const QRect thumbnail(row.left() + kMargin, row.top() + kMargin - 1, size.width(), size.height());
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, thumbnail);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Mid));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it
        // is shrunk to keep the frame on the picture.
        painter->drawRect(thumbnail.adjusted(0, 0, -1, -1));

        // The text is put together from the row number and the bare name under Qt::UserRole, not
        // from the item's own text. NameEffects sets both, and a change to one form needs the same
        // change in the other.
        const QString text = QStringLiteral("%1#\n%2").arg(index.row()).arg(index.data(Qt::UserRole).toString());
        const QRect area(thumbnail.right() + 2 * kMargin, row.top(), row.right() - thumbnail.right() - 2 * kMargin,
                         row.height());
        constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        painter->setPen(palette.color(QPalette::Shadow));
        // The shadow goes first, and the text then covers it one pixel up and to the left, so the
        // shadow shows at the lower right.
        painter->drawText(area, kFlags, text);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        painter->drawText(area.translated(-1, -1), kFlags, text);
        painter->restore();
    }
};

} // namespace

void ReadEffectParam(int effect, int index, float& target, float minimum, float maximum)
{
    const std::optional<Bytes> stored = Product().Settings.ReadBinary(kSettingsSection, ParamName(effect, index));
    // A value of another size would not fill the float, or would hold more than one, so it counts
    // as not stored.
    if (!stored || stored->size() != sizeof(float))
        return;
    float value = 0;
    std::memcpy(&value, stored->data(), sizeof value);
    // Both ends of the range are allowed. A stored NaN fails both comparisons and leaves the
    // target alone.
    if (value >= minimum && value <= maximum)
        target = value;
}

void WriteEffectParam(int effect, int index, float value)
{
    // Stores the float's four bytes as they lie in memory, the form that ReadEffectParam expects.
    // The range is checked on reading, not here.
    uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    Product().Settings.WriteBinary(kSettingsSection, ParamName(effect, index), ByteSpan(bytes, sizeof bytes));
}

mdrToolRightbarViewEffect3DCtrl::mdrToolRightbarViewEffect3DCtrl(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("effect3DList"));
    setIconSize(kThumbnailSize);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(true);
    setItemDelegate(new EffectRowDelegate(this));
    // For the widget trace, which gives the place of a row's text.
    setProperty("textLeft", EffectRowDelegate::kTextLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // The signal also comes when the selection is cleared; then there is no row to report and
        // nothing is emitted.
        if (const QList<QListWidgetItem*> chosen = selectedItems(); !chosen.isEmpty())
            Q_EMIT RowSelected(row(chosen.front()));
    });
}

void mdrToolRightbarViewEffect3DCtrl::Populate()
{
    if (count() != 0)
        return;
    {
        // Keeps the list's own signals quiet while the rows go in. The model is a separate object,
        // so the view still learns of its new rows.
        const QSignalBlocker quiet(this);
        for (size_t row = 0; row < kEffectNames.size(); ++row)
            new QListWidgetItem(this);
    }
    // The rows must exist by now, because NameEffects goes no further than count(). For the same
    // reason a language change before the list is filled does nothing.
    NameEffects();
    // The thumbnails are the effects themselves over the sample picture, drawn with the default constants; the rows
    // show them as they come.
    DrawListThumbnails(*this, [](const ThumbnailDrawn& drawn) { MakeEffectThumbnails(kThumbnailSize, drawn); });
}

void mdrToolRightbarViewEffect3DCtrl::NameEffects()
{
    for (int row = 0; row < count() && row < int(kEffectNames.size()); ++row) {
        item(row)->setText(QStringLiteral("%1#\n%2").arg(row).arg(Tr(kEffectNames[size_t(row)])));
        item(row)->setData(Qt::UserRole, Tr(kEffectNames[size_t(row)]));
    }
}

void mdrToolRightbarViewEffect3DCtrl::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        NameEffects();
}

mdrToolRightbarViewEffect3D::mdrToolRightbarViewEffect3D(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("effect3DPanel"));
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("effect3DGrid"));
    m_grid->setProperty("controlId", int(kGridId));
    m_settings = m_grid->AddCategory({});
    m_texts.Set(*m_settings, &CPropertyGridCategory::SetCaption, k3DEffectSettingsText);
    m_current = m_settings->AddChildItem(std::make_unique<CPropertyGridItem>(QString()));
    m_texts.Set(*m_current, &CPropertyGridItem::SetCaption, kCurrentEffectText);
    m_current->SetReadOnly(true);
    m_row1 = AddGridNumberItem(*m_settings, {}, 0, kSliderSteps, 0, 24, kRow1Id);
    m_row2 = AddGridNumberItem(*m_settings, {}, 0, kSliderSteps, 0, 24, kRow2Id);
    // Both sliders stay locked until ShowEffectParams finds a parameter for them.
    m_row1->SetReadOnly(true);
    m_row2->SetReadOnly(true);
    m_settings->Collapse();
    m_listCategory = m_grid->AddCategory({});
    m_texts.Set(*m_listCategory, &CPropertyGridCategory::SetCaption, k3DEffectListText);
    m_listItem = m_listCategory->AddChildItem(std::make_unique<CCustomItem3DListCtrl>(QString(), true, 0));
    m_listCategory->Expand();
    connect(m_grid, &CPropertyGrid::ValueChanged, this, [this](CPropertyGridItem& item) {
        // The effect is looked up when the slider moves, not when the connection is made. With no
        // effect, RowsOf(0) has no captions, so nothing is changed or stored.
        if (item.GetID() == kRow1Id || item.GetID() == kRow2Id)
            OnParamChanged(CurrentEffect());
    });

    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("effect3DToolBar"));
    auto* layout = new QHBoxLayout(m_toolBar);
    layout->setContentsMargins(4, 4, 4, 4);
    m_cancel = new QToolButton(m_toolBar);
    m_cancel->setObjectName(QStringLiteral("effect3DCancel"));
    m_cancel->setProperty("controlId", kCancelCommand);
    m_cancel->setIcon(PanelIcon(PanelGlyph::Remove));
    m_texts.Set(*m_cancel, &QToolButton::setText, kEffectCancelText);
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_cancel->setAutoRaise(true);
    connect(m_cancel, &QToolButton::clicked, this, &mdrToolRightbarViewEffect3D::OnEffect3DCancel);
    layout->addWidget(m_cancel);
    layout->addStretch(1);
    // Comes last because it may fill the name and slider rows and it sets the cancel button's
    // state, so all of them must have been created.
    TakeStoredEffect();
}

int mdrToolRightbarViewEffect3D::CurrentEffect() const
{
    return Product().Effects.postProcessingKind;
}

void mdrToolRightbarViewEffect3D::UpdateCommands()
{
    m_cancel->setEnabled(CurrentEffect() != 0);
}

void mdrToolRightbarViewEffect3D::TakeStoredEffect()
{
    {
        Effect3DParamTable& table = Effect3DParamTable::Instance();
        // The block ends the lock before LoadEffectParams takes the same mutex. The defaults must
        // be in the table first: loading takes the allowed ranges from them and keeps their values
        // where nothing valid is stored.
        std::lock_guard lock(table.Mutex());
        table.Clear();
        table.BuildDefaults(OutputSize());
    }
    // Whatever number is stored ends up in 0 to 45. The unsigned cast keeps a negative one from
    // giving a negative remainder: 50 becomes 4, and -1 becomes 4294967295 % 46 = 11.
    const int effect = int(uint32_t(Product().Settings.ReadInt(kSettingsSection, kCurrentEffectName, 0)) % 46);
    Product().Effects.postProcessingKind = effect;
    SetPostProcessingIdFromIndex(effect);
    if (effect != 0) {
        LoadEffectParams(effect);
        m_numbered = true;
        ShowCurrentEffect();
    }
    UpdateCommands();
}

void mdrToolRightbarViewEffect3D::ShowCurrentEffect()
{
    const int effect = CurrentEffect();
    // Effect 0 has no name, and effect 13 takes its name from index 12. With m_numbered set, the
    // number follows the name in brackets, as in "name(13)".
    if (effect <= 0 || size_t(effect) > kEffectNames.size())
        return;
    const QString name = Tr(kEffectNames[size_t(effect - 1)]);
    ShowEffectParams(m_numbered ? QStringLiteral("%1(%2)").arg(name).arg(effect) : name, effect);
}

void mdrToolRightbarViewEffect3D::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // An empty name row means that no effect is shown, as after a cancel, so there is nothing to
    // translate.
    if (event->type() == QEvent::LanguageChange && !m_current->GetValue().isEmpty())
        ShowCurrentEffect();
}

void mdrToolRightbarViewEffect3D::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CreateList();
}

void mdrToolRightbarViewEffect3D::CreateList()
{
    mdrToolRightbarViewEffect3DCtrl* list = List();
    // Runs at each showing. While the grid has no list window yet it does nothing and a later
    // showing tries again; once the rows are there it returns at once.
    if (!list || list->count() != 0)
        return;
    list->Populate();
    connect(list, &mdrToolRightbarViewEffect3DCtrl::RowSelected, this, &mdrToolRightbarViewEffect3D::OnRowSelected,
            Qt::UniqueConnection);
    if (const int effect = CurrentEffect(); effect != 0) {
        // Selecting the row only mirrors the effect already in force, so RowSelected must not fire
        // for it.
        const QSignalBlocker quiet(list);
        list->setCurrentRow(effect - 1);
        list->scrollToItem(list->item(effect - 1));
    }
}

void mdrToolRightbarViewEffect3D::OnRowSelected(int row)
{
    const int effect = row + 1;
    // Rows 0 to 44 give effects 1 to 45. The effect already in force is not taken up again; after
    // a cancel the current effect is 0, so the same row can be picked anew.
    if (row < 0 || effect > 45 || effect == CurrentEffect())
        return;
    {
        Effect3DParamTable& table = Effect3DParamTable::Instance();
        std::lock_guard lock(table.Mutex());
        // Comes before LoadEffectParams so that the stored values are written into the sets as
        // this call leaves them.
        table.RebuildPickedSets(OutputSize());
    }
    Product().Effects.postProcessingKind = effect;
    SetPostProcessingIdFromIndex(effect);
    // Each effect picked shows its stored values, not only the one current at start-up.
    LoadEffectParams(effect);
    // Must be set before ShowCurrentEffect, which reads it: a picked effect shows its bare name.
    m_numbered = false;
    ShowCurrentEffect();
    if (mdrToolRightbarViewEffect3DCtrl* list = List())
        list->setFocus();
    Product().Settings.WriteInt(kSettingsSection, kCurrentEffectName, effect);
    UpdateCommands();
}

void mdrToolRightbarViewEffect3D::OnEffect3DCancel()
{
    // The empty text also tells changeEvent that there is no effect to show again.
    m_current->SetValue({});
    Product().Effects.postProcessingKind = 0;
    SetPostProcessingIdFromIndex(0);
    if (mdrToolRightbarViewEffect3DCtrl* list = List()) {
        const QSignalBlocker quiet(list);
        // Drops the selection as well as the current row, so a click on the same effect counts as
        // a new selection. The effect's stored slider values are kept.
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    Product().Settings.WriteInt(kSettingsSection, kCurrentEffectName, 0);
    UpdateCommands();
}

void mdrToolRightbarViewEffect3D::ShowEffectParams(const QString& text, int effect)
{
    m_current->SetValue(text);
    const EffectRows rows = RowsOf(effect);
    Effect3DParamTable& table = Effect3DParamTable::Instance();
    std::lock_guard lock(table.Mutex());
    const Effect3DParamTable::Set& set = table[effect];
    const RowSpec specs[] = {rows.first, rows.second};
    for (int index = 0; index < 2; ++index) {
        CPropertyGridItemNumber& row = Row(index);
        const RowSpec& spec = specs[index];
        if (spec.caption && size_t(spec.param) < set.size()) {
            const EFFECT3D_PARAM& param = set[size_t(spec.param)];
            SetGridItemCaption(row, Tr(*spec.caption));
            row.SetReadOnly(false);
            const float span = param.max - param.min;
            // Maps the parameter's range to 0 to 100 and cuts off the fraction: 0.5 in a range of
            // -1 to 1 gives 1.5 * 100 / 2 = 75. An empty range would divide by zero, so it shows
            // 0.
            row.SetNumber(span != 0 ? int((param.value[0] - param.min) * kSliderSteps / span) : 0);
            continue;
        }
        SetGridItemCaption(row, {});
        row.SetReadOnly(true);
        // A row without a parameter stays; it shows 0, except where the other row is the effect's only one.
        if (!(index == 0 && effect == 43))
            row.SetNumber(0);
    }
}

void mdrToolRightbarViewEffect3D::OnParamChanged(int effect)
{
    const EffectRows rows = RowsOf(effect);
    const RowSpec specs[] = {rows.first, rows.second};
    Effect3DParamTable& table = Effect3DParamTable::Instance();
    // A unique_lock, so that the mutex can be let go before the settings are written.
    std::unique_lock lock(table.Mutex());
    Effect3DParamTable::Set& set = table[effect];
    std::vector<std::pair<int, float>> stored;
    for (int index = 0; index < 2; ++index) {
        const RowSpec& spec = specs[index];
        if (!spec.caption || size_t(spec.param) >= set.size())
            continue;
        EFFECT3D_PARAM& param = set[size_t(spec.param)];
        // The reverse of ShowEffectParams: 75 in a range of -1 to 1 gives -1 + 2 * 75 / 100 = 0.5.
        const float value = param.min + (param.max - param.min) * float(Row(index).GetNumber()) / kSliderSteps;
        param.value[0] = value;
        // This parameter has three components that move together. One value is stored, and
        // LoadEffectParams reads it back into all three.
        if (effect == 23 && spec.param == 3)
            param.value[1] = param.value[2] = value;
        stored.emplace_back(spec.param, value);
    }
    // Must follow the loop, which has just set the hue, and stay under the lock, as it writes to
    // the same set.
    if (IsHueEffect(effect))
        FollowHue(set);
    lock.unlock();
    for (const auto& [index, value] : stored)
        WriteEffectParam(effect, index, value);
}

void mdrToolRightbarViewEffect3D::LoadEffectParams(int effect)
{
    const EffectRows rows = RowsOf(effect);
    Effect3DParamTable& table = Effect3DParamTable::Instance();
    std::lock_guard lock(table.Mutex());
    Effect3DParamTable::Set& set = table[effect];
    for (const RowSpec& spec : {rows.first, rows.second}) {
        // Parameters without a slider are skipped and keep what the table holds. Those with one
        // change only if a valid value is stored.
        if (!spec.caption || size_t(spec.param) >= set.size())
            continue;
        EFFECT3D_PARAM& param = set[size_t(spec.param)];
        const int components = effect == 23 && spec.param == 3 ? 3 : 1;
        for (int component = 0; component < components; ++component)
            ReadEffectParam(effect, spec.param, param.value[size_t(component)], param.min, param.max);
    }
    if (IsHueEffect(effect))
        FollowHue(set);
    // Effect 20 has no sliders in RowsOf, so the loop passes it by and its parameter 2 is read
    // here by itself.
    if (effect == 20 && set.size() > 2)
        ReadEffectParam(20, 2, set[2].value[0], set[2].min, set[2].max);
}

void mdrToolRightbarViewEffect3D::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar gets its preferred height at the bottom and the grid the rest, never less than 0
    // when the panel is lower than the bar.
    const int barHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_grid->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    m_grid->SetCaptionWidth(width() * 2 / 5);
}
