/*
 * Builds the camera side pane: a property grid for capture format, watermark and special effects
 * above a camera chooser with its buttons. The constructor reads the profile, fills the grid and
 * dresses the shared preview stage in Product() with the stored watermark. From then on
 * OnGridNotify routes a changed row, by its ID, to the profile, the stage or the capture dialog.
 * Cameras are opened and closed through the host's callbacks, and MirrorCaptureFormats copies the
 * dialog's lists back into the grid. The effect list is filled late, when eventFilter sees the
 * grid lay out its rows.
 */
#include "apps/orvid/bars/CameraPane.h"

#include "apps/orvid/bars/CameraWatermark.h"
#include "apps/orvid/bars/PlayerCaptureBar.h"
#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"
#include "content/ProductContext.h"
#include "effects/PanelGridItems.h"
#include "platform/base/Profile.h"
#include "platform/base/Random.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/PropertyGrid.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

// Outside any namespace, as the resource's initialiser is.
static void InitEffectArt()
{
    Q_INIT_RESOURCE(effect_art);
}

namespace {

constexpr char kSettings[] = "Settings";

// A missing value counts as off. The constructor and the static
// ForgetCaptureSettingsUnlessStoredKept both ask here, so they agree on the default.
bool KeepsCaptureSettings(const Profile& profile)
{
    return profile.ReadInt(kSettings, "AutoSaveType", 0) != 0;
}

bool OpensLastCamera(const Profile& profile)
{
    return profile.ReadInt(kSettings, "AutoOpenLastCamera", 0) != 0;
}
// The byte at which the face name starts in a stored font record; StoredWatermarkFont scans from
// here to the record's end.
constexpr size_t kFaceNameOffset = 28;
constexpr int kDefaultStrength = 2;
/// The grid's divider, at 0.42 of the pane's width.
constexpr int kCaptionShare = 42;
// Takes over in narrow panes: at 142 pixels the 42 percent share is 59, so the caption column
// stays at 60.
constexpr int kLeastCaptionWidth = 60;

// The rows' identities: BuildGrid assigns them, OnGridNotify chooses its case by them, and the
// casts there rely on each ID staying with the item type it was added with. They must be distinct.
enum GridId {
    kSaveSettingsId = 24471,
    kAutoOpenId = 24472,
    kFramesId = 24473,
    kFormatTypeId = 24474,
    kFormatSizeId = 24475,
    kVideoRateId = 24468,
    kBackColorId = 24469,
    kWatermarkColorId = 24470,
    kWatermarkTextId = 24480,
    kStrengthId = 24481,
    kEnableWatermarkId = 24482,
    kWatermarkPositionId = 24544,
    kWatermarkFontId = 24479,
    kLoopEffectsId = 24478,
    kEnableEffectId = 24464,
    kFirstParameterId = 24465,
    kSecondParameterId = 24466,
    kEffectColorId = 24467,
};

// The caption of the loop row names this period as 10 seconds, so the two have to change together.
constexpr int kEffectLoopPeriodMs = 10000;

constexpr UiString kCameraListText{"Camera List: ", "摄像头列表: ", "攝影機清單: "};
constexpr UiString kApplyText{"Apply", "应用", "套用"};
constexpr UiString kExpertText{"Expert", "高级", "進階"};
constexpr UiString kCameraAdjustText{"Camera Adjust", "摄像头调节", "攝影機調整"};
constexpr UiString kCloseCameraText{"Close Camera", "关闭摄像头", "關閉攝影機"};
constexpr UiString kCameraFormatCategory{"Camera Format»", "摄像头格式»", "攝影機格式»"};
constexpr UiString kVideoFramesText{"Video Frames: ", "视频帧率: ", "視訊影格率: "};
constexpr UiString kCameraFormatText{"Camera Format: ", "摄像头格式: ", "攝影機格式: "};
constexpr UiString kVideoDimText{"Video Dim: ", "视频尺寸: ", "視訊尺寸: "};
constexpr UiString kVideoRateText{"Video Rate: ", "视频比例: ", "視訊比例: "};
constexpr UiString kBackgroundColorText{"Background Color: ", "背景颜色: ", "背景顏色: "};
constexpr UiString kWaterMarkCategory{"Personal Water Mark»", "个人水印»", "個人浮水印»"};
constexpr UiString kDefaultRatioText{"*Default*", "*默认*", "*預設*"};
constexpr UiString kByMovieText{"By Movie", "按影片", "依影片"};
constexpr UiString kTopLeftText{"At top left", "左上角", "左上角"};
constexpr UiString kTopRightText{"At top right", "右上角", "右上角"};
constexpr UiString kBottomLeftText{"At bottom left", "左下角", "左下角"};
constexpr UiString kBottomRightText{"At bottom right", "右下角", "右下角"};
constexpr UiString kDefaultWatermarkText{"Melodra", "Melodra", "Melodra"};
constexpr UiString kSpecialEffectCategory{"Special Effect:", "特殊效果:", "特殊效果:"};
constexpr UiString kLoopEffectsText{"Loop All Effects(10s)", "循环所有效果(10秒)", "循環所有效果(10秒)"};
constexpr UiString kEnableEffectText{"Enable This Effect", "启用此效果", "啟用此效果"};
// The split and the colour have no English caption of their own.
constexpr UiString kSplitText{"分割: ", "分割: ", "分割: "};
constexpr UiString kTintText{"色彩: ", "色彩: ", "色彩: "};
constexpr UiString kScaleText{"Scale: ", "比例: ", "比例: "};
constexpr UiString kDirectionText{"Direction: ", "方向: ", "方向: "};
constexpr UiString kSpeedText{"Speed: ", "速度: ", "速度: "};
constexpr UiString kSizeText{"Size: ", "大小: ", "大小: "};
constexpr UiString kModeText{"Mode: ", "模式: ", "模式: "};
constexpr UiString kBurningTimeText{"Burning Time: ", "燃烧时间: ", "燃燒時間: "};
constexpr UiString kBurningColorText{"Burning Color: ", "火焰颜色: ", "火焰顏色: "};

/// What an effect shows of its parameters: the two sliders' captions (empty: hidden) and whether it has a tint.
struct EffectItems {
    // Null hides the slider.
    const UiString* first;
    const UiString* second;
    bool tint;
};

// Indexed by effect number, in step with SliderParameter and kFrameEffectNames. A slider appears
// when it has both a caption here and a parameter there: effect 2 shows Scale and Direction,
// effect 4 a Mode slider alone, and effect 7 none.
constexpr std::array<EffectItems, kFrameEffectCount> kEffectItems{{
    {&kSplitText, nullptr, true},
    {&kSplitText, nullptr, true},
    {&kScaleText, &kDirectionText, false},
    {&kSpeedText, &kSizeText, false},
    {&kModeText, nullptr, false},
    {&kModeText, nullptr, false},
    {&kBurningTimeText, &kBurningColorText, false},
    {nullptr, nullptr, false},
}};

/// The parameter that a slider of the pane sets for the effect, or null when that slider is hidden for it.
EffectParameter* SliderParameter(FrameEffectParameters& parameters, int effect, bool first)
{
    // The result points into the caller's own parameter set, so a changed value reaches the stage
    // when the caller passes that set to SetParameters. Effect -1, meaning none chosen yet, falls
    // to the default and gives null.
    switch (effect) {
    case 0:
    case 1:
        return first ? &parameters.split : nullptr;
    case 2:
        return first ? &parameters.scale : &parameters.direction;
    case 3:
        return first ? &parameters.speed : &parameters.size;
    case 4:
        return first ? &parameters.splitLayout : nullptr;
    case 5:
        return first ? &parameters.colourVariant : nullptr;
    case 6:
        return first ? &parameters.burningTime : &parameters.burningColour;
    default:
        return nullptr;
    }
}

/// A button whose text gives way to an ellipsis where the button is too narrow for it, the whole of it as the tip.
class CElidingButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    // Keeps the full text apart from the shown one, so that a button made wider again can bring
    // back what was cut.
    void SetWholeText(const QString& text)
    {
        m_whole = text;
        setToolTip(text);
        Elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        Elide();
    }

private:
    // Puts the whole text in first, because sizeHint measures the text the button holds at that
    // moment; measuring a shortened text would give a wrong padding.
    void Elide()
    {
        // The room the style leaves around the text, from the width that the whole text asks for.
        setText(m_whole);
        // If the whole text is 100 pixels wide and the size hint 116, the padding is 16; a button
        // 80 pixels wide then elides its text to 64. The lower bound of 0 covers a button narrower
        // than its padding.
        const int padding = QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(m_whole);
        setText(fontMetrics().elidedText(m_whole, Qt::ElideRight, std::max(0, width() - padding)));
    }

    QString m_whole;
};

/// The watermark font: a button that shows the face and size and opens the font dialog. The value is the font's
/// description.
class CWatermarkFontItem final : public CPropertyGridItem {
public:
    CWatermarkFontItem(QString caption, const QFont& font) : CPropertyGridItem(std::move(caption), font.toString()) {}

protected:
    // Makes the button without a text; ShowValue supplies it from the item's value.
    QWidget* CreateValueWidget(QWidget* parent) override
    {
        m_button = new CElidingButton(parent);
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QObject::connect(m_button, &QToolButton::clicked, this, [this] {
            QFont font;
            font.fromString(GetValue());
            bool chosen = false;
            const QFont picked = QFontDialog::getFont(&chosen, font, m_button, GetCaption());
            // Accepting the dialog with the same font reports nothing, so the profile and the
            // watermark are left alone.
            if (chosen && picked.toString() != GetValue())
                OnUserValue(picked.toString());
        });
        return m_button;
    }
    void ShowValue() override
    {
        if (!m_button)
            return;
        QFont font;
        font.fromString(GetValue());
        // A QFont holds its size in pixels or in points and answers -1 for the other unit, so the
        // pixel size is tried first.
        const int size = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSize());
        m_button->SetWholeText(QStringLiteral("%1, %2").arg(font.family()).arg(size));
    }

private:
    // The button belongs to its parent widget and can be deleted with it. The guarded pointer then
    // turns null, which ShowValue tests for.
    QPointer<CElidingButton> m_button;
};

using CCustomItemCameraListCtrl = CCustomItemInplace<myToolRightClientCameraListCtrl>;

// Puts a colour together from four bytes, lowest first, as WriteColor stores them: 80 40 20 00 in
// hexadecimal reads as 0x00204080. A missing entry, or one of any other length, gives the
// fallback.
uint32_t ReadColor(const Profile& profile, const QString& name, uint32_t fallback)
{
    const std::optional<Bytes> stored = profile.ReadBinary(kSettings, name);
    if (!stored || stored->size() != 4)
        return fallback;
    return uint32_t((*stored)[0]) | uint32_t((*stored)[1]) << 8 | uint32_t((*stored)[2]) << 16 |
           uint32_t((*stored)[3]) << 24;
}

} // namespace

std::optional<Bytes> StoredWatermarkFont(const std::optional<Bytes>& stored)
{
    // The exact size is checked first, since the scan below indexes up to the last byte. That scan
    // moves by two to stay on whole UTF-16 units: the zero high byte of one letter followed by the
    // zero low byte of the next is not an end.
    if (!stored || stored->size() != kWatermarkFontBytes)
        return std::nullopt;
    // The face name is 32 UTF-16 units at its end; one of them must end it.
    for (size_t at = kFaceNameOffset; at + 1 < kWatermarkFontBytes; at += 2)
        if ((*stored)[at] == 0 && (*stored)[at + 1] == 0)
            return stored;
    return std::nullopt;
}

void FillCameraEffectList(QListWidget& list)
{
    // A static initialiser runs once, at the first call, so the pictures are registered before the
    // first list is filled and not again for later ones.
    static const bool loaded = [] {
        InitEffectArt();
        return true;
    }();
    (void)loaded;
    Product().FrameEffects.FillEffectList(list);
}

// A strength outside 1 to 8 is replaced by the default and not moved to the nearer bound: 9 gives
// 2, not 8.
int StoredWatermarkStrength(int stored)
{
    return stored >= 1 && stored <= 8 ? stored : kDefaultStrength;
}

myToolRightClientCameraListCtrl::myToolRightClientCameraListCtrl(QWidget* parent) : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(kFrameEffectPictureSize);
}

myToolRightClientCamera::myToolRightClientCamera(Profile& profile, CameraPaneHost host, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_host(std::move(host))
{
    setObjectName("myToolRightClientCamera");
    // These members are read before BuildGrid, which takes them as the first values of its rows.
    m_saveSettings = KeepsCaptureSettings(m_profile);
    m_autoOpen = OpensLastCamera(m_profile);
    m_backColor = ReadColor(m_profile, "VideoRateBackColor", 0);
    // The watermark's entries are named by the rows' translated captions. Reading here and in
    // BuildGrid, and writing in OnGridNotify, must use the same texts, or a stored value is not
    // found again.
    m_watermarkColor = ReadColor(m_profile, Tr(kWaterMarkColorText), 0x808080);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new CPropertyGrid(m_area);
    m_area->setWidget(m_grid);
    m_area->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    // Lets eventFilter see the grid's layout requests, which is when the effect list is filled and
    // the rows are fitted.
    m_grid->installEventFilter(this);
    layout->addWidget(m_area, 1);
    BuildGrid();

    // The tool bar at the bottom: the list of cameras over its buttons.
    auto* bar = new QWidget(this);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(2, 2, 2, 2);
    auto* caption = new QLabel(bar);
    m_texts.Set(*caption, &QLabel::setText, kCameraListText);
    rows->addWidget(caption);
    auto* top = new QHBoxLayout;
    m_cameras = new QComboBox(bar);
    // The box asks for room for six characters whatever the cameras are called, so a long device
    // name does not widen the pane.
    m_cameras->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cameras->setMinimumContentsLength(6);
    top->addWidget(m_cameras, 1);
    m_apply = new QPushButton(bar);
    m_texts.Set(*m_apply, &QPushButton::setText, kApplyText);
    m_apply->setObjectName("cameraApply");
    top->addWidget(m_apply);
    rows->addLayout(top);
    auto* buttons = new QGridLayout;
    auto* expert = new QPushButton(bar);
    m_texts.Set(*expert, &QPushButton::setText, kExpertText);
    m_adjust = new QPushButton(bar);
    m_texts.Set(*m_adjust, &QPushButton::setText, kCameraAdjustText);
    m_close = new QPushButton(bar);
    m_texts.Set(*m_close, &QPushButton::setText, kCloseCameraText);
    buttons->addWidget(expert, 0, 0);
    buttons->addWidget(m_adjust, 0, 1);
    buttons->addWidget(m_close, 1, 0, 1, 2);
    rows->addLayout(buttons);
    layout->addWidget(bar);

    connect(m_apply, &QPushButton::clicked, this, [this] { OnDeviceChanged(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // or refreshing the list opens no camera.
    connect(m_cameras, &QComboBox::activated, this, [this] { OnDeviceChanged(); });
    connect(expert, &QPushButton::clicked, this, [this] { m_host.expert(); });
    connect(m_adjust, &QPushButton::clicked, this, [this] { m_host.adjust(); });
    connect(m_close, &QPushButton::clicked, this, [this] { m_host.closeCamera(); });
    // Connected after BuildGrid, so putting the stored values into the rows does not write them
    // back to the profile.
    connect(m_grid, &CPropertyGrid::ValueChanged, this, [this](CPropertyGridItem& item) { OnGridNotify(item); });
    FillCameraList();
    // Comes after the list is filled, since Apply depends on its count. It also asks the host
    // whether a camera is open, so the host must be able to answer while the pane is still being
    // constructed.
    RefreshCommands();
}

myToolRightClientCamera::~myToolRightClientCamera()
{
    // Runs here because the grid, a child widget, is still alive; it is deleted later, in the base
    // class's destructor.
    StopEffectLoop();
}

CPropertyGridCategory& myToolRightClientCamera::AddCategory(const UiString& caption)
{
    CPropertyGridCategory* category = m_grid->AddCategory({});
    m_texts.Set(*category, &CPropertyGridCategory::SetCaption, caption);
    return *category;
}

void myToolRightClientCamera::BuildGrid()
{
    // Adds one row and returns a plain pointer to it; the category takes the ownership. The ID is
    // set first, because the move leaves `item` empty.
    const auto add = [this](CPropertyGridCategory& category, int id, auto item, const UiString& caption) {
        item->SetID(id);
        auto* added = category.AddChildItem(std::move(item));
        m_texts.Set(*added, &CPropertyGridItem::SetCaption, caption);
        return added;
    };
    CPropertyGridCategory& format = AddCategory(kCameraFormatCategory);
    add(format, kAutoOpenId, std::make_unique<CPropertyGridItemBool>(QString(), m_autoOpen), kAutoOpenCameraText);
    add(format, kSaveSettingsId, std::make_unique<CPropertyGridItemBool>(QString(), m_saveSettings),
        kSaveCameraSettingsText);
    // This row and the next two start empty. MirrorCaptureFormats fills them from the capture
    // dialog.
    m_frames = add(format, kFramesId, std::make_unique<CPropertyGridItem>(QString()), kVideoFramesText);
    m_formatTypes = add(format, kFormatTypeId, std::make_unique<CPropertyGridItemEnum>(QString(), QStringList(), -1),
                        kCameraFormatText);
    m_formatSizes = add(format, kFormatSizeId, std::make_unique<CPropertyGridItemEnum>(QString(), QStringList(), -1),
                        kVideoDimText);
    // The bounds match the eleven ratios set below, two named ones and nine in figures, so a
    // stored 15 becomes 10, which is "16:8". A change to that list needs a change of the bounds.
    auto* ratio = add(format, kVideoRateId,
                      std::make_unique<CPropertyGridItemEnum>(
                          QString(), QStringList(), std::clamp(m_profile.ReadInt(kSettings, "RatioID2", 0), 0, 10)),
                      kVideoRateText);
    // Hands the current index back with the new choices, so setting the texts does not move the
    // selection.
    m_texts.Set([ratio] {
        QStringList ratios{Tr(kDefaultRatioText), Tr(kByMovieText)};
        ratios << QStringList{"2:4", "3:4", "4:4", "5:4", "4:3", "16:11", "16:10", "16:9", "16:8"};
        ratio->SetChoices(ratios, ratio->GetIndex());
    });
    add(format, kBackColorId, std::make_unique<CCustomItemColor>(QString(), m_backColor), kBackgroundColorText);
    format.Expand();

    CPropertyGridCategory& mark = AddCategory(kWaterMarkCategory);
    add(mark, kEnableWatermarkId,
        std::make_unique<CPropertyGridItemBool>(QString(),
                                                m_profile.ReadInt(kSettings, Tr(kEnableWaterMarkText), 0) != 0),
        kEnableWaterMarkText);
    // An empty stored text counts as none, and the row then starts with the default one.
    QString text = m_profile.ReadString(kSettings, Tr(kWaterMarkTextText));
    if (text.isEmpty())
        text = Tr(kDefaultWatermarkText);
    add(mark, kWatermarkTextId, std::make_unique<CPropertyGridItem>(QString(), text), kWaterMarkTextText);
    auto* position = add(
        mark, kWatermarkPositionId,
        std::make_unique<CPropertyGridItemEnum>(
            QString(), QStringList(), std::clamp(m_profile.ReadInt(kSettings, Tr(kWaterMarkPositionText), 0), 0, 3)),
        kWaterMarkPositionText);
    m_texts.Set([position] {
        position->SetChoices({Tr(kTopLeftText), Tr(kTopRightText), Tr(kBottomLeftText), Tr(kBottomRightText)},
                             position->GetIndex());
    });
    // Stays empty when nothing usable is stored; the font is then the default one for this
    // widget's font and resolution, and no record is written until the user picks a font.
    m_watermarkFont = StoredWatermarkFont(m_profile.ReadBinary(kSettings, Tr(kWaterMarkFontText)));
    m_font = m_watermarkFont ? WatermarkFontFromRecord(*m_watermarkFont) : DefaultWatermarkFont(font(), logicalDpiY());
    add(mark, kWatermarkFontId, std::make_unique<CWatermarkFontItem>(QString(), m_font), kWaterMarkFontText);
    add(mark, kWatermarkColorId, std::make_unique<CCustomItemColor>(QString(), m_watermarkColor), kWaterMarkColorText);
    auto strength = std::make_unique<CPropertyGridItemNumber>(
        QString(), StoredWatermarkStrength(m_profile.ReadInt(kSettings, Tr(kWaterMarkStrengthText), kDefaultStrength)));
    // The same range that StoredWatermarkStrength accepts, so a strength set in this row is also
    // accepted when it is read back.
    strength->SetRange(1, 8);
    add(mark, kStrengthId, std::move(strength), kWaterMarkStrengthText);
    mark.Collapse();
    BuildEffectCategory();
    FitGridRows(*m_grid);

    // The stored watermark dresses the preview from the start.
    m_watermarkText = text;
    // Read back from the rows and not from the profile, so the stage gets the values as they were
    // clamped or replaced above.
    m_watermarkEnabled = static_cast<CPropertyGridItemBool*>(m_grid->FindItem(kEnableWatermarkId))->GetBool();
    CPreviewFrameEffects& stage = Product().FrameEffects;
    stage.SetLogoStrength(static_cast<CPropertyGridItemNumber*>(m_grid->FindItem(kStrengthId))->GetNumber());
    // The row's index is taken as the Corner value directly, so the order of the four choices must
    // follow that enumeration.
    Product().Camera.logoPosition =
        Corner(static_cast<CPropertyGridItemEnum*>(m_grid->FindItem(kWatermarkPositionId))->GetIndex());
    // Last, because it draws with the text, font, colour and enabled flag that were set above.
    ApplyWatermark();
}

void myToolRightClientCamera::BuildEffectCategory()
{
    CPropertyGridCategory& effects = AddCategory(kSpecialEffectCategory);
    const auto add = [&effects](int id, auto item) {
        item->SetID(id);
        return effects.AddChildItem(std::move(item));
    };
    m_loop = add(kLoopEffectsId, std::make_unique<CPropertyGridItemBool>(QString(), false));
    m_texts.Set(*m_loop, &CPropertyGridItem::SetCaption, kLoopEffectsText);
    m_effectEnabled = add(kEnableEffectId, std::make_unique<CPropertyGridItemBool>(QString(), false));
    // The range of 0 to 100 is a stand-by: both sliders are read-only until SelectCameraEffect
    // gives them the bounds and value of the chosen effect.
    m_first = AddGridNumberItem(effects, QString(), 0, 100, 10, 0, kFirstParameterId);
    m_second = AddGridNumberItem(effects, QString(), 0, 100, 10, 0, kSecondParameterId);
    m_first->SetReadOnly(true);
    m_second->SetReadOnly(true);
    m_effectColor =
        add(kEffectColorId, std::make_unique<CCustomItemColor>(QString(), Product().FrameEffects.Parameters().tint));
    m_effectColor->SetReadOnly(true);
    // Placed after the rows it names have been created, since NameEffectRows goes through their
    // pointers.
    m_texts.Set([this] { NameEffectRows(); });
    // ID 0 belongs to no case in OnGridNotify, so a notification from this row does nothing there.
    // Choices arrive through the list's own signal instead.
    auto* list = add(0, std::make_unique<CCustomItemCameraListCtrl>(QString(), true, 0));
    m_texts.Set(*list, &CPropertyGridItem::SetCaption, kSpecialEffectCategory);
    effects.Collapse();
    // The list itself is made when its category first opens (`ConnectEffectList`).
    m_effectList = list;
}

// Runs at every layout request of the grid and returns at once when the list does not exist yet or
// was served before. The mark is a property of the list widget itself, so a list that is made anew
// is filled and connected again.
void myToolRightClientCamera::ConnectEffectList()
{
    auto* list = m_effectList ? static_cast<CCustomItemCameraListCtrl*>(m_effectList)->InplaceWindow() : nullptr;
    if (!list || list->property("connected").toBool())
        return;
    list->setProperty("connected", true);
    list->setObjectName("cameraEffectList");
    FillCameraEffectList(*list);
    // Restores the selection before the signal is connected, so this does not count as a choice by
    // the user.
    if (m_effect >= 0)
        list->setCurrentRow(m_effect);
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= kFrameEffectCount || row == m_effect)
            return;
        // A choice by hand ends the random loop, which would otherwise replace it at the next
        // tick.
        StopEffectLoop();
        SelectCameraEffect(row);
    });
}

// Gives the effect rows their captions for the current effect. With none chosen the enabling row
// has its general text; afterwards it carries the effect's name. A row the effect does not use
// keeps its former caption, as SelectCameraEffect hides it.
void myToolRightClientCamera::NameEffectRows()
{
    if (m_effect < 0 || m_effect >= kFrameEffectCount) {
        m_effectEnabled->SetCaption(Tr(kEnableEffectText));
        return;
    }
    const EffectItems& shown = kEffectItems[size_t(m_effect)];
    m_effectEnabled->SetCaption(Tr(kFrameEffectNames[size_t(m_effect)]) + QStringLiteral(": "));
    if (shown.first)
        m_first->SetCaption(Tr(*shown.first));
    if (shown.second)
        m_second->SetCaption(Tr(*shown.second));
    if (shown.tint)
        m_effectColor->SetCaption(Tr(kTintText));
}

// Clears the loop's check box and its timer together, so the grid does not show a loop that no
// longer runs. Calling it without a running loop is harmless, since a timer of 0 means none.
void myToolRightClientCamera::StopEffectLoop()
{
    if (m_loop)
        m_loop->SetBool(false);
    if (m_loopTimer != 0)
        killTimer(m_loopTimer);
    m_loopTimer = 0;
}

// Makes an effect current on the stage and in the grid. It leaves the loop running, because
// timerEvent calls it at each tick; a caller acting for the user stops the loop first. An index
// out of range, such as RandomEffect's -1, changes nothing.
void myToolRightClientCamera::SelectCameraEffect(int index)
{
    if (index < 0 || index >= kFrameEffectCount)
        return;
    m_effect = index;
    CPreviewFrameEffects& stage = Product().FrameEffects;
    // Selected before the parameters are read, so the sliders below are set from the stage's state
    // after the change.
    stage.SelectEffect(index);
    const FrameEffectParameters parameters = stage.Parameters();
    // SliderParameter needs a set it may point into for writing; this copy is read from and then
    // dropped.
    FrameEffectParameters copy = parameters;
    const EffectItems& shown = kEffectItems[size_t(index)];
    NameEffectRows();
    m_effectEnabled->SetBool(true);
    // Shows a slider with the parameter's own bounds and value, or hides it when the effect has no
    // caption or no parameter for it.
    const auto show = [&](CPropertyGridItemNumber& item, const UiString* caption, bool first) {
        const EffectParameter* parameter = SliderParameter(copy, index, first);
        item.SetVisible(caption && parameter);
        if (!caption || !parameter)
            return;
        item.SetReadOnly(false);
        SetGridItemRange(item, parameter->minimum, parameter->maximum, parameter->value);
    };
    show(*m_first, shown.first, true);
    show(*m_second, shown.second, false);
    m_effectColor->SetVisible(shown.tint);
    if (shown.tint) {
        m_effectColor->SetReadOnly(false);
        m_effectColor->SetColor(parameters.tint);
    }
    // There is no list until the category has been opened. The index is kept in m_effect, from
    // which ConnectEffectList selects the row later.
    if (auto* list = static_cast<CCustomItemCameraListCtrl*>(m_effectList)->InplaceWindow()) {
        // Without the block, setting the row would send currentRowChanged for a change that did
        // not come from the user.
        const QSignalBlocker quiet(list);
        list->setCurrentRow(index);
        list->scrollToItem(list->currentItem());
    }
}

int myToolRightClientCamera::RandomEffect() const
{
    // Every effect of the list may come; an empty list has none to give.
    return kFrameEffectCount > 0 ? RandomInt30() % kFrameEffectCount : -1;
}

void myToolRightClientCamera::timerEvent(QTimerEvent* event)
{
    // A tick of another timer goes to the base class. The test for 0 does the same for any tick
    // that arrives when no loop is running.
    if (event->timerId() != m_loopTimer || m_loopTimer == 0) {
        QWidget::timerEvent(event);
        return;
    }
    // The draw does not look at the current effect, so the same one may come twice in a row.
    SelectCameraEffect(RandomEffect());
}

// Redraws the watermark from the pane's members and gives it to the stage. Each change of text,
// font, colour or the enabled flag must be stored in its member before this call.
void myToolRightClientCamera::ApplyWatermark()
{
    CPreviewFrameEffects& stage = Product().FrameEffects;
    // The size is raised to at least 320 by 240, so a pane that has not been laid out yet still
    // gives room to draw: 200 by 600 becomes 320 by 600.
    const QImage image = WatermarkImage(m_watermarkText, m_font, m_watermarkColor, size().expandedTo({320, 240}));
    // A null picture takes the logo off the stage. Otherwise the pointer is to a local image,
    // valid for the length of this call.
    stage.SetLogoImage(image.isNull() ? nullptr : &image);
    stage.SetLogoShown(m_watermarkEnabled);
}

bool myToolRightClientCamera::eventFilter(QObject* watched, QEvent* event)
{
    // The grid makes its rows anew whenever a category opens or closes.
    if (watched == m_grid && event->type() == QEvent::LayoutRequest) {
        // The list gets its entries before the rows are fitted and the grid is sized to the area.
        // The event is then passed on, so the grid still does its own layout.
        ConnectEffectList();
        FitGridRows(*m_grid);
        SizeGridInArea(*m_grid, *m_area);
    }
    return QWidget::eventFilter(watched, event);
}

void myToolRightClientCamera::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A pane 300 pixels wide gives the captions 126; one of 100 would give 42 and gets the least
    // width of 60.
    m_grid->SetCaptionWidth(std::max(kLeastCaptionWidth, width() * kCaptionShare / 100));
    SizeGridInArea(*m_grid, *m_area);
}

void myToolRightClientCamera::FillCameraList()
{
    // Looks for the camera stored by OnDeviceChanged. If it is not among the devices, `remembered`
    // stays -1, which is raised to 0 below, and the first camera is selected.
    const QString saved = m_profile.ReadString("CaptureVid", "VidDispName", "dummy");
    m_cameras->clear();
    m_displayNames.clear();
    int remembered = -1;
    for (const FilterRegistration& device : EnumCategory(CLSID_VideoInputDeviceCategory)) {
        // An entry and its stored name go in together, so that a device left out moves neither.
        if (!IsUsableCaptureDevice(device.name))
            continue;
        const QString displayName = device.DisplayName();
        m_cameras->addItem(device.name);
        m_displayNames.push_back(displayName);
        // The first device with the stored name wins if several share it.
        if (remembered < 0 && displayName == saved)
            remembered = int(m_displayNames.size()) - 1;
    }
    if (m_cameras->count() > 0)
        m_cameras->setCurrentIndex(std::max(0, remembered));
}

// Reads the devices again but keeps the camera that the box showed, by its exact name. This
// overrides the profile's choice that FillCameraList has just made; a camera that is gone gives
// way to the first in the list.
void myToolRightClientCamera::RefreshCameraList()
{
    const QString remembered = m_cameras->currentText();
    FillCameraList();
    if (const int same = m_cameras->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive); same >= 0)
        m_cameras->setCurrentIndex(same);
    else if (m_cameras->count() > 0)
        m_cameras->setCurrentIndex(0);
    RefreshCommands();
}

// Refreshes at each showing, so cameras plugged in or removed while the pane was hidden are taken
// into account.
void myToolRightClientCamera::showEvent(QShowEvent* event)
{
    RefreshCameraList();
    QWidget::showEvent(event);
}

// Opens the selected camera through the host. The box's index is also the index into
// m_displayNames, because FillCameraList appends to both together.
void myToolRightClientCamera::OnDeviceChanged()
{
    const int index = m_cameras->currentIndex();
    if (index < 0 || index >= m_displayNames.size())
        return;
    m_chosen = m_displayNames[index];
    // While the host is loading, the choice is kept in m_chosen but neither stored in the profile
    // nor opened.
    if (m_host.loading())
        return;
    m_profile.WriteString("CaptureVid", "VidDispName", m_chosen);
    m_host.openCamera(m_chosen);
}

void myToolRightClientCamera::RefreshCommands()
{
    m_apply->setEnabled(m_cameras->count() > 0);
    const bool open = m_host.cameraOpen();
    m_adjust->setEnabled(open);
    m_close->setEnabled(open);
}

// Copies the capture dialog's formats, sizes and frame rate into the grid, which keeps no link to
// the dialog's boxes. It has to be called again after those change, and does nothing without a
// dialog.
void myToolRightClientCamera::MirrorCaptureFormats()
{
    CPlayerCaptureDialog* dialog = m_host.dialog();
    if (!dialog || !m_formatTypes)
        return;
    const auto copy = [](const QComboBox& list, CPropertyGridItemEnum& item) {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.itemText(i);
        // The choices go in with no selection and the index follows, so an empty box, whose index
        // is -1, leaves the row without a choice.
        item.SetChoices(texts, -1);
        item.SetIndex(list.currentIndex());
    };
    copy(*dialog->VideoTypes(), *m_formatTypes);
    copy(*dialog->VideoSizes(), *m_formatSizes);
    m_frames->SetValue(dialog->FrameRateEdit()->text());
    RefreshCommands();
}

void myToolRightClientCamera::WriteColor(const QString& name, uint32_t colorref)
{
    // Lowest byte first, the order in which ReadColor puts the value together again.
    const Bytes bytes{uint8_t(colorref), uint8_t(colorref >> 8), uint8_t(colorref >> 16), uint8_t(colorref >> 24)};
    m_profile.WriteBinary(kSettings, name, bytes);
}

// Carries out a change the grid reports. The three format rows act on the capture dialog and need
// an open camera; the others work without one, writing to the profile, the stage or both.
void myToolRightClientCamera::OnGridNotify(CPropertyGridItem& item)
{
    CPlayerCaptureDialog* dialog = m_host.dialog();
    const bool open = dialog && m_host.cameraOpen();
    switch (item.GetID()) {
    case kAutoOpenId:
        m_autoOpen = static_cast<CPropertyGridItemBool&>(item).GetBool();
        m_profile.WriteInt(kSettings, "AutoOpenLastCamera", m_autoOpen ? 1 : 0);
        break;
    case kSaveSettingsId:
        m_saveSettings = static_cast<CPropertyGridItemBool&>(item).GetBool();
        m_profile.WriteInt(kSettings, "AutoSaveType", m_saveSettings ? 1 : 0);
        break;
    case kFramesId: {
        bool read = false;
        const double rate = item.GetValue().toDouble(&read);
        // Text that is not a number above 0 is ignored: "25" rebuilds the preview, while "0" and
        // "abc" leave it as it is.
        if (open && read && rate > 0) {
            dialog->FrameRateEdit()->setText(item.GetValue());
            dialog->OnRebuildPreview();
        }
        break;
    }
    case kFormatTypeId: {
        const int index = static_cast<CPropertyGridItemEnum&>(item).GetIndex();
        // With a single format there is nothing to switch to. The dialog's handler is called
        // directly, because setting the index from code does not count as the user's activation.
        if (open && index >= 0 && index < dialog->VideoTypes()->count() && dialog->VideoTypes()->count() >= 2) {
            dialog->VideoTypes()->setCurrentIndex(index);
            dialog->OnVideoTypeChange();
        }
        break;
    }
    case kFormatSizeId: {
        const int index = static_cast<CPropertyGridItemEnum&>(item).GetIndex();
        // The same conditions as for the format type, here on the list of sizes.
        if (open && index >= 0 && index < dialog->VideoSizes()->count() && dialog->VideoSizes()->count() >= 2) {
            dialog->VideoSizes()->setCurrentIndex(index);
            dialog->OnVideoFormatChange();
        }
        break;
    }
    case kVideoRateId:
        m_profile.WriteInt(kSettings, "RatioID2", static_cast<CPropertyGridItemEnum&>(item).GetIndex());
        break;
    case kBackColorId:
        // A colour row's value is the colour as a decimal number in text; text that does not parse
        // gives 0.
        m_backColor = item.GetValue().toUInt();
        WriteColor("VideoRateBackColor", m_backColor);
        break;
    case kWatermarkColorId:
        m_watermarkColor = item.GetValue().toUInt();
        ApplyWatermark();
        WriteColor(Tr(kWaterMarkColorText), m_watermarkColor);
        break;
    case kWatermarkTextId:
        m_watermarkText = item.GetValue();
        m_profile.WriteString(kSettings, Tr(kWaterMarkTextText), item.GetValue());
        ApplyWatermark();
        break;
    case kWatermarkFontId: {
        QFont chosen;
        // A description that cannot be read leaves the current font, its record and the picture as
        // they were.
        if (!chosen.fromString(item.GetValue()))
            break;
        // The record keeps the em size in pixels, which the picture is drawn in.
        if (chosen.pixelSize() <= 0)
            chosen.setPixelSize(std::max(1, int(std::lround(chosen.pointSizeF() * logicalDpiY() / 72.0))));
        // The font has a pixel size by now: 12 points at 96 dpi became 12 * 96 / 72 = 16 pixels.
        m_font = chosen;
        m_watermarkFont = WatermarkFontRecord(m_font);
        m_profile.WriteBinary(kSettings, Tr(kWaterMarkFontText), *m_watermarkFont);
        ApplyWatermark();
        break;
    }
    case kStrengthId: {
        const int strength = static_cast<CPropertyGridItemNumber&>(item).GetNumber();
        Product().FrameEffects.SetLogoStrength(strength);
        m_profile.WriteInt(kSettings, Tr(kWaterMarkStrengthText), strength);
        break;
    }
    case kEnableWatermarkId:
        m_watermarkEnabled = static_cast<CPropertyGridItemBool&>(item).GetBool();
        m_profile.WriteInt(kSettings, Tr(kEnableWaterMarkText), m_watermarkEnabled ? 1 : 0);
        ApplyWatermark();
        break;
    case kWatermarkPositionId: {
        const int position = static_cast<CPropertyGridItemEnum&>(item).GetIndex();
        // An index of -1, no choice, still gives a valid corner. The stored index is clamped again
        // when BuildGrid reads it.
        Product().Camera.logoPosition = Corner(std::clamp(position, 0, 3));
        m_profile.WriteInt(kSettings, Tr(kWaterMarkPositionText), position);
        break;
    }
    case kEnableEffectId:
        // Switching the effect on or off by hand ends the loop in either case.
        StopEffectLoop();
        // With no effect chosen yet there is none to select, so even a checked box disables the
        // effect on the stage.
        if (static_cast<CPropertyGridItemBool&>(item).GetBool() && m_effect >= 0)
            Product().FrameEffects.SelectEffect(m_effect);
        else
            Product().FrameEffects.DisableEffect();
        break;
    case kFirstParameterId:
    case kSecondParameterId: {
        // The stage gives out and takes the whole parameter set, so one value is changed in a copy
        // and the copy is handed back. Nothing is sent when the effect has no parameter for this
        // slider.
        FrameEffectParameters parameters = Product().FrameEffects.Parameters();
        if (EffectParameter* parameter = SliderParameter(parameters, m_effect, item.GetID() == kFirstParameterId)) {
            parameter->value = static_cast<CPropertyGridItemNumber&>(item).GetNumber();
            Product().FrameEffects.SetParameters(parameters);
        }
        break;
    }
    case kEffectColorId: {
        FrameEffectParameters parameters = Product().FrameEffects.Parameters();
        parameters.tint = item.GetValue().toUInt();
        Product().FrameEffects.SetParameters(parameters);
        break;
    }
    case kLoopEffectsId:
        // The old timer is stopped first, so checking the box again does not leave two running.
        // StopEffectLoop would not do here, as it would also clear the box just checked.
        if (m_loopTimer != 0)
            killTimer(m_loopTimer);
        m_loopTimer = 0;
        if (static_cast<CPropertyGridItemBool&>(item).GetBool()) {
            // The first random effect comes at once; the timer brings the following ones, every 10
            // seconds. It is started only when an effect is current, so an empty effect list
            // starts no loop.
            SelectCameraEffect(RandomEffect());
            if (m_effect >= 0)
                m_loopTimer = startTimer(kEffectLoopPeriodMs);
        }
        break;
    default:
        break;
    }
}

void myToolRightClientCamera::ForgetCaptureSettingsUnlessKept()
{
    // Goes by the pane's own flag, which OnGridNotify keeps equal to the stored one.
    if (!m_saveSettings)
        m_profile.DeleteSection("Capture");
}

// The same step for a caller that has a profile but no pane, which is why it reads the stored
// flag.
void myToolRightClientCamera::ForgetCaptureSettingsUnlessStoredKept(Profile& profile)
{
    if (!KeepsCaptureSettings(profile))
        profile.DeleteSection("Capture");
}

// Tells whether the pane has work to do before the user opens it: a last camera to open, or a
// watermark, which the constructor puts on the preview. The watermark's entry must be read under
// the same translated name that OnGridNotify writes.
bool myToolRightClientCamera::NeededAtStart(const Profile& profile)
{
    return OpensLastCamera(profile) || profile.ReadInt(kSettings, Tr(kEnableWaterMarkText), 0) != 0;
}
