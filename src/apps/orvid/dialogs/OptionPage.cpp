#include "apps/orvid/dialogs/OptionPage.h"

#include "content/ProductContext.h"
#include "platform/base/ByteReader.h"
#include "platform/ui/UiString.h"

#include <QDir>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace {

inline constexpr UiString kOutputText{"Output", "输出", "輸出"};
inline constexpr UiString kOutputWidthText{"Width: ", "宽度：", "寬度："};
inline constexpr UiString kOutputHeightText{"Height: ", "高度：", "高度："};
inline constexpr UiString kFrameRateText{"Frame Rate: ", "帧率：", "影格速率："};
inline constexpr UiString kAspectText{"Video Rate: ", "画面比例：", "畫面比例："};
inline constexpr UiString kFilesText{"Files", "文件", "檔案"};
inline constexpr UiString kWorkFolderText{"Work Folder: ", "工作文件夹：", "工作資料夾："};
inline constexpr UiString kIdleImageText{"Idle Image: ", "空闲图片：", "閒置圖片："};
inline constexpr UiString kWindowText{"Window", "窗口", "視窗"};
inline constexpr UiString kCloseToTrayText{"Close To Tray", "关闭时最小化到托盘", "關閉時縮小至系統匣"};
inline constexpr UiString kBlackWhenCloseText{"Black camera picture when media closes", "关闭媒体时摄像头输出黑色画面",
                                              "關閉媒體時攝影機輸出黑色畫面"};
inline constexpr UiString kBlackAtExitText{"Black camera picture at exit", "退出时摄像头输出黑色画面",
                                           "結束時攝影機輸出黑色畫面"};
inline constexpr UiString kPauseWhenSeekText{"Pause while seeking", "拖动进度时暂停", "拖曳進度時暫停"};
inline constexpr UiString kHorizontalFixText{"Mirror the camera picture", "水平翻转摄像头画面", "水平翻轉攝影機畫面"};
inline constexpr UiString kDefaultRatioText{"*Default*", "*默认*", "*預設*"};
inline constexpr UiString kByMovieText{"By Movie", "按影片", "依影片"};
inline constexpr UiString kPicturesFilterText{"Pictures (*.bmp *.jpg *.jpeg *.png *.gif)",
                                              "图片 (*.bmp *.jpg *.jpeg *.png *.gif)",
                                              "圖片 (*.bmp *.jpg *.jpeg *.png *.gif)"};

enum ItemId {
    kWidthId = 1,
    kHeightId,
    kRateId,
    kAspectId,
    kWorkFolderId,
    kIdleImageId,
    kCloseToTrayId,
    kBlackWhenClosedId,
    kBlackAtExitId,
    kPauseWhenSeekId,
    kHorizontalFixId,
};

struct Flag {
    QString name;
    bool ProductOptions::*field;
    bool fallback;
};
const Flag kFlags[] = {
    {ProductSettings::kCloseToTray, &ProductOptions::closeToTray, false},
    {"FillDriverWithBlackPixelWhenClose", &ProductOptions::blackWhenClosed, true},
    {"FillDriverWithBlackPixelWhenExit", &ProductOptions::blackAtExit, true},
    {"pausewhenseekmovie", &ProductOptions::pauseWhenSeekMovie, true},
    {"qqhorfix", &ProductOptions::horizontalFix, false},
};

/// The ratios that follow "*Default*" and "By Movie" among the "Video Rate" choices, in the order of `AspectMode`.
constexpr std::array kAspectRatios{"2:4", "3:4", "4:4", "5:4", "4:3", "16:11", "16:10", "16:9", "16:8"};
constexpr int kAspectChoiceCount = 2 + int(kAspectRatios.size());
static_assert(kAspectChoiceCount == int(AspectMode::Ratio16x8) + 1);

/// In pixels: room for the captions of the items that hold a value.
constexpr int kCaptionWidth = 190;

QStringList AspectChoices()
{
    QStringList choices{Tr(kDefaultRatioText), Tr(kByMovieText)};
    for (const char* ratio : kAspectRatios)
        choices << ratio;
    return choices;
}

} // namespace

ProductOptions ProductOptions::Load(const Profile& settings)
{
    ProductOptions options;
    options.output = VCamConfig::Load();
    options.aspectMode =
        std::clamp(settings.ReadInt(kSettingsSection, ProductSettings::kAspectMode, 0) % kAspectChoiceCount, 0,
                   kAspectChoiceCount - 1);
    options.workFolder = settings.ReadString(kSettingsSection, ProductSettings::kWorkFolder);
    options.idleImage = settings.ReadString(kSettingsSection, ProductSettings::kIdleImage);
    for (const Flag& flag : kFlags)
        options.*flag.field = settings.ReadInt(kSettingsSection, flag.name, flag.fallback ? 1 : 0) != 0;
    return options;
}

bool ProductOptions::Save(Profile& settings) const
{
    const VCamConfig limited = output.Limited();
    Bytes bytes(sizeof(limited));
    std::memcpy(bytes.data(), &limited, sizeof(limited));
    bool saved = Succeeded(KeyStore::Current().Set(CameraSettingsKey(), "Configs", bytes));
    const HRESULT written = settings.Batch([&] {
        settings.WriteInt(kSettingsSection, ProductSettings::kAspectMode, aspectMode);
        // A folder that is gone would send the next start to the default one, not to the folder in use.
        if (HasWorkFolder())
            settings.WriteString(kSettingsSection, ProductSettings::kWorkFolder, workFolder);
        settings.WriteString(kSettingsSection, ProductSettings::kIdleImage, idleImage);
        for (const Flag& flag : kFlags)
            settings.WriteInt(kSettingsSection, flag.name, this->*flag.field ? 1 : 0);
    });
    return saved && Succeeded(written);
}

bool ProductOptions::HasWorkFolder() const
{
    return !workFolder.isEmpty() && QDir(workFolder).exists();
}

void ApplyProductOptions(const ProductOptions& options)
{
    CProductContext& product = Product();
    product.Effects.aspectMode = AspectMode(options.aspectMode);
    if (options.HasWorkFolder())
        product.Recording.folder.Set(options.workFolder);
    product.Preview.idleImage.Set(options.idleImage);
    product.Camera.blackWhenClosed = options.blackWhenClosed;
    product.Camera.blackAtExit = options.blackAtExit;
    product.Ui.pauseWhenSeekMovie = options.pauseWhenSeekMovie;
    product.Camera.horizontalFix = options.horizontalFix;
}

QuelvoPPOption::QuelvoPPOption(Profile settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_options(ProductOptions::Load(m_settings)), m_grid(this)
{
    setObjectName(QStringLiteral("productOptions"));
    // The box shows where the recordings go, which is the default folder while none is stored.
    const QString inUse = Product().Recording.folder.Get();
    if (!inUse.isEmpty())
        m_options.workFolder = inUse;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_grid);
    m_grid.SetCaptionWidth(kCaptionWidth);
    Build();
    connect(&m_grid, &CPropertyGrid::ValueChanged, this, [this](CPropertyGridItem& item) {
        Read(item);
        m_modified = true;
    });
}

void QuelvoPPOption::Build()
{
    const auto number = [this](CPropertyGridCategory& category, const UiString& caption, int value, int minimum,
                               int maximum, int id) {
        auto item = std::make_unique<CPropertyGridItemNumber>(QString(), value);
        item->SetRange(minimum, maximum);
        item->SetID(id);
        m_texts.Set(*item, &CPropertyGridItem::SetCaption, caption);
        return category.AddChildItem(std::move(item));
    };
    const auto flag = [this](CPropertyGridCategory& category, const UiString& caption, bool value, int id) {
        auto item = std::make_unique<CPropertyGridItemBool>(QString(), value);
        item->SetID(id);
        m_texts.Set(*item, &CPropertyGridItem::SetCaption, caption);
        category.AddChildItem(std::move(item));
    };
    const auto category = [this](const UiString& caption) -> CPropertyGridCategory& {
        return *m_texts.With(m_grid.AddCategory(QString()), &CPropertyGridCategory::SetCaption, caption);
    };

    CPropertyGridCategory& output = category(kOutputText);
    number(output, kOutputWidthText, m_options.output.width, VCamConfig::kSmallest.width(),
           VCamConfig::kLargest.width(), kWidthId);
    number(output, kOutputHeightText, m_options.output.height, VCamConfig::kSmallest.height(),
           VCamConfig::kLargest.height(), kHeightId);
    number(output, kFrameRateText, int(m_options.output.frameRate), int(VCamConfig::kLowestRate),
           int(VCamConfig::kHighestRate), kRateId);
    auto aspect = std::make_unique<CPropertyGridItemEnum>(QString(), AspectChoices(), m_options.aspectMode);
    aspect->SetID(kAspectId);
    m_texts.Set(*aspect, &CPropertyGridItem::SetCaption, kAspectText);
    // The first fill chose the stored ratio; a change of language keeps whatever is chosen by then.
    m_texts.Set(
        [item = output.AddChildItem(std::move(aspect))] { item->SetChoices(AspectChoices(), item->GetIndex()); });

    CPropertyGridCategory& files = category(kFilesText);
    auto folder = std::make_unique<CCustomItemFolderBox>(QString(), m_options.workFolder);
    folder->SetID(kWorkFolderId);
    m_texts.Set(*folder, &CPropertyGridItem::SetCaption, kWorkFolderText);
    files.AddChildItem(std::move(folder));
    auto image = std::make_unique<CCustomItemFileBox>(QString(), m_options.idleImage);
    image->SetID(kIdleImageId);
    m_texts.Set(*image, &CPropertyGridItem::SetCaption, kIdleImageText);
    m_texts.Set([item = image.get()] { item->SetNameFilter(Tr(kPicturesFilterText)); });
    files.AddChildItem(std::move(image));

    CPropertyGridCategory& window = category(kWindowText);
    flag(window, kCloseToTrayText, m_options.closeToTray, kCloseToTrayId);
    flag(window, kBlackWhenCloseText, m_options.blackWhenClosed, kBlackWhenClosedId);
    flag(window, kBlackAtExitText, m_options.blackAtExit, kBlackAtExitId);
    flag(window, kPauseWhenSeekText, m_options.pauseWhenSeekMovie, kPauseWhenSeekId);
    flag(window, kHorizontalFixText, m_options.horizontalFix, kHorizontalFixId);
}

void QuelvoPPOption::Read(CPropertyGridItem& item)
{
    const int number = item.GetValue().toInt();
    const bool on = item.GetValue() == u"1";
    switch (item.GetID()) {
    case kWidthId:
        m_options.output.width = number;
        break;
    case kHeightId:
        m_options.output.height = number;
        break;
    case kRateId:
        m_options.output.frameRate = float(number);
        break;
    case kAspectId:
        m_options.aspectMode = static_cast<CPropertyGridItemEnum&>(item).GetIndex();
        break;
    case kWorkFolderId:
        // As in the record pane: a folder that does not exist changes nothing, and the box shows the one in use.
        if (const QString folder = item.GetValue(); !folder.isEmpty() && QDir(folder).exists())
            m_options.workFolder = folder;
        else
            item.SetValue(m_options.workFolder);
        break;
    case kIdleImageId:
        m_options.idleImage = item.GetValue();
        break;
    case kCloseToTrayId:
        m_options.closeToTray = on;
        break;
    case kBlackWhenClosedId:
        m_options.blackWhenClosed = on;
        break;
    case kBlackAtExitId:
        m_options.blackAtExit = on;
        break;
    case kPauseWhenSeekId:
        m_options.pauseWhenSeekMovie = on;
        break;
    case kHorizontalFixId:
        m_options.horizontalFix = on;
        break;
    default:
        break;
    }
}

bool QuelvoPPOption::OnApply()
{
    if (beforeApply)
        beforeApply();
    m_options.output = m_options.output.Limited();
    const bool saved = m_options.Save(m_settings);
    if (applied)
        applied(m_options);
    m_modified = false;
    return saved;
}
