#include "effects/RecordPane.h"

#include "capture/AudioInputLines.h"
#include "capture/CaptureGraphs.h"
#include "capture/RecordTexts.h"
#include "capture/Recording.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/RecordTexts.h"
#include "effects/RightToolbar.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/audio/SoundServer.h"
#include "platform/ui/GridRows.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <cstdio>
#include <ctime>

namespace {

const QString kFourCcName = QStringLiteral("RecFourCC");
const QString kQualityName = QStringLiteral("RecQuality");
/// The site that holds the help pages; a setting, so that a mirror can serve them.
const QString kHelpHostName = QStringLiteral("HelpHost");
const QString kDefaultHelpHost = QStringLiteral("https://www.melodra.org");
const QString kHelpPage = QStringLiteral("/help/HowtoRecordAudio.asp");
/// What a Flash video's metadata names as its maker.
const QString kCreatorName = QStringLiteral("MetaDataCreator");

/// The output formats: label, the recorder's kind. The extension is the label's first three letters. The stored
/// choice is the index, so an entry keeps its place.
struct OutputFormat {
    const char* label;
    const char* kind;
};
constexpr OutputFormat kOutputFormats[] = {
    {"WMV (Windows Media Video 8 + WMA 2)", "WMV2"},
    {"AVI (XviD/MPEG-4 ISO + MP3)", "XVID"},
    {"AVI (H.264/MPEG-4 AVC + MP3)", "H264"},
    {"FLV (H.264/MPEG-4 AVC + AAC)", "FLV "},
};

/// The stored choice is taken modulo the count of formats, as a mask: the count is a power of two.
constexpr int kOutputFormatMask = int(std::size(kOutputFormats)) - 1;
static_assert((int(std::size(kOutputFormats)) & kOutputFormatMask) == 0);
/// FLV, the kind that every player here opens.
constexpr int kDefaultOutputFormat = 3;

constexpr int kAudioKbps = 128;
/// The video bit rate is this many kbit/s for each step of the quality choice, whose highest index is given.
constexpr int kVideoKbpsStep = 320;
constexpr int kHighestQuality = 2;
constexpr int kQualityCount = kHighestQuality + 1;
constexpr int kDefaultQuality = 1;
/// The recorder takes the preview's pictures as 32-bit RGB.
constexpr int kPictureBitDepth = 32;
/// How often the status line follows the recording.
constexpr int kStatusIntervalMs = 200;
/// Reading the file's size costs a look at the disk: the status line reads it anew every this many seconds.
constexpr int64_t kSizeReadSeconds = 10;
constexpr double kBytesPerKilobyte = 1024;
constexpr double kBytesPerMegabyte = 1024 * kBytesPerKilobyte;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kSecondsPerHour = kMinutesPerHour * kSecondsPerMinute;
/// Margins of the tool bar and the room between its buttons.
constexpr int kToolBarSpacing = 2;

/// The system mix exists on every desktop here: its settings are always offered.
constexpr bool kHasSystemMix = true;

/// The captions take this share of the pane's width, in per cent, but never less than the least width.
constexpr int kCaptionShare = 40;
constexpr int kLeastCaptionWidth = 60;

int CaptionWidthFor(int paneWidth)
{
    return std::max(kLeastCaptionWidth, paneWidth * kCaptionShare / 100);
}

/// The record folder's row: its caption goes above, so that the path and both buttons have the pane's width.
class RecordFolderItem : public CCustomItemFolderBox {
public:
    using CCustomItemFolderBox::CCustomItemFolderBox;
    bool HasCaptionAbove() const override { return true; }
};

Profile& Settings()
{
    return Product().Settings;
}

int ReadSetting(const QString& name, int fallback)
{
    return Settings().ReadInt(kSettingsSection, name, fallback);
}

void WriteSetting(const QString& name, int value)
{
    Settings().WriteInt(kSettingsSection, name, value);
}

uint32_t KindOf(const QString& code)
{
    return RecordKind(code.toLatin1().toStdString());
}

qint64 MillisecondsSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

myToolRightClientRecord::myToolRightClientRecord(QWidget* parent, IRightbarHost* host)
    : QWidget(parent),
      m_host(host),
      // While the pane shows, too: a command then follows its press by the click alone, not by a device's opening as
      // well, which on the sound library's first start looks at every device. The price is a session of the library
      // held meanwhile, so that its list of inputs is not read anew until the pane hides.
      m_click([this] { return isVisible() || !Product().Recording.preview.state.IsIdle(); })
{
    setObjectName(QStringLiteral("recordPane"));
    m_statusTimer.setInterval(kStatusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &myToolRightClientRecord::OnStatusTimer);
    m_soundWait.setSingleShot(true);
    m_soundWait.setInterval(kSoundWaitMs);
    connect(&m_soundWait, &QTimer::timeout, this, [this] {
        if (std::unique_ptr<RecordingFormat> format = EndSoundWait())
            StartWithoutSound(*format, true);
    });
    // Without a sound server, the lists read the devices that the sound library found when it last started anew.
    // Started here, as the window is built and before a film's output or the pane's click holds it, it looks at the
    // devices as they are at the program's start. A library held up by a server that has stopped answering is not
    // waited for. The server's own inputs are read afresh whenever the pane is shown or one comes or goes.
    const PortAudioSession devices;
    CreateGrid();
    CreateToolBar();
    RefreshAudioSources();
    UpdateCommands();
    WatchAudioDevices();
}

myToolRightClientRecord::~myToolRightClientRecord()
{
    m_deviceWatch.reset();
    EndSoundWait();
    StopSoundCapture();
}

void myToolRightClientRecord::CreateGrid()
{
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("recordGrid"));
    m_grid->setProperty("controlId", int(kGridId));

    CPropertyGridCategory* settings = m_grid->AddCategory(Tr(kRecordSettingsText));
    auto* video = settings->AddChildItem(
        std::make_unique<CPropertyGridItemBool>(Tr(kRecordVideoText), ReadSetting(Tr(kRecordVideoText), 1) != 0));
    video->SetID(kRecordVideoId);
    QStringList formats;
    for (const OutputFormat& format : kOutputFormats)
        formats << QString::fromLatin1(format.label);
    settings
        ->AddChildItem(std::make_unique<CPropertyGridItemEnum>(
            Tr(kVideoCodecText), formats, ReadSetting(kFourCcName, kDefaultOutputFormat) & kOutputFormatMask))
        ->SetID(kVideoCodecId);
    const int quality = ((ReadSetting(kQualityName, kDefaultQuality) % kQualityCount) + kQualityCount) % kQualityCount;
    auto* bitrate = settings->AddChildItem(std::make_unique<CPropertyGridItemEnum>(
        Tr(kCodingBitrateText), QStringList{Tr(kLowBitrateText), Tr(kMediumBitrateText), Tr(kHighBitrateText)},
        quality));
    bitrate->SetID(kBitrateId);
    bitrate->SetVisible(false);
    settings
        ->AddChildItem(std::make_unique<CheckWithButton>(Tr(kRecordAudioText), true, QStringLiteral("???"),
                                                         kHelpButtonId, [this] { OpenHelp(); }))
        ->SetID(kRecordAudioId);
    const QStringList devices = ListAudioInputDevices();
    settings
        ->AddChildItem(
            std::make_unique<CPropertyGridItemEnum>(Tr(kAudioDeviceText), devices, devices.isEmpty() ? -1 : 0))
        ->SetID(kAudioDeviceId);
    auto* source = settings->AddChildItem(std::make_unique<CPropertyGridItem>(Tr(kAudioSourceText)));
    source->SetID(kAudioSourceId);
    source->SetVisible(!kHasSystemMix);
    const std::pair<int, const UiString*> checks[] = {
        {kStereoMixId, &kStereoMixText}, {kMicMixLeftRightId, &kMicMixLeftRightText}, {kMicMuteId, &kMicMuteText}};
    for (const auto& [id, text] : checks) {
        const int fallback = id == kStereoMixId ? 1 : 0;
        auto* item = settings->AddChildItem(
            std::make_unique<CPropertyGridItemBool>(Tr(*text), kHasSystemMix && ReadSetting(Tr(*text), fallback) != 0));
        item->SetID(id);
        item->SetReadOnly(!kHasSystemMix);
    }
    settings->Collapse();

    CPropertyGridCategory* output = m_grid->AddCategory(Tr(kRecordOutputText));
    m_meterItem = output->AddChildItem(std::make_unique<CCustomItemAudioMeterCtrl>(Tr(kAudioMeterText)));
    auto folder = std::make_unique<RecordFolderItem>(Tr(kRecordFolderText), Product().Recording.folder.Get());
    folder->SetID(kFolderId);
    folder->SetButtonTexts(Tr(kChangeFolderText), Tr(kOpenFolderText));
    output->AddChildItem(std::move(folder));
    // The path shows its end, where the recording's name is.
    output->AddChildItem(std::make_unique<ShownTextItem>(Tr(kRecordFileText), Qt::ElideLeft))->SetID(kFileId);
    output->AddChildItem(std::make_unique<ShownTextItem>(Tr(kRecordStatusText), Qt::ElideRight))->SetID(kStatusId);
    output->Expand();

    CPropertyGridCategory* files = m_grid->AddCategory(Tr(kRecordFileListText));
    m_listItem = files->AddChildItem(std::make_unique<CCustomItemRecordListCtrl>(m_host));
    files->Expand();

    connect(m_grid, &CPropertyGrid::ValueChanged, this, &myToolRightClientRecord::OnGridNotify);
    m_grid->SetCaptionWidth(CaptionWidthFor(width()));
    // A pane lower than its rows scrolls them rather than squeeze them over one another.
    m_gridArea = new QScrollArea(this);
    m_gridArea->setFrameShape(QFrame::NoFrame);
    m_gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridArea->setWidget(m_grid);
    m_gridArea->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    m_grid->installEventFilter(this);
    FitGridRows(*m_grid);
}

bool myToolRightClientRecord::eventFilter(QObject* watched, QEvent* event)
{
    // The grid makes its rows anew whenever a category opens or closes, or an item shows or hides.
    if (watched == m_grid && event->type() == QEvent::LayoutRequest) {
        FitGridRows(*m_grid);
        SizeGridInArea(*m_grid, *m_gridArea);
    }
    return QWidget::eventFilter(watched, event);
}

void myToolRightClientRecord::CreateToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("recordToolBar"));
    m_toolBar->setProperty("controlId", int(kToolBarId));
    // The buttons with captions make a group of their own, which goes onto a second row when the pane is too narrow
    // for one.
    m_toolBarLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_toolBar);
    m_toolBarLayout->setContentsMargins(kToolBarSpacing, kToolBarSpacing, kToolBarSpacing, kToolBarSpacing);
    m_toolBarLayout->setSpacing(kToolBarSpacing);
    QHBoxLayout* rows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* row : rows) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kToolBarSpacing);
        m_toolBarLayout->addLayout(row);
    }
    const auto separator = [&] {
        auto* line = new QFrame(m_toolBar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        rows[0]->addWidget(line);
    };
    struct Entry {
        int command;
        const UiString* text;
        PanelGlyph icon;
        bool caption;
        void (myToolRightClientRecord::*run)();
    };
    const Entry entries[] = {
        {kPlayCommand, &kPlayFileText, PanelGlyph::Play, false, nullptr},
        {kDeleteCommand, &kDeleteFileText, PanelGlyph::Empty, false, nullptr},
        {kPhotoCommand, &kSnapPhotoText, PanelGlyph::Photo, false, &myToolRightClientRecord::OnRecordPhoto},
        {kRecordCommand, &kRecordText, PanelGlyph::Record, true, &myToolRightClientRecord::OnRecordRecord},
        {kPauseCommand, &kPauseText, PanelGlyph::Pause, true, &myToolRightClientRecord::OnRecordPause},
        {kStopCommand, &kStopText, PanelGlyph::Stop, true, &myToolRightClientRecord::OnRecordStop},
    };
    for (const Entry& entry : entries) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("record%1").arg(entry.command));
        button->setProperty("controlId", entry.command);
        // The pane is light: its glyphs take the buttons' own text colour, so that an enabled one does not look
        // disabled.
        button->setIcon(PanelIcon(entry.icon, button->palette().color(QPalette::ButtonText)));
        button->setText(Tr(*entry.text));
        button->setToolTip(Tr(*entry.text));
        button->setToolButtonStyle(entry.caption ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setCheckable(entry.command == kRecordCommand || entry.command == kPauseCommand);
        if (entry.command == kPauseCommand) {
            // Room for either caption, so that the bar stays as it is laid out.
            button->setText(Tr(kContinueText));
            const int wider = button->sizeHint().width();
            button->setText(Tr(*entry.text));
            button->setMinimumWidth(std::max(wider, button->sizeHint().width()));
        }
        rows[entry.caption ? 1 : 0]->addWidget(button);
        m_buttons[entry.command] = button;
        if (entry.command == kPlayCommand) {
            connect(button, &QToolButton::clicked, this, [this] {
                if (myToolRightClientRecordListCtrl* list = RecordList())
                    list->Play();
            });
        } else if (entry.command == kDeleteCommand) {
            connect(button, &QToolButton::clicked, this, [this] {
                if (myToolRightClientRecordListCtrl* list = RecordList())
                    list->Delete();
                UpdateCommands();
            });
        } else {
            connect(button, &QToolButton::clicked, this, [this, run = entry.run] { (this->*run)(); });
        }
        if (entry.command == kPlayCommand || entry.command == kDeleteCommand || entry.command == kPhotoCommand)
            separator();
    }
    for (QHBoxLayout* row : rows)
        row->addStretch(1);
}

void myToolRightClientRecord::ShowState()
{
    UpdateCommands();
    Q_EMIT RecordStateChanged();
}

void myToolRightClientRecord::StopSoundCapture()
{
    if (m_audioGraphRunning)
        StopRecordAudioCapture();
    m_audioGraphRunning = false;
}

myToolRightClientRecordListCtrl* myToolRightClientRecord::RecordList() const
{
    return m_listItem ? m_listItem->InplaceWindow() : nullptr;
}

QToolButton* myToolRightClientRecord::ToolButton(int command) const
{
    const auto found = m_buttons.find(command);
    return found == m_buttons.end() ? nullptr : found->second;
}

void myToolRightClientRecord::UpdateCommands()
{
    RecordingState& state = Product().Recording.preview.state;
    const bool selected = RecordList() && RecordList()->SelectedCount() != 0;
    ToolButton(kPlayCommand)->setEnabled(selected);
    ToolButton(kDeleteCommand)->setEnabled(selected);
    for (const auto& [id, command] :
         {std::pair(kRecordCommand, RecordCommand::Record), std::pair(kPauseCommand, RecordCommand::Pause),
          std::pair(kStopCommand, RecordCommand::Stop)}) {
        ToolButton(id)->setEnabled(state.IsEnabled(command));
        ToolButton(id)->setChecked(state.IsChecked(command));
    }
    ToolButton(kPauseCommand)->setText(Tr(state.IsPaused() ? kContinueText : kPauseText));
    ToolButton(kPhotoCommand)->setEnabled(true);
    if (m_click.IsPlaying()) {
        for (const int command : {kRecordCommand, kPauseCommand, kStopCommand, kPhotoCommand})
            ToolButton(command)->setEnabled(false);
    }
}

bool myToolRightClientRecord::BoolItem(int id) const
{
    const auto* item = dynamic_cast<CPropertyGridItemBool*>(m_grid->FindItem(id));
    return item && item->GetBool();
}

void myToolRightClientRecord::SetBoolItem(int id, bool value)
{
    if (auto* item = dynamic_cast<CPropertyGridItemBool*>(m_grid->FindItem(id)))
        item->SetBool(value);
}

void myToolRightClientRecord::SetItemReadOnly(int id, bool readOnly)
{
    if (CPropertyGridItem* item = m_grid->FindItem(id))
        item->SetReadOnly(readOnly);
}

QString myToolRightClientRecord::StatusText() const
{
    return m_grid->FindItem(kStatusId)->GetValue();
}

void myToolRightClientRecord::SetStatus(const QString& text)
{
    m_grid->FindItem(kStatusId)->SetValue(text);
}

void myToolRightClientRecord::OpenHelp()
{
    const QString host = Settings().ReadString(kSettingsSection, kHelpHostName, kDefaultHelpHost);
    const QUrl url(host + kHelpPage);
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
        QDesktopServices::openUrl(url);
}

void myToolRightClientRecord::WatchAudioDevices()
{
    m_deviceWatch = std::make_unique<SoundSourceWatch>([this] {
        QMetaObject::invokeMethod(this, &myToolRightClientRecord::RefreshAudioDevices, Qt::QueuedConnection);
    });
}

void myToolRightClientRecord::RefreshAudioDevices()
{
    // A server that came, or came back, since the watch began is watched from now on.
    if (!m_deviceWatch->Listening())
        WatchAudioDevices();
    auto& item = static_cast<CPropertyGridItemEnum&>(*m_grid->FindItem(kAudioDeviceId));
    const QString before = item.GetValue();
    item.SetChoices(ListAudioInputDevices(), 0);
    if (item.GetValue() != before)
        RefreshAudioSources();
}

void myToolRightClientRecord::RefreshAudioSources()
{
    const QString device = m_grid->FindItem(kAudioDeviceId)->GetValue();
    const auto disable = [this] {
        SetBoolItem(kRecordAudioId, false);
        SetItemReadOnly(kRecordAudioId, true);
        UpdateAudioItems();
    };
    if (device.isEmpty()) {
        disable();
        return;
    }
    const QStringList lines = ListAudioInputLines(device);
    CPropertyGridItem* source = m_grid->FindItem(kAudioSourceId);
    source->SetValue(lines.value(0));
    if (source->GetValue().isEmpty()) {
        disable();
        return;
    }
    SetItemReadOnly(kRecordAudioId, false);
    SetBoolItem(kRecordAudioId, true);
    SelectAudioInputLine(device, source->GetValue());
    UpdateAudioItems();
}

void myToolRightClientRecord::UpdateAudioItems()
{
    const bool audio = BoolItem(kRecordAudioId);
    SetItemReadOnly(kAudioDeviceId, !audio);
    SetItemReadOnly(kAudioSourceId, !audio);
    SetItemReadOnly(kStereoMixId, !(audio && kHasSystemMix));
    const bool mix = audio && kHasSystemMix && BoolItem(kStereoMixId);
    SetItemReadOnly(kMicMixLeftRightId, !mix);
    SetItemReadOnly(kMicMuteId, !mix);
}

void myToolRightClientRecord::OnGridNotify(CPropertyGridItem& item)
{
    switch (item.GetID()) {
    case kRecordVideoId:
        WriteSetting(Tr(kRecordVideoText), BoolItem(kRecordVideoId) ? 1 : 0);
        break;
    case kVideoCodecId:
        WriteSetting(kFourCcName, static_cast<CPropertyGridItemEnum&>(item).GetIndex());
        break;
    case kBitrateId:
        WriteSetting(kQualityName, static_cast<CPropertyGridItemEnum&>(item).GetIndex());
        break;
    case kRecordAudioId:
        UpdateAudioItems();
        break;
    case kStereoMixId:
        WriteSetting(Tr(kStereoMixText), BoolItem(kStereoMixId) ? 1 : 0);
        UpdateAudioItems();
        break;
    case kMicMixLeftRightId:
        WriteSetting(Tr(kMicMixLeftRightText), BoolItem(kMicMixLeftRightId) ? 1 : 0);
        break;
    case kMicMuteId:
        WriteSetting(Tr(kMicMuteText), BoolItem(kMicMuteId) ? 1 : 0);
        break;
    case kAudioDeviceId:
        if (!item.GetValue().isEmpty())
            RefreshAudioSources();
        break;
    case kAudioSourceId:
        if (!item.GetValue().isEmpty()) {
            SetItemReadOnly(kRecordAudioId, false);
            SetBoolItem(kRecordAudioId, true);
            SelectAudioInputLine(m_grid->FindItem(kAudioDeviceId)->GetValue(), item.GetValue());
        } else {
            SetBoolItem(kRecordAudioId, false);
            SetItemReadOnly(kRecordAudioId, true);
        }
        UpdateAudioItems();
        break;
    case kFolderId: {
        // A folder that does not exist changes nothing, and the box shows again where the recordings go.
        const QString folder = item.GetValue();
        if (!folder.isEmpty() && QDir(folder).exists()) {
            Product().Recording.folder.Set(folder);
            Settings().WriteString(kSettingsSection, ProductSettings::kWorkFolder, folder);
        }
        FollowRecordFolder();
        break;
    }
    default:
        break;
    }
}

std::pair<QString, QString> myToolRightClientRecord::OutputKind() const
{
    const auto* codec = static_cast<CPropertyGridItemEnum*>(m_grid->FindItem(kVideoCodecId));
    const OutputFormat& format = kOutputFormats[std::clamp(codec->GetIndex(), 0, int(std::size(kOutputFormats)) - 1)];
    if (!BoolItem(kRecordVideoId) && BoolItem(kRecordAudioId))
        return {QStringLiteral("WMA3"), QStringLiteral("WMA")};
    return {QString::fromLatin1(format.kind), QString::fromLatin1(format.label).left(3)};
}

QString myToolRightClientRecord::RecordingName(const QString& prefix, const QDateTime& now,
                                               qint64 millisecondsSinceBoot, const QString& extension)
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QStringLiteral("%1_%2.%3").arg(stamp).arg(millisecondsSinceBoot).arg(extension);
    return prefix.isEmpty() ? name : prefix + '.' + name;
}

std::pair<QString, QString> myToolRightClientRecord::MeterCaptions(bool stereoMix, bool micMute, bool micMixLeftRight)
{
    const QString left = Tr(kLeftText);
    const QString right = Tr(kRightText);
    if (!stereoMix || !kHasSystemMix)
        return {left, right};
    const QString mix = Tr(kSystemMixText);
    const QString mic = Tr(kMicrophoneText);
    if (micMute)
        return {left + '(' + mix + ')', right + '(' + mix + ')'};
    if (micMixLeftRight)
        return {left + '(' + mic + ')', right + '(' + mix + ')'};
    return {left + '(' + mix + '+' + mic + ')', right + '(' + mix + '+' + mic + ')'};
}

void myToolRightClientRecord::StartRecording()
{
    CProductContext& product = Product();
    RecorderSlot& slot = product.Recording.preview;
    // The name is for this start alone, whether it records or not.
    const QString prefix = product.Recording.namePrefix.Get();
    product.Recording.namePrefix.Set(QString());
    if (!slot.state.IsIdle()) {
        ShowRunningRecording(slot.state.IsPaused());
        return;
    }
    // One start waits for its sound at a time, whichever pane made it.
    if (slot.state.IsStarting())
        return;
    const auto [code, path] = NewRecordingPath(prefix);
    RecordingFormat format = VideoFormatOf(code, path);
    if (BoolItem(kRecordVideoId))
        SetPictureSize(format);
    if (!BoolItem(kRecordAudioId))
        BeginRecording(format);
    else if (StartSoundCapture(format))
        WaitForSound(format);
    else
        StartWithoutSound(format, false);
}

void myToolRightClientRecord::WaitForSound(const RecordingFormat& format)
{
    // The recording begins with the sound, so that its picture and sound start together.
    m_soundStart = std::make_unique<RecordingFormat>(format);
    Product().Recording.preview.state.SetStarting(true);
    m_soundWait.start();
    // "Record File: " names the file once it is recorded: a start that ends without a recorder leaves it as it was.
    SetStatus(Tr(kStatusWaitingForSoundText));
    ShowState();
}

std::unique_ptr<RecordingFormat> myToolRightClientRecord::EndSoundWait()
{
    m_soundWait.stop();
    // Every pane shares the flag; it is this pane's to clear only while this pane waits.
    if (m_soundStart)
        Product().Recording.preview.state.SetStarting(false);
    return std::move(m_soundStart);
}

void myToolRightClientRecord::OnSoundCame()
{
    if (const std::unique_ptr<RecordingFormat> format = EndSoundWait())
        BeginRecording(*format);
}

void myToolRightClientRecord::StartWithoutSound(RecordingFormat format, bool silent)
{
    const QString device = m_grid->FindItem(kAudioDeviceId)->GetValue();
    StopSoundCapture();
    if (!format.HasVideo()) {
        // Without sound an audio-only recording has nothing to record.
        ShowFailure(Tr(silent ? kNoSoundCameText : kAudioOnlyWithoutSoundText).arg(device));
        ShowState();
        return;
    }
    format.sampleRate = 0;
    format.channels = 0;
    format.bitsPerSample = 0;
    BeginRecording(format);
    if (!Product().Recording.preview.state.IsIdle())
        ShowFailure(Tr(silent ? kSilentSoundDeviceText : kNoSoundDeviceText).arg(device));
}

void myToolRightClientRecord::BeginRecording(const RecordingFormat& format)
{
    if (std::optional<QString> failure = ::StartRecording(Product().Recording.preview, MakeWriter(format))) {
        StopSoundCapture();
        ShowFailure(*failure);
        ShowState();
        return;
    }
    ShowRecordingStarted(format.path);
}

void myToolRightClientRecord::ShowRunningRecording(bool paused)
{
    // A second start only shows what is being recorded.
    m_grid->FindItem(kFileId)->SetValue(m_path);
    SetStatus(Tr(paused ? kStatusPauseText : kStatusRecordText));
}

std::pair<QString, QString> myToolRightClientRecord::NewRecordingPath(const QString& prefix)
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 sinceBoot = MillisecondsSinceBoot();
    if (!BoolItem(kRecordVideoId) && !BoolItem(kRecordAudioId))
        SetBoolItem(kRecordVideoId, true);
    const auto [code, extension] = OutputKind();
    const QString name = RecordingName(prefix, now, sinceBoot, extension);
    return {code, MakeDataFilePath(name)};
}

RecordingFormat myToolRightClientRecord::VideoFormatOf(const QString& code, const QString& path) const
{
    const VCamConfig& camera = Product().CameraConfig;
    const int quality = static_cast<CPropertyGridItemEnum*>(m_grid->FindItem(kBitrateId))->GetIndex();
    RecordingFormat format;
    format.kind = KindOf(code);
    format.path = path;
    format.audioKbps = kAudioKbps;
    format.videoKbps = (std::clamp(quality, 0, kHighestQuality) + 1) * kVideoKbpsStep;
    format.frameRate = int(camera.frameRate);
    format.creator = Settings().ReadString(kSettingsSection, kCreatorName, format.creator);
    return format;
}

void myToolRightClientRecord::SetPictureSize(RecordingFormat& format)
{
    const VCamConfig& camera = Product().CameraConfig;
    format.width = camera.width;
    format.height = camera.height;
    format.bitDepth = kPictureBitDepth;
}

bool myToolRightClientRecord::StartSoundCapture(RecordingFormat& format)
{
    const bool mix = kHasSystemMix && BoolItem(kStereoMixId);
    const bool mute = kHasSystemMix && BoolItem(kMicMuteId);
    const bool leftRight = kHasSystemMix && BoolItem(kMicMixLeftRightId);
    const auto [left, right] = MeterCaptions(mix, mute, leftRight);
    LevelSink meter;
    if (AudioGrabberIPTransformFilterMeter* control = m_meterItem->Meter()) {
        control->SetLabels(right, left);
        meter = control->Sink();
    }
    WAVEFORMATEX wave{};
    InitDefaultWaveFormat(wave);
    const QString device = m_grid->FindItem(kAudioDeviceId)->GetValue();
    const WAVEFORMATEX* captured = StartRecordAudioCapture(
        wave, device, mix, mute, leftRight, std::move(meter),
        [pane = QPointer<myToolRightClientRecord>(this), device] {
            if (pane)
                pane->OnSoundDeviceLost(device);
        },
        [pane = QPointer<myToolRightClientRecord>(this)](SystemMixNews news) {
            if (pane)
                pane->OnSystemMixNews(news);
        },
        [pane = QPointer<myToolRightClientRecord>(this)] {
            if (pane)
                pane->OnSoundCame();
        });
    m_audioGraphRunning = captured != nullptr;
    if (!captured || captured->nChannels == 0)
        return false;
    format.sampleRate = int(captured->nSamplesPerSec);
    format.channels = captured->nChannels;
    format.bitsPerSample = captured->wBitsPerSample;
    return true;
}

std::unique_ptr<CRecordWriter> myToolRightClientRecord::MakeWriter(const RecordingFormat& format)
{
    auto writer = std::make_unique<CRecordWriter>(format, Product().CameraConfig.frameRate);
    // A report is about its own recording: one that comes late, while the next runs, must not stop that one.
    const uint64_t recording = ++m_recordingNumber;
    writer->SetFailureHandler([pane = QPointer<myToolRightClientRecord>(this), recording](const QString& text) {
        QMetaObject::invokeMethod(
            qApp,
            [pane, recording, text] {
                if (pane)
                    pane->OnRecorderFailed(recording, text);
            },
            Qt::QueuedConnection);
    });
    return writer;
}

void myToolRightClientRecord::ShowRecordingStarted(const QString& path)
{
    m_path = path;
    m_lastSeconds = -1;
    m_ticksWithoutPicture = 0;
    m_guard = RecordingGuard();
    m_statusTimer.start();
    m_grid->FindItem(kFileId)->SetValue(m_path);
    SetStatus(Tr(kStatusRecordText));
    ShowState();
}

void myToolRightClientRecord::TogglePause()
{
    RecorderSlot& slot = Product().Recording.preview;
    if (slot.state.IsIdle())
        return;
    TogglePauseRecording(slot);
    SetStatus(Tr(slot.state.IsPaused() ? kStatusPauseText : kStatusRecordText));
    m_lastSeconds = -1;
    ShowState();
}

bool myToolRightClientRecord::StopRecording(bool addToList)
{
    // A Record, Pause or Continue pressed before the stop belongs to the recording that it ends; a photo does not, and
    // is still taken after its click.
    if (!m_click.IsPlaying() || m_waitingCommand != &myToolRightClientRecord::TakePhoto)
        m_click.Drop();
    RecorderSlot& slot = Product().Recording.preview;
    if (EndSoundWait()) {
        // The start that waited for its sound recorded nothing.
        SetStatus(Tr(kStatusStopText));
        ShowState();
    }
    if (slot.state.IsIdle() && !slot.writer) {
        StopSoundCapture();
        return false;
    }
    m_statusTimer.stop();
    const bool hadRecorder = slot.writer != nullptr;
    PadRecordingSilence(slot);
    const std::optional<QString> failure = ::StopRecording(slot);
    if (hadRecorder) {
        SetStatus(Tr(kStatusStopText));
        if (addToList && QFileInfo(m_path).size() > 0)
            if (myToolRightClientRecordListCtrl* list = RecordList())
                list->AddFile(m_path);
    }
    // The recording's sound inputs go with it, also when another pane started them.
    StopRecordAudioCapture();
    m_audioGraphRunning = false;
    if (failure)
        ShowFailure(*failure);
    ShowState();
    return failure.has_value();
}

void myToolRightClientRecord::OnRecorderFailed(uint64_t recording, const QString& text)
{
    if (recording != m_recordingNumber)
        return;
    // The recorder keeps its failure, so the stop usually reports it; a failure that arrives after the stop has
    // already been reported by it.
    const bool wasRecording = !Product().Recording.preview.state.IsIdle() || Product().Recording.preview.writer;
    if (wasRecording && !StopRecording(true))
        ShowFailure(text);
}

void myToolRightClientRecord::OnSoundDeviceLost(const QString& device)
{
    // The capture graph has stopped itself.
    m_audioGraphRunning = false;
    // A device that goes before its first sound could not be opened for the recording.
    if (std::unique_ptr<RecordingFormat> format = EndSoundWait()) {
        StartWithoutSound(*format, false);
        return;
    }
    if (Product().Recording.preview.state.IsIdle() && !Product().Recording.preview.writer)
        return;
    if (!StopRecording(true))
        ShowFailure(Tr(kSoundDeviceLostText).arg(device));
}

void myToolRightClientRecord::OnSystemMixNews(SystemMixNews news)
{
    // The grabber goes on with the microphone alone, so the recording does too; a start that waits for the sound
    // hears of a missing system mix before the recording begins.
    if (Product().Recording.preview.state.IsTaken())
        ShowFailure(Tr(news == SystemMixNews::Missing ? kSystemMixMissingText : kSystemMixLostText));
}

QString FailureLines(const QString& shown, const QString& text, bool stopped)
{
    QStringList lines = shown.split('\n');
    if (!lines.contains(text))
        lines.append(text);
    // A recording that has stopped does not go on with the microphone alone.
    if (stopped)
        for (const UiString* goesOn : {&kSystemMixLostText, &kSystemMixMissingText})
            lines.removeAll(Tr(*goesOn));
    return lines.join('\n');
}

void myToolRightClientRecord::ShowFailure(const QString& text)
{
    SetStatus(text);
    // Also for whoever watches the program from outside.
    std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(text));
    // One failure often brings another (a sound server that goes takes the system mix and the microphone): they share
    // the box that is still open rather than stack up behind it.
    for (auto* open : findChildren<QMessageBox*>(QStringLiteral("recordFailure"), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            const bool stopped = Product().Recording.preview.state.IsIdle();
            open->setText(FailureLines(open->text(), text, stopped));
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Warning, Tr(kRecordFailedText), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("recordFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void myToolRightClientRecord::AfterClick(void (myToolRightClientRecord::*command)())
{
    if (m_click.IsPlaying())
        return;
    m_waitingCommand = command;
    m_click.Play([this, command] {
        m_waitingCommand = nullptr;
        (this->*command)();
        UpdateCommands();
    });
    UpdateCommands();
}

void myToolRightClientRecord::OnRecordRecord()
{
    AfterClick(&myToolRightClientRecord::StartRecording);
}

void myToolRightClientRecord::RecordBeforeSong()
{
    // The song's click cuts the one that plays. What waited for that click goes on after it, as after a stop: a photo,
    // and a Pause or Continue of a recording that goes on. A Record gives way to the song's, and a Pause pressed
    // while idle, which did nothing, would pause the song's recording at once.
    const bool running = !Product().Recording.preview.state.IsIdle();
    auto waiting = m_click.IsPlaying() ? std::exchange(m_waitingCommand, nullptr) : nullptr;
    if (waiting == &myToolRightClientRecord::StartRecording ||
        (waiting == &myToolRightClientRecord::TogglePause && !running))
        waiting = nullptr;
    m_click.PlayAndWait();
    StartRecording();
    if (waiting)
        (this->*waiting)();
    UpdateCommands();
}

void myToolRightClientRecord::OnRecordPause()
{
    AfterClick(&myToolRightClientRecord::TogglePause);
}

void myToolRightClientRecord::OnRecordStop()
{
    // The pane's own Stop is disabled while a click plays; the music box and the preview stop whenever they must, and
    // the command that waited for its click goes with the recording.
    StopRecording(true);
    ToolButton(kPauseCommand)->setText(Tr(kPauseText));
    // The recording has ended already; the commands wait for the click only so that the next one does not cut it.
    AfterClick(&myToolRightClientRecord::UpdateCommands);
}

void myToolRightClientRecord::OnRecordPhoto()
{
    AfterClick(&myToolRightClientRecord::TakePhoto);
}

void myToolRightClientRecord::TakePhoto()
{
    if (!m_host || !m_host->TakePhotoNow())
        Product().Preview.request = PreviewRequest::Photo;
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* bar = dynamic_cast<mdrToolRightbar*>(parent)) {
            bar->SwitchPanel(mdrToolRightbar::kTaskList);
            bar->TaskView().SelectTask(kTaskId);
            break;
        }
    }
}

void myToolRightClientRecord::AddSnapshotToRecordings(const QString& path)
{
    if (myToolRightClientRecordListCtrl* list = RecordList(); list && !path.isEmpty())
        list->AddFile(path);
}

void myToolRightClientRecord::FollowRecordFolder()
{
    const QString folder = Product().Recording.folder.Get();
    m_grid->FindItem(kFolderId)->SetValue(folder);
    if (myToolRightClientRecordListCtrl* list = RecordList(); list && list->Folder() != folder)
        list->Reload();
    UpdateCommands();
}

void myToolRightClientRecord::OnStatusTimer()
{
    CProductContext& product = Product();
    RecorderSlot& slot = product.Recording.preview;
    int64_t frames = 0;
    int frameRate = 0;
    bool awaitsPicture = false;
    {
        CAutoLock lock(slot.lock);
        const auto* recorder = dynamic_cast<CRecordWriter*>(slot.writer.get());
        if (!recorder)
            return;
        awaitsPicture = slot.state.IsRecording() && recorder->AwaitsPicture();
        frames = recorder->VideoFrameIndex();
        frameRate = recorder->Format().frameRate;
    }
    // Without a picture such a recording throws its sound away too; the user hears of it now, not at the stop. The
    // stop shows the recorder's own report.
    m_ticksWithoutPicture = awaitsPicture ? m_ticksWithoutPicture + 1 : 0;
    if (m_ticksWithoutPicture * m_statusTimer.interval() >= kPictureWaitMs) {
        StopRecording(false);
        return;
    }
    if (frameRate == 0)
        return;
    const int64_t seconds = frames / frameRate;
    if (seconds == m_lastSeconds)
        return;
    m_lastSeconds = seconds;
    const QString clock =
        QString::asprintf("%2.2d:%2.2d:%2.2d", int(seconds / kSecondsPerHour),
                          int(seconds / kSecondsPerMinute % kMinutesPerHour), int(seconds % kSecondsPerMinute));
    const VCamConfig& camera = product.CameraConfig;
    if (slot.state.IsPaused()) {
        SetStatus(clock + QString::asprintf(" %dx%dx%4.1f", camera.width, camera.height, double(camera.frameRate)));
        return;
    }
    if (!m_sizeRead || seconds % kSizeReadSeconds == 0) {
        m_fileSize = double(QFileInfo(m_path).size());
        m_sizeRead = true;
    }
    if (m_fileSize > kBytesPerMegabyte)
        SetStatus(clock +
                  QString::asprintf(" %dx%d %.1fMB", camera.width, camera.height, m_fileSize / kBytesPerMegabyte));
    else
        SetStatus(clock +
                  QString::asprintf(" %dx%d %.1fKB", camera.width, camera.height, m_fileSize / kBytesPerKilobyte));
    if (m_guard.MustStopRecording(m_path)) {
        StopRecording(false);
        ShowFailure(Tr(kDiskLimitText).arg(QFileInfo(m_path).fileName()));
    }
}

void myToolRightClientRecord::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first command then finds the click's device open and waits for nothing but the click.
    m_click.OpenAhead();
    RefreshAudioDevices();
    if (myToolRightClientRecordListCtrl* list = RecordList()) {
        list->LoadFolder();
        connect(list, &QListWidget::itemSelectionChanged, this, &myToolRightClientRecord::UpdateCommands,
                Qt::UniqueConnection);
    }
    FollowRecordFolder();
}

void myToolRightClientRecord::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), palette().color(QPalette::Button));
}

void myToolRightClientRecord::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Wide enough, the groups share one row.
    m_toolBarLayout->setDirection(QBoxLayout::LeftToRight);
    m_toolBarLayout->invalidate();
    const bool oneRow = m_toolBar->sizeHint().width() <= width();
    m_toolBarLayout->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_toolBarLayout->invalidate();
    const int barHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_gridArea->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    if (const int captionWidth = CaptionWidthFor(width()); captionWidth != m_grid->CaptionWidth())
        m_grid->SetCaptionWidth(captionWidth);
    SizeGridInArea(*m_grid, *m_gridArea);
}
