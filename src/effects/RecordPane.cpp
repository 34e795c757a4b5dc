#include "effects/RecordPane.h"

#include "capture/AudioInputLines.h"
#include "capture/RecordTexts.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/OutputFormats.h"
#include "effects/RecordFailureBox.h"
#include "effects/RecordTexts.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/audio/SoundServer.h"
#include "platform/ui/GridRows.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>

#include <tuple>

namespace {

const QString kFourCcName = QStringLiteral("RecFourCC");
const QString kQualityName = QStringLiteral("RecQuality");
/// The site that holds the help pages, an http or https address that the user sets; without one the help button is
/// disabled.
const QString kHelpHostName = QStringLiteral("HelpHost");
const QString kHelpPage = QStringLiteral("/help/HowtoRecordAudio.asp");

constexpr int kQualityCount = RecordingControl::kHighestQuality + 1;
constexpr int kDefaultQuality = 1;
/// Margins of the tool bar and the room between its buttons.
constexpr int kToolBarSpacing = 2;

constexpr bool kHasSystemMix = RecordingControl::kHasSystemMix;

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

/// The help page on the host that the user set; empty without a host, or with one that is not a web address.
QUrl HelpPage()
{
    const QString host = Settings().ReadString(kSettingsSection, kHelpHostName).trimmed();
    const QUrl url(host + kHelpPage);
    if (host.isEmpty() || !url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return {};
    return url;
}

/// The check items kept in the settings, under their labels, with the values they have while none is stored.
struct StoredCheck {
    int id;
    const UiString& label;
    bool fallback;
};
const StoredCheck kStoredChecks[] = {
    {myToolRightClientRecord::kRecordVideoId, kRecordVideoText, true},
    {myToolRightClientRecord::kStereoMixId, kStereoMixText, true},
    {myToolRightClientRecord::kMicMixLeftRightId, kMicMixLeftRightText, false},
    {myToolRightClientRecord::kMicMuteId, kMicMuteText, false},
};

/// `id` is one of the stored checks'.
const StoredCheck& StoredCheckOf(int id)
{
    return *std::ranges::find(kStoredChecks, id, &StoredCheck::id);
}

bool ReadCheck(int id)
{
    const StoredCheck& check = StoredCheckOf(id);
    return Settings().ReadInt(kSettingsSection, Tr(check.label), check.fallback ? 1 : 0) != 0;
}

int ReadSetting(const QString& name, int fallback)
{
    return Settings().ReadInt(kSettingsSection, name, fallback);
}

void WriteSetting(const QString& name, int value)
{
    Settings().WriteInt(kSettingsSection, name, value);
}

} // namespace

CCustomItemAudioMeterCtrl* AddRecordOutputCategory(CPropertyGrid& grid, LanguageTexts& texts, int folderId, int fileId,
                                                   int statusId)
{
    CPropertyGridCategory* output = grid.AddCategory({});
    texts.Set(*output, &CPropertyGridCategory::SetCaption, kRecordOutputText);
    auto* meter = output->AddChildItem(std::make_unique<CCustomItemAudioMeterCtrl>(QString()));
    texts.Set(*meter, &CPropertyGridItem::SetCaption, kAudioMeterText);
    auto* folder =
        output->AddChildItem(std::make_unique<RecordFolderItem>(QString(), Product().Recording.folder.Get()));
    folder->SetID(folderId);
    texts.Set(*folder, &CPropertyGridItem::SetCaption, kRecordFolderText);
    texts.Set([folder] { folder->SetButtonTexts(Tr(kChangeFolderText), Tr(kOpenFolderText)); });
    // The path shows its end, where the recording's name is.
    auto* file = output->AddChildItem(std::make_unique<ShownTextItem>(QString(), Qt::ElideLeft));
    file->SetID(fileId);
    texts.Set(*file, &CPropertyGridItem::SetCaption, kRecordFileText);
    auto* status = output->AddChildItem(std::make_unique<ShownTextItem>(QString(), Qt::ElideRight));
    status->SetID(statusId);
    texts.Set(*status, &CPropertyGridItem::SetCaption, kRecordStatusText);
    output->Expand();
    return meter;
}

void FollowChoices(LanguageTexts& texts, CPropertyGridItemEnum& item, std::vector<const UiString*> choices, int index)
{
    const auto shown = [choices = std::move(choices)] {
        QStringList names;
        for (const UiString* choice : choices)
            names << Tr(*choice);
        return names;
    };
    // The first fill chooses the stored index; a change of language keeps whatever is chosen by then.
    item.SetChoices(shown(), index);
    texts.Set([&item, shown] { item.SetChoices(shown(), item.GetIndex()); });
}

myToolRightClientRecord::myToolRightClientRecord(QWidget* parent, IRightbarHost* host)
    : QWidget(parent),
      m_host(host),
      // While the pane shows, too: a command then follows its press by the click alone, not by a device's opening as
      // well, which on the sound library's first start looks at every device. The price is a session of the library
      // held meanwhile, so that its list of inputs is not read anew until the pane hides.
      m_click([this] { return isVisible() || !Product().Recording.preview.state.IsIdle(); }),
      m_control(*this)
{
    setObjectName(QStringLiteral("recordPane"));
    // Without a sound server, the lists read the devices that the sound library found when it last started anew.
    // Started here, as the window is built and before a film's output or the pane's click holds it, it looks at the
    // devices as they are at the program's start. A server that has stopped answering is waited for 2 s at most, and
    // a library that such a server holds up already not at all. The server's own inputs are read afresh whenever the
    // pane is shown or one comes or goes.
    const PortAudioSession devices;
    CreateGrid();
    CreateToolBar();
    RefreshAudioSources();
    UpdateCommands();
    WatchAudioDevices();
}

myToolRightClientRecord::~myToolRightClientRecord()
{
    // The control, the last member, ends a wait for sound and stops the sound inputs after this.
    m_deviceWatch.reset();
}

void myToolRightClientRecord::CreateGrid()
{
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("recordGrid"));
    m_grid->setProperty("controlId", int(kGridId));

    CPropertyGridCategory* settings = m_grid->AddCategory({});
    m_texts.Set(*settings, &CPropertyGridCategory::SetCaption, kRecordSettingsText);
    auto* video = settings->AddChildItem(std::make_unique<CPropertyGridItemBool>(QString(), ReadCheck(kRecordVideoId)));
    video->SetID(kRecordVideoId);
    m_texts.Set(*video, &CPropertyGridItem::SetCaption, kRecordVideoText);
    QStringList formats;
    for (const OutputFormat& format : kOutputFormats)
        formats << QString::fromLatin1(format.label);
    // The formats' names need the pane's width.
    auto* codec = settings->AddChildItem(std::make_unique<CPropertyGridItemEnum>(
        QString(), formats, ReadSetting(kFourCcName, kDefaultOutputFormat) & kOutputFormatMask));
    codec->SetID(kVideoCodecId);
    m_texts.Set(*codec, &CPropertyGridItem::SetCaption, kVideoCodecText);
    codec->SetCaptionAbove(true);
    const int quality = ((ReadSetting(kQualityName, kDefaultQuality) % kQualityCount) + kQualityCount) % kQualityCount;
    auto* bitrate = settings->AddChildItem(std::make_unique<CPropertyGridItemEnum>(QString(), QStringList{}, quality));
    bitrate->SetID(kBitrateId);
    m_texts.Set(*bitrate, &CPropertyGridItem::SetCaption, kCodingBitrateText);
    FollowChoices(m_texts, *bitrate, {&kLowBitrateText, &kMediumBitrateText, &kHighBitrateText}, quality);
    bitrate->SetVisible(false);
    const QUrl help = HelpPage();
    auto* audio = settings->AddChildItem(std::make_unique<CheckWithButton>(
        QString(), true, QStringLiteral("???"), kHelpButtonId,
        help.isEmpty() ? std::function<void()>() : [help] { QDesktopServices::openUrl(help); }));
    audio->SetID(kRecordAudioId);
    m_texts.Set(*audio, &CPropertyGridItem::SetCaption, kRecordAudioText);
    const QStringList devices = ListAudioInputDevices();
    auto* device =
        settings->AddChildItem(std::make_unique<CPropertyGridItemEnum>(QString(), devices, devices.isEmpty() ? -1 : 0));
    device->SetID(kAudioDeviceId);
    m_texts.Set(*device, &CPropertyGridItem::SetCaption, kAudioDeviceText);
    auto* source = settings->AddChildItem(std::make_unique<CPropertyGridItem>(QString()));
    source->SetID(kAudioSourceId);
    m_texts.Set(*source, &CPropertyGridItem::SetCaption, kAudioSourceText);
    source->SetVisible(!kHasSystemMix);
    for (const int id : {kStereoMixId, kMicMixLeftRightId, kMicMuteId}) {
        auto* item =
            settings->AddChildItem(std::make_unique<CPropertyGridItemBool>(QString(), kHasSystemMix && ReadCheck(id)));
        item->SetID(id);
        m_texts.Set(*item, &CPropertyGridItem::SetCaption, StoredCheckOf(id).label);
        item->SetReadOnly(!kHasSystemMix);
    }
    settings->Collapse();

    m_meterItem = AddRecordOutputCategory(*m_grid, m_texts, kFolderId, kFileId, kStatusId);

    CPropertyGridCategory* files = m_grid->AddCategory({});
    m_texts.Set(*files, &CPropertyGridCategory::SetCaption, kRecordFileListText);
    m_listItem = files->AddChildItem(std::make_unique<CCustomItemRecordListCtrl>(m_host));
    files->Expand();

    connect(m_grid, &CPropertyGrid::ValueChanged, this, &myToolRightClientRecord::OnGridNotify);
    m_grid->SetCaptionWidth(CaptionWidthFor(width()));
    m_gridArea = PutGridInScrollArea(*m_grid, *this);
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
        m_texts.Set(*button, &QToolButton::setText, *entry.text);
        m_texts.Set(*button, &QToolButton::setToolTip, *entry.text);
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

void myToolRightClientRecord::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Pause says Continue while the recording is paused.
    if (event->type() == QEvent::LanguageChange)
        UpdateCommands();
}

void myToolRightClientRecord::ShowState()
{
    UpdateCommands();
    Q_EMIT RecordStateChanged();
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

void myToolRightClientRecord::StoreCheck(int id)
{
    Settings().WriteInt(kSettingsSection, Tr(StoredCheckOf(id).label), BoolItem(id) ? 1 : 0);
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

void myToolRightClientRecord::ShowStatus(const QString& text)
{
    m_grid->FindItem(kStatusId)->SetValue(text);
}

void myToolRightClientRecord::ShowFailure(const QString& text)
{
    ShowStatus(text);
    ShowRecordFailureBox(*this, text);
}

void myToolRightClientRecord::ShowFile(const QString& path)
{
    m_grid->FindItem(kFileId)->SetValue(path);
}

RecordingChoice myToolRightClientRecord::Choice()
{
    // With neither box checked the picture is recorded: its box is checked, and stored as the user's own check would
    // be.
    if (!BoolItem(kRecordVideoId) && !BoolItem(kRecordAudioId)) {
        SetBoolItem(kRecordVideoId, true);
        StoreCheck(kRecordVideoId);
    }
    RecordingChoice choice;
    std::tie(choice.code, choice.extension) = OutputKind();
    choice.video = BoolItem(kRecordVideoId);
    choice.audio = BoolItem(kRecordAudioId);
    choice.quality = static_cast<CPropertyGridItemEnum*>(m_grid->FindItem(kBitrateId))->GetIndex();
    choice.systemMix = BoolItem(kStereoMixId);
    choice.micMute = BoolItem(kMicMuteId);
    choice.micMixLeftRight = BoolItem(kMicMixLeftRightId);
    choice.device = SoundDevice();
    return choice;
}

QString myToolRightClientRecord::SoundDevice() const
{
    return m_grid->FindItem(kAudioDeviceId)->GetValue();
}

AudioGrabberIPTransformFilterMeter* myToolRightClientRecord::Meter() const
{
    return m_meterItem->Meter();
}

void myToolRightClientRecord::AddRecording(const QString& path)
{
    if (myToolRightClientRecordListCtrl* list = RecordList())
        list->AddFile(path);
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
    const QString device = SoundDevice();
    m_grid->FindItem(kAudioSourceId)->SetValue(device.isEmpty() ? QString() : ListAudioInputLines(device).value(0));
    FollowAudioSource();
}

void myToolRightClientRecord::FollowAudioSource()
{
    const QString device = SoundDevice();
    const QString source = m_grid->FindItem(kAudioSourceId)->GetValue();
    const bool usable = !device.isEmpty() && !source.isEmpty();
    SetItemReadOnly(kRecordAudioId, !usable);
    SetBoolItem(kRecordAudioId, usable);
    if (usable)
        SelectAudioInputLine(device, source);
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
    case kMicMixLeftRightId:
    case kMicMuteId:
        StoreCheck(item.GetID());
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
        StoreCheck(kStereoMixId);
        UpdateAudioItems();
        break;
    case kAudioDeviceId:
        if (!item.GetValue().isEmpty())
            RefreshAudioSources();
        break;
    case kAudioSourceId:
        FollowAudioSource();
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
    m_control.OnStatusTimer();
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
        list->SetRecordingRelease([this](const QString& path) {
            if (m_control.IsRecordingInto(path))
                OnRecordStop();
        });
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
