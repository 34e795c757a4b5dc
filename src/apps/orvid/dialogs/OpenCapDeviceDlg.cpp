#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"

#include "apps/orvid/dialogs/TunerCountries.h"
#include "content/VCamConfig.h"
#include "platform/base/Profile.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/ui/UiString.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UiString kCaptionText{"Select Capture Device", "选择采集设备", "選擇擷取裝置"};
constexpr UiString kFoundText{"The following input devices were found on your system:",
                              "在您的系统上找到以下输入设备：", "在您的系統上找到以下輸入裝置："};
constexpr UiString kVideoText{"Video:", "视频：", "視訊："};
constexpr UiString kAudioText{"Audio:", "音频：", "音訊："};
constexpr UiString kCountryText{"Country:", "国家：", "國家："};
constexpr UiString kAdviceText{
    "Some capture cards can output audio directly and not through the audio card. In that case you can leave the "
    "audio input selection empty.",
    "有些采集卡可以直接输出音频，而不经过声卡。这时可以不选择音频输入。一般情况下请将音频和国家留空，只选择视频设备"
    "（真实的 USB 摄像头）。",
    "有些擷取卡可以直接輸出音訊，而不經過音效卡。這時可以不選擇音訊輸入。一般情況下請將音訊和國家留空，只選擇視訊裝置"
    "（真實的 USB 攝影機）。"};
constexpr UiString kVideoDeviceEntryText{"<Video Capture Device>", "<视频采集设备>", "<視訊擷取裝置>"};
constexpr UiString kOkText{"OK", "确定", "確定"};
constexpr UiString kCancelText{"Cancel", "取消", "取消"};

constexpr char16_t kSection[] = u"CaptureVid";
constexpr char16_t kVideoValue[] = u"VidDispName";
constexpr char16_t kAudioValue[] = u"AudDispName";
constexpr char16_t kCountryValue[] = u"Country";
constexpr char16_t kNoneSaved[] = u"dummy";
/// The widest the chooser grows.
constexpr int kWidestDialog = 1000;

/// Names the program's own camera has had.
constexpr char16_t kOldCameraName[] = u"QuelvoORV Capture";
/// Words that virtual cameras carry in their names.
constexpr std::array<const char16_t*, 4> kVirtualWords{u"9158", u"e2e", u"GuaGua", u"Virtual"};

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

/// A list that is filled again each time it drops down.
class RefreshingComboBox final : public QComboBox {
public:
    explicit RefreshingComboBox(std::function<void()> refresh) : m_refresh(std::move(refresh)) {}

    void showPopup() override
    {
        m_refresh();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_refresh;
};

} // namespace

bool IsUsableCaptureDevice(const QString& friendlyName)
{
    if (friendlyName.compare(CameraFriendlyName(), Qt::CaseInsensitive) == 0 ||
        friendlyName.compare(Text(kOldCameraName), Qt::CaseInsensitive) == 0)
        return false;
    return std::ranges::none_of(
        kVirtualWords, [&](const char16_t* word) { return friendlyName.contains(Text(word), Qt::CaseSensitive); });
}

COpenCapDeviceDlg::COpenCapDeviceDlg(Profile& profile, QWidget* parent)
    : QDialog(parent),
      m_profile(profile),
      m_video(new RefreshingComboBox([this] { RefreshVideoDevices(); })),
      m_audio(new QComboBox),
      m_country(new QComboBox)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kCaptionText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_texts.With(new QLabel, &QLabel::setText, kFoundText));
    auto* grid = new QGridLayout;
    const auto row = [&](int at, const UiString& label, QComboBox* list) {
        grid->addWidget(m_texts.With(new QLabel, &QLabel::setText, label), at, 0);
        grid->addWidget(list, at, 1);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(30);
    };
    row(0, kVideoText, m_video);
    row(1, kAudioText, m_audio);
    row(2, kCountryText, m_country);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* advice = m_texts.With(new QLabel, &QLabel::setText, kAdviceText);
    advice->setWordWrap(true);
    layout->addWidget(advice);
    auto* buttons = new QDialogButtonBox;
    m_texts.With(buttons->addButton(QString(), QDialogButtonBox::AcceptRole), &QAbstractButton::setText, kOkText)
        ->setDefault(true);
    m_texts.Set(*buttons->addButton(QString(), QDialogButtonBox::RejectRole), &QAbstractButton::setText, kCancelText);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &COpenCapDeviceDlg::OnAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_video, &QComboBox::activated, this, &COpenCapDeviceDlg::OnVideoDeviceChange);

    RefreshVideoDevices();
    FillAudioDevices();
    FillCountries();
    m_video->setFocus();
    adjustSize();
    setMinimumSize(size());
    setMaximumSize(std::max(kWidestDialog, width()), height());
}

void COpenCapDeviceDlg::RefreshVideoDevices()
{
    const QString saved = m_profile.ReadString(Text(kSection), Text(kVideoValue), Text(kNoneSaved));
    m_video->clear();
    m_videoNames.clear();
    for (const FilterRegistration& device : EnumCategory(CLSID_VideoInputDeviceCategory)) {
        if (!IsUsableCaptureDevice(device.name))
            continue;
        m_video->addItem(device.name);
        m_videoNames.push_back(device.DisplayName());
    }
    // The saved device, or the first one when none is saved or the saved one is gone.
    const int index = std::max(0, int(m_videoNames.indexOf(saved)));
    if (m_video->count() > 0)
        m_video->setCurrentIndex(index);
}

void COpenCapDeviceDlg::FillAudioDevices()
{
    for (const FilterRegistration& device : EnumCategory(CLSID_AudioInputDeviceCategory)) {
        m_audio->addItem(device.name);
        m_audioNames.push_back(device.DisplayName());
    }
    m_audio->addItem(QString());
    m_texts.Set([this, entry = m_audio->count() - 1] { m_audio->setItemText(entry, Tr(kVideoDeviceEntryText)); });
    m_audioNames.push_back({});
    m_audio->setCurrentIndex(-1);
}

void COpenCapDeviceDlg::FillCountries()
{
    for (const TunerCountry& country : TunerCountryTable())
        m_country->addItem(QString("%1 - %2 - %3")
                               .arg(country.code)
                               .arg(QString::fromUtf16(country.name), AnalogStandardName(country.standard)),
                           country.code);
    m_country->setCurrentIndex(-1);
}

void COpenCapDeviceDlg::StoreSelections()
{
    const QString section = Text(kSection);
    if (const int video = m_video->currentIndex(); video >= 0 && video < m_videoNames.size()) {
        m_chosenVideo = m_videoNames[video];
        m_profile.WriteString(section, Text(kVideoValue), m_chosenVideo);
    }
    if (const int audio = m_audio->currentIndex(); audio >= 0 && audio < m_audioNames.size()) {
        m_chosenAudio = m_audioNames[audio];
        m_profile.WriteString(section, Text(kAudioValue), m_chosenAudio);
    }
    if (m_country->currentIndex() >= 0) {
        m_chosenCountry = m_country->currentData().toInt();
        m_profile.WriteInt(section, Text(kCountryValue), m_chosenCountry);
    }
}

void COpenCapDeviceDlg::OnVideoDeviceChange()
{
    StoreSelections();
}

void COpenCapDeviceDlg::OnAccept()
{
    StoreSelections();
    accept();
}
