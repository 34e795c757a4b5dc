/*
 * Lets the user choose capture formats, compressors and an output file, and starts and stops the
 * recording. The controls hold the user's choices; ApplyFormatChoices and ApplyCodec copy them
 * into the CaptureChoices object that the host owns, and the host builds its graph from there. A
 * device arrives through SetupVideoControls or SetupAudioControls, which first reset what the last
 * device left. OnRecord creates the multiplexers, writers and buffers, asks the host to start,
 * then locks the controls and runs a timer that watches the disk and notices a recording that
 * ended elsewhere. The dock at the end merely wraps this dialog.
 */
#include "apps/orvid/bars/PlayerCaptureBar.h"

#include "capture/Compressors.h"
#include "filters/containers/buffer/BufferFilter.h"
#include "filters/containers/dsm/DSMMuxerFilter.h"
#include "filters/containers/matroska/muxer/MatroskaMuxer.h"
#include "filters/containers/wav/WavWriterFilter.h"
#include "platform/base/Profile.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FileSink.h"
#include "platform/stock/AviMuxer.h"
#include "platform/stock/FileWriter.h"
#include "util/FilterLoading.h"
#include "util/GraphHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>

namespace {

constexpr char kSection[] = "Capture";
constexpr CLSID kOggMuxerClass = "8CAE96B7-85B1-4605-B23C-17FF5262B296"_guid;
constexpr int kDiskCheckMs = 100;
constexpr int kDefaultBuffers = 50;
constexpr int kMostBuffers = 10000;
constexpr int kLargestSide = 32767;

// Indexed by the file kind list's position, as are the names below. The order must match the kinds
// that CreateMuxers switches on, and the stored "FileFormat" number depends on it too.
constexpr std::array<const char*, 4> kKindExtensions{"avi", "ogm", "mkv", "dsm"};
constexpr std::array<const char*, 4> kKindNames{"AVI", "Ogg Media", "Matroska", "DirectShow Media"};

constexpr UiString kVideoGroupText{"Video", "视频", "視訊"};
constexpr UiString kAudioGroupText{"Audio", "音频", "音訊"};
constexpr UiString kOutputGroupText{"Output", "输出", "輸出"};
constexpr UiString kSetText{"&Set", "设置(&S)", "設定(&S)"};
constexpr UiString kRecordVideoText{"Record &Video", "录制视频(&V)", "錄製視訊(&V)"};
constexpr UiString kRecordAudioText{"Record &Audio", "录制音频(&A)", "錄製音訊(&A)"};
constexpr UiString kPreviewText{"&Preview", "预览(&P)", "預覽(&P)"};
constexpr UiString kAudioPreviewText{"Pre&view", "预览(&I)", "預覽(&I)"};
constexpr UiString kBuffersText{"V/A Buffers:", "视频/音频缓冲:", "視訊/音訊緩衝:"};
constexpr UiString kAudioToWavText{"Audio to &wav", "音频另存为wav(&W)", "音訊另存為wav(&W)"};
constexpr UiString kUncompressedText{"Uncompressed", "不压缩", "不壓縮"};
constexpr UiString kMediaFilesText{"Media files (*.avi *.ogm *.mkv *.dsm)", "媒体文件 (*.avi *.ogm *.mkv *.dsm)",
                                   "媒體檔案 (*.avi *.ogm *.mkv *.dsm)"};

// Gives each compressor category its own section, "Capture\{...}" with the class identifier in
// upper case. ApplyCodec deletes the whole section before writing, so nothing else should be kept
// there.
QString CategorySection(const CLSID& category)
{
    return QString(kSection) + "\\{" + category.ToString().toUpper() + "}";
}

// The length of a frame in 100-nanosecond units, from either video header. A type with neither
// header gives 0, which callers must test before dividing by it.
REFERENCE_TIME FrameLength(const CMediaType& type)
{
    if (const auto* info = type.Format<VIDEOINFOHEADER>())
        return info->AvgTimePerFrame;
    if (const auto* info = type.Format<VIDEOINFOHEADER2>())
        return info->AvgTimePerFrame;
    return 0;
}

bool HasBitmap(const CMediaType& type)
{
    return type.Format<VIDEOINFOHEADER>() || type.Format<VIDEOINFOHEADER2>();
}

/// A preview state as its box shows it: checked for the preview, partly checked for the capture pin's own.
Qt::CheckState BoxStateOf(int preview)
{
    return preview == 1 ? Qt::Checked : preview == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The inverse of BoxStateOf. ApplyFormatChoices casts the result straight to CapturePreview, so
// these numbers must stay equal to that enumeration's values as well as to the stored ones.
int PreviewOf(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

QString LastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

// Looks for the dot in the last path component only, so a dot in a folder name does not count. A
// name without a dot is returned whole: "/v.1/clip" gives "clip".
QString CaptureFileExtension(const QString& path)
{
    const QString name = LastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

QString WithCaptureExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty())
        return path;
    const QString name = LastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return path + "." + extension;
    // Keeps the path up to and including the dot. For "/v/clip.avi" that is 11 - 8 + 4 + 1 = 8
    // characters, "/v/clip.", to which "mkv" is added.
    return path.left(path.size() - name.size() + dot + 1) + extension;
}

// Returns the path itself when it is free, otherwise the first free numbered name, counting from
// 2: "/v/clip.avi" becomes "/v/clip (2).avi". With separate audio a name also counts as taken when
// its wav counterpart exists, so that neither file of the pair replaces an older one.
QString FreeCaptureFileName(const QString& path, bool audio)
{
    const auto taken = [audio](const QString& name) {
        return QFileInfo::exists(name) || (audio && QFileInfo::exists(WithCaptureExtension(name, "wav")));
    };
    if (!taken(path))
        return path;
    const QString name = LastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Without a dot the stem is the whole path and the extension is empty, so the number goes at
    // the end.
    const QString stem = path.left(path.size() - name.size() + (dot < 0 ? name.size() : dot));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    for (int n = 2;; ++n)
        if (const QString candidate = QString("%1 (%2)%3").arg(stem).arg(n).arg(extension); !taken(candidate))
            return candidate;
}

// Builds the controls, then restores the stored choices, and connects the signals last. The host
// must be able to answer choices() already, because the compressors are applied from here. Without
// a device the format controls stay empty and disabled until one of the Setup methods is called.
CPlayerCaptureDialog::CPlayerCaptureDialog(Profile& profile, CaptureDialogHost host, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_host(std::move(host))
{
    auto* layout = new QGridLayout(this);
    const auto combo = [this] {
        auto* list = new QComboBox(this);
        // A combo box sized to 12 characters does not widen the bar when a compressor has a long
        // name.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
        return list;
    };
    const auto spin = [this](int most) {
        auto* box = new QSpinBox(this);
        box->setRange(0, most);
        return box;
    };

    auto* video = new QGroupBox(this);
    m_texts.Set(*video, &QGroupBox::setTitle, kVideoGroupText);
    auto* videoLayout = new QGridLayout(video);
    m_videoInputs = combo();
    m_videoTypes = combo();
    m_videoSizes = combo();
    m_frameRate = new QLineEdit(this);
    m_frameRate->setMaximumWidth(70);
    // With a range of 0 to 0 the box can hold nothing but 0. RefreshSizeControls and
    // OnVideoFormatChange open the range once there is a video format to size.
    m_width = spin(0);
    m_height = spin(0);
    m_set = new QPushButton(this);
    m_texts.Set(*m_set, &QPushButton::setText, kSetText);
    videoLayout->addWidget(m_videoInputs, 0, 0, 1, 2);
    videoLayout->addWidget(m_videoTypes, 1, 0);
    videoLayout->addWidget(m_frameRate, 1, 1);
    videoLayout->addWidget(m_videoSizes, 2, 0);
    auto* size = new QHBoxLayout;
    size->addWidget(m_width);
    size->addWidget(m_height);
    size->addWidget(m_set);
    videoLayout->addLayout(size, 3, 0, 1, 2);

    auto* audio = new QGroupBox(this);
    m_texts.Set(*audio, &QGroupBox::setTitle, kAudioGroupText);
    auto* audioLayout = new QGridLayout(audio);
    m_audioInputs = combo();
    m_audioTypes = combo();
    m_audioFormatList = combo();
    // The formats' names are long: the group is as wide as they are.
    for (QComboBox* list : {m_audioInputs, m_audioTypes, m_audioFormatList})
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    audioLayout->addWidget(m_audioInputs, 0, 0);
    audioLayout->addWidget(m_audioTypes, 1, 0);
    audioLayout->addWidget(m_audioFormatList, 2, 0);

    auto* output = new QGroupBox(this);
    m_texts.Set(*output, &QGroupBox::setTitle, kOutputGroupText);
    auto* outputLayout = new QGridLayout(output);
    m_recordVideo = new QCheckBox(this);
    m_texts.Set(*m_recordVideo, &QCheckBox::setText, kRecordVideoText);
    m_videoPreview = new QCheckBox(this);
    m_texts.Set(*m_videoPreview, &QCheckBox::setText, kPreviewText);
    // The third state stands for the capture pin's own preview, the value 2 in BoxStateOf.
    m_videoPreview->setTristate(true);
    m_videoCodec = combo();
    m_videoCodecTypes = combo();
    m_videoCodecSizes = combo();
    m_recordAudio = new QCheckBox(this);
    m_texts.Set(*m_recordAudio, &QCheckBox::setText, kRecordAudioText);
    m_audioPreview = new QCheckBox(this);
    m_texts.Set(*m_audioPreview, &QCheckBox::setText, kAudioPreviewText);
    m_audioPreview->setTristate(true);
    m_audioCodec = combo();
    m_audioCodecTypes = combo();
    m_audioCodecFormats = combo();
    m_videoBuffers = spin(kMostBuffers);
    m_audioBuffers = spin(kMostBuffers);
    m_fileName = new QLineEdit(this);
    // The name changes only through Save As or a change of file kind, so the text can be compared
    // exactly with the name confirmed in Save As.
    m_fileName->setReadOnly(true);
    m_browse = new QPushButton("...", this);
    m_browse->setMaximumWidth(32);
    m_fileKind = combo();
    m_audioToWav = new QCheckBox(this);
    m_texts.Set(*m_audioToWav, &QCheckBox::setText, kAudioToWavText);
    // This caption is not registered with m_texts because it alternates between record and stop.
    // LockControls sets it, and changeEvent translates it again.
    m_record = new QPushButton(Tr(kCaptureRecordText), this);
    outputLayout->addWidget(m_recordVideo, 0, 0);
    outputLayout->addWidget(m_videoPreview, 0, 1);
    outputLayout->addWidget(m_videoCodec, 0, 2);
    outputLayout->addWidget(m_videoCodecTypes, 0, 3);
    outputLayout->addWidget(m_videoCodecSizes, 0, 4);
    outputLayout->addWidget(m_recordAudio, 1, 0);
    outputLayout->addWidget(m_audioPreview, 1, 1);
    outputLayout->addWidget(m_audioCodec, 1, 2);
    outputLayout->addWidget(m_audioCodecTypes, 1, 3);
    outputLayout->addWidget(m_audioCodecFormats, 1, 4);
    auto* buffers = new QHBoxLayout;
    auto* buffersCaption = new QLabel(this);
    m_texts.Set(*buffersCaption, &QLabel::setText, kBuffersText);
    buffers->addWidget(buffersCaption);
    buffers->addWidget(m_videoBuffers);
    buffers->addWidget(m_audioBuffers);
    outputLayout->addLayout(buffers, 2, 0, 1, 2);
    auto* file = new QHBoxLayout;
    file->addWidget(m_fileName, 1);
    file->addWidget(m_browse);
    file->addWidget(m_fileKind);
    file->addWidget(m_audioToWav);
    file->addWidget(m_record);
    outputLayout->addLayout(file, 2, 2, 1, 3);

    layout->addWidget(video, 0, 0);
    layout->addWidget(audio, 0, 1);
    layout->addWidget(output, 1, 0, 1, 2);

    // The output part: compressors, the Ogg multiplexer's presence, the stored choices and the file kinds.
    FillCodecList(*m_videoCodec, CLSID_VideoCompressorCategory);
    ApplyCodec(true);
    FillCodecList(*m_audioCodec, CLSID_AudioCompressorCategory);
    ApplyCodec(false);
    // Must be known before OnFileKindChange runs below, since that ends in RefreshOutputControls,
    // which decides from it whether Ogg Media can be recorded.
    m_oggRegistered = IsRegisteredDirectShowFilter(kOggMuxerClass);
    m_videoBuffers->setValue(std::max(0, m_profile.ReadInt(kSection, "VidBuffers", kDefaultBuffers)));
    m_audioBuffers->setValue(std::max(0, m_profile.ReadInt(kSection, "AudBuffers", kDefaultBuffers)));
    m_recordVideo->setChecked(m_profile.ReadInt(kSection, "VidOutput", 1) != 0);
    m_recordAudio->setChecked(m_profile.ReadInt(kSection, "AudOutput", 1) != 0);
    m_videoPreview->setCheckState(BoxStateOf(m_profile.ReadInt(kSection, "VidPreview", 1)));
    m_audioPreview->setCheckState(BoxStateOf(m_profile.ReadInt(kSection, "AudPreview", 1)));
    m_fileName->setText(m_profile.ReadString(kSection, "FileName"));
    m_audioToWav->setChecked(m_profile.ReadInt(kSection, "SepAudio", 1) != 0);
    for (const char* kind : kKindNames)
        m_fileKind->addItem(kind);
    // A stored number outside 0..3 is brought to the nearest kind, so the list has a valid
    // selection.
    m_fileKind->setCurrentIndex(std::clamp(m_profile.ReadInt(kSection, "FileFormat", 0), 0, 3));
    OnFileKindChange();
    ResetVideoControls();
    ResetAudioControls();

    // Connected only after the stored values are in place, so restoring the buffer counts does not
    // write them back. The combo boxes use activated and the check boxes clicked, which Qt emits
    // for the user's actions but not for changes made in code. Methods that set a selection
    // themselves must therefore also call the handler or do its work.
    connect(m_videoInputs, &QComboBox::activated, this, [this] {
        SetVideoInput(m_videoInputs->currentData().isValid() ? m_videoInputs->currentData().toInt() : -1);
    });
    connect(m_videoTypes, &QComboBox::activated, this, [this] { OnVideoTypeChange(); });
    connect(m_videoSizes, &QComboBox::activated, this, [this] { OnVideoFormatChange(); });
    connect(m_audioInputs, &QComboBox::activated, this, [this] { OnAudioInputChange(); });
    connect(m_audioTypes, &QComboBox::activated, this, [this] { OnAudioTypeChange(); });
    connect(m_audioFormatList, &QComboBox::activated, this, [this] { OnRebuildPreview(); });
    connect(m_set, &QPushButton::clicked, this, [this] { OnRebuildPreview(); });
    connect(m_frameRate, &QLineEdit::returnPressed, this, [this] { OnRebuildPreview(); });
    connect(m_videoPreview, &QCheckBox::clicked, this, [this] { OnRebuildPreview(); });
    connect(m_audioPreview, &QCheckBox::clicked, this, [this] { OnRebuildPreview(); });
    connect(m_recordVideo, &QCheckBox::clicked, this, [this] { RefreshOutputControls(); });
    connect(m_recordAudio, &QCheckBox::clicked, this, [this] { RefreshOutputControls(); });
    connect(m_videoCodec, &QComboBox::activated, this, [this] { ApplyCodec(true); });
    connect(m_audioCodec, &QComboBox::activated, this, [this] { ApplyCodec(false); });
    connect(m_videoCodecTypes, &QComboBox::activated, this, [this] {
        // FillSizeList reports whether there is a size list to act on; only then is the encoder's
        // format taken from the new selection.
        if (FillSizeList(*m_videoCodecTypes, *m_videoCodecSizes, m_videoEncoderFormats))
            OnEncoderSizeChange(true);
    });
    connect(m_audioCodecTypes, &QComboBox::activated, this, [this] {
        if (FillSizeList(*m_audioCodecTypes, *m_audioCodecFormats, m_audioEncoderFormats))
            OnEncoderSizeChange(false);
    });
    connect(m_videoCodecSizes, &QComboBox::activated, this, [this] { OnEncoderSizeChange(true); });
    connect(m_audioCodecFormats, &QComboBox::activated, this, [this] { OnEncoderSizeChange(false); });
    connect(m_videoBuffers, &QSpinBox::valueChanged, this,
            [this](int count) { m_profile.WriteInt(kSection, "VidBuffers", std::max(0, count)); });
    connect(m_audioBuffers, &QSpinBox::valueChanged, this,
            [this](int count) { m_profile.WriteInt(kSection, "AudBuffers", std::max(0, count)); });
    connect(m_fileKind, &QComboBox::activated, this, [this] { OnFileKindChange(); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // A cancelled dialog returns an empty path and leaves the current name alone.
        const QString path = QFileDialog::getSaveFileName(this, {}, m_fileName->text(), Tr(kMediaFilesText));
        if (!path.isEmpty())
            TakeChosenFile(path);
        RefreshOutputControls();
    });
    connect(m_record, &QPushButton::clicked, this, [this] { OnRecord(); });
    m_diskTimer.setInterval(kDiskCheckMs);
    connect(&m_diskTimer, &QTimer::timeout, this, [this] { CheckDiskSpace(); });
}

// Stores the settings unless SaveSettings was called before; in that case the profile stays as
// that call left it.
CPlayerCaptureDialog::~CPlayerCaptureDialog()
{
    if (!m_saved)
        SaveSettings();
}

// Writes the choices that are not stored as they are made. The buffer counts are written by their
// own signals, the compressors by ApplyCodec and the device formats by ApplyFormatChoices.
void CPlayerCaptureDialog::SaveSettings()
{
    m_saved = true;
    m_profile.WriteInt(kSection, "VidOutput", m_recordVideo->isChecked() ? 1 : 0);
    m_profile.WriteInt(kSection, "AudOutput", m_recordAudio->isChecked() ? 1 : 0);
    m_profile.WriteInt(kSection, "VidPreview", PreviewOf(m_videoPreview->checkState()));
    m_profile.WriteInt(kSection, "AudPreview", PreviewOf(m_audioPreview->checkState()));
    m_profile.WriteInt(kSection, "FileFormat", m_fileKind->currentIndex());
    m_profile.WriteString(kSection, "FileName", m_fileName->text());
    m_profile.WriteInt(kSection, "SepAudio", m_audioToWav->isChecked() ? 1 : 0);
}

// Shows the rate with two decimals and tells the listener, so that a copy of the format lists
// follows. The text is also input: ApplyFormatChoices parses it again.
void CPlayerCaptureDialog::SetFrameRateText(double rate)
{
    m_frameRate->setText(QString::asprintf("%.2f", rate));
    if (formatsChanged)
        formatsChanged();
}

// Returns the video part to its state without a device. The tuner's channel has to be written
// first, while m_tuner still exists and m_videoName still names the old device. A negative channel
// is stored as 0.
void CPlayerCaptureDialog::ResetVideoControls()
{
    // The tuner's channel stays with the device for its next open.
    if (m_tuner && !m_videoName.isEmpty())
        m_profile.WriteInt(QString(kSection) + "\\" + m_videoName, "Channel", std::max(0, m_tuner->GetChannel()));
    m_crossbar = nullptr;
    m_tuner = nullptr;
    m_videoInputs->clear();
    m_videoInputs->setEnabled(false);
    m_videoFormats.types.clear();
    m_videoConfig = nullptr;
    m_videoType = {};
    // Narrowing the range to 0 also sets the value to 0, so a custom size does not carry over to
    // the next device.
    m_width->setRange(0, 0);
    m_height->setRange(0, 0);
    m_frameRate->clear();
    m_videoTypes->clear();
    m_videoSizes->clear();
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_videoTypes, m_videoSizes, m_width, m_height, m_frameRate, m_set})
        control->setEnabled(false);
    if (formatsChanged)
        formatsChanged();
}

void CPlayerCaptureDialog::ResetAudioControls()
{
    m_audioFormats.types.clear();
    m_audioConfig = nullptr;
    m_audioLines = nullptr;
    m_audioType = {};
    m_audioInputs->clear();
    m_audioInputs->setEnabled(false);
    m_audioTypes->clear();
    m_audioFormatList->clear();
    m_audioTypes->setEnabled(false);
    m_audioFormatList->setEnabled(false);
}

// Takes over a video device's format interface. The reset comes first because it needs the old
// device's name and tuner. A null config is allowed: the lists then stay empty and disabled, while
// the record and preview boxes are still enabled.
void CPlayerCaptureDialog::SetupVideoControls(const QString& displayName, ComPtr<IAMStreamConfig> config)
{
    ResetVideoControls();
    // The choices belong to the graph of this device: the compressors are taken into it again.
    ApplyCodec(true);
    ApplyCodec(false);
    m_videoConfig = std::move(config);
    if (m_videoConfig) {
        // Set only now, after the reset has stored the old channel under the previous name.
        m_videoName = displayName;
        // The stored format is given to the device before the lists are filled, so that they are
        // filled from a device already set to it.
        if (const auto stored = LoadDeviceMediaType(m_profile, displayName))
            m_videoConfig->SetFormat(*stored);
        FillFormatLists(m_videoConfig.Get(), m_videoFormats, *m_videoTypes, *m_videoSizes, m_videoType);
    }
    if (m_videoTypes->count() > 0)
        for (QWidget* control :
             std::initializer_list<QWidget*>{m_videoTypes, m_videoSizes, m_width, m_height, m_frameRate, m_set})
            control->setEnabled(true);
    m_recordVideo->setEnabled(true);
    m_videoPreview->setEnabled(true);
    // The frame rate is still empty here, so this first pass asks for none. RefreshSizeControls
    // then shows the device's rate, and RefreshOutputControls applies the choices again with that
    // rate.
    ApplyFormatChoices();
    RefreshSizeControls();
    RefreshOutputControls();
    if (formatsChanged)
        formatsChanged();
}

// Call this after SetupVideoControls, whose reset drops the crossbar and the tuner. A null device,
// or one without a crossbar, leaves the input list empty.
void CPlayerCaptureDialog::SetupVideoInputs(const ComPtr<IBaseFilter>& device)
{
    m_crossbar = device ? ComQuery<IAMCrossbar>(ComPtr<IUnknown>(device)) : nullptr;
    m_tuner = device ? ComQuery<IAMTVTuner>(ComPtr<IUnknown>(device)) : nullptr;
    m_videoInputs->clear();
    if (!m_crossbar)
        return;
    const std::vector<CrossbarInput> inputs = m_crossbar->Inputs();
    // The entry's data is the crossbar's input number, which SetVideoInput and VideoInput use
    // instead of the list position.
    for (size_t i = 0; i < inputs.size(); ++i)
        m_videoInputs->addItem(inputs[i].name, int(i));
    m_videoInputs->setEnabled(m_videoInputs->count() > 0);
    // findData gives -1 for an input that is not listed, which leaves nothing selected.
    m_videoInputs->setCurrentIndex(m_videoInputs->findData(m_crossbar->RoutedInput()));
}

// Asks the crossbar for its inputs anew and checks the selected number against them, so a list
// that has become shorter gives false and no access past its end.
bool CPlayerCaptureDialog::IsTunerActive() const
{
    const int input = VideoInput();
    if (input < 0 || !m_crossbar)
        return false;
    const std::vector<CrossbarInput> inputs = m_crossbar->Inputs();
    return size_t(input) < inputs.size() && inputs[size_t(input)].type == PhysicalConnector::VideoTuner;
}

bool CPlayerCaptureDialog::SetChannel(int channel)
{
    return m_tuner && channel >= 0 && m_tuner->SetChannel(channel);
}

// Gives -1 without a tuner, a value that SetChannel refuses.
int CPlayerCaptureDialog::GetChannel() const
{
    return m_tuner ? m_tuner->GetChannel() : -1;
}

// Selects and routes an input by its crossbar number; false without a crossbar or for a number not
// in the list. Selecting in code does not emit activated, so the user's choice can pass through
// here without calling itself again.
bool CPlayerCaptureDialog::SetVideoInput(int input)
{
    if (!m_crossbar || input < 0)
        return false;
    const int entry = m_videoInputs->findData(input);
    if (entry < 0)
        return false;
    m_videoInputs->setCurrentIndex(entry);
    m_crossbar->Route(input);
    return true;
}

int CPlayerCaptureDialog::VideoInput() const
{
    return m_videoInputs->currentIndex() < 0 ? -1 : m_videoInputs->currentData().toInt();
}

// The audio counterpart of SetupVideoControls, with the recording lines added. The reset comes
// first because it also clears m_audioLines and the list that is filled next. A null config or
// null lines leave their lists empty and disabled.
void CPlayerCaptureDialog::SetupAudioControls(const QString& displayName, ComPtr<IAMStreamConfig> config,
                                              ComPtr<IAudioInputLines> lines)
{
    ResetAudioControls();
    // The lines as the device lists them; the one it records from is selected, none when it names none of them.
    m_audioLines = std::move(lines);
    if (m_audioLines) {
        const QStringList names = m_audioLines->Lines();
        for (qsizetype i = 0; i < names.size(); ++i)
            m_audioInputs->addItem(names[i], int(i));
        // indexOf gives -1 when the enabled line is not among the names, and -1 clears the
        // selection.
        m_audioInputs->setCurrentIndex(int(names.indexOf(m_audioLines->EnabledLine())));
        m_audioInputs->setEnabled(!names.isEmpty());
    }
    m_audioConfig = std::move(config);
    if (m_audioConfig) {
        m_audioName = displayName;
        if (const auto stored = LoadDeviceMediaType(m_profile, displayName))
            m_audioConfig->SetFormat(*stored);
        FillFormatLists(m_audioConfig.Get(), m_audioFormats, *m_audioTypes, *m_audioFormatList, m_audioType);
    }
    m_audioTypes->setEnabled(m_audioTypes->count() > 0);
    m_audioFormatList->setEnabled(m_audioFormatList->count() > 0);
    m_recordAudio->setEnabled(true);
    m_audioPreview->setEnabled(true);
    ApplyFormatChoices();
    RefreshSizeControls();
    RefreshOutputControls();
}

bool CPlayerCaptureDialog::SetAudioInput(int line)
{
    if (line < 0)
        return false;
    const int entry = m_audioInputs->findData(line);
    if (entry < 0)
        return false;
    m_audioInputs->setCurrentIndex(entry);
    // Called directly, because setting the index in code does not emit activated and the line
    // would otherwise be selected without being enabled.
    OnAudioInputChange();
    return true;
}

int CPlayerCaptureDialog::AudioInput() const
{
    return m_audioInputs->currentIndex() < 0 ? -1 : m_audioInputs->currentData().toInt();
}

void CPlayerCaptureDialog::OnAudioInputChange()
{
    // The chosen line is the one enabled; the device records from no other. The graph stays as it is.
    if (m_audioLines && m_audioInputs->currentIndex() >= 0)
        m_audioLines->EnableLine(m_audioInputs->currentText());
}

// Copies the controls into the host's choices and stores each device's format in the profile. It
// runs before a graph is built, before a recording and from RefreshOutputControls, so even ticking
// a record box stores the formats again. Changing the choices does not rebuild the graph;
// OnRebuildPreview does that.
void CPlayerCaptureDialog::ApplyFormatChoices()
{
    CaptureChoices& choices = m_host.choices();
    bool read = false;
    const double rate = m_frameRate->text().toDouble(&read);
    if (m_videoConfig) {
        // With no list entry selected the device's current format is the base, and no capabilities
        // are passed. Text that is not a number, or a rate of 0 or less, is passed as 0.
        const VideoFormatEntry* entry = VideoEntryOf(*m_videoSizes, m_videoSizes->currentIndex());
        const CMediaType base = entry ? entry->type : m_videoConfig->GetFormat();
        const std::optional<CMediaType> chosen = ChooseVideoFormat(
            base, entry ? &entry->caps : nullptr, read && rate > 0 ? rate : 0, m_width->value(), m_height->value());
        // When no format can be chosen, the previous m_videoType stays and nothing is stored.
        if (chosen) {
            m_videoType = *chosen;
            SaveDeviceMediaType(m_profile, m_videoName, m_videoType);
        }
    }
    if (m_audioConfig) {
        const AudioFormatEntry* entry = AudioEntryOf(*m_audioFormatList, m_audioFormatList->currentIndex());
        m_audioType = entry ? entry->type : m_audioConfig->GetFormat();
        SaveDeviceMediaType(m_profile, m_audioName, m_audioType);
    }
    // Without a device the type is emptied, so that a format from a previous device does not stay
    // in the choices.
    choices.videoType = m_videoConfig ? m_videoType : CMediaType();
    choices.audioType = m_audioConfig ? m_audioType : CMediaType();
    choices.videoOutput = m_recordVideo->isChecked();
    choices.audioOutput = m_recordAudio->isChecked();
    choices.videoPreview = CapturePreview(PreviewOf(m_videoPreview->checkState()));
    choices.audioPreview = CapturePreview(PreviewOf(m_audioPreview->checkState()));
}

// Shows what the device has now rather than what was asked for, which is why OnRebuildPreview
// calls it after building. It changes nothing when no format is selected or the current format has
// no video header.
void CPlayerCaptureDialog::RefreshSizeControls()
{
    if (!m_videoConfig || !VideoEntryOf(*m_videoSizes, m_videoSizes->currentIndex()))
        return;
    const VideoFormatEntry* entry = VideoEntryOf(*m_videoSizes, m_videoSizes->currentIndex());
    const CMediaType current = m_videoConfig->GetFormat();
    if (!HasBitmap(current))
        return;
    m_width->setRange(0, kLargestSide);
    m_height->setRange(0, kLargestSide);
    // The arrows step by the device's size granularity, but by at least 1, since a step of 0 would
    // make them useless.
    m_width->setSingleStep(std::max(1, entry->caps.OutputGranularity.width()));
    m_height->setSingleStep(std::max(1, entry->caps.OutputGranularity.height()));
    const REFERENCE_TIME length = FrameLength(current);
    // A frame length of 400000 gives 10000000 / 400000 = 25.00; a length of 0 is shown as 0.00
    // instead of dividing by it.
    SetFrameRateText(length == 0 ? 0 : 10000000.0 / double(length));
}

void CPlayerCaptureDialog::OnVideoTypeChange()
{
    if (FillSizeList(*m_videoTypes, *m_videoSizes, m_videoFormats))
        OnVideoFormatChange();
    // SetFrameRateText has already told the listener if a size was taken. This call covers the
    // case where the new type left none, and reports the lists once the preview is rebuilt.
    if (formatsChanged)
        formatsChanged();
}

void CPlayerCaptureDialog::OnVideoFormatChange()
{
    const VideoFormatEntry* entry = VideoEntryOf(*m_videoSizes, m_videoSizes->currentIndex());
    if (!entry)
        return;
    if (HasBitmap(entry->type)) {
        m_width->setRange(0, kLargestSide);
        m_height->setRange(0, kLargestSide);
        // A size chosen from the list replaces the custom one.
        m_width->setValue(0);
        m_height->setValue(0);
    }
    const REFERENCE_TIME length = FrameLength(entry->type);
    // The rate has to be replaced before the rebuild, because ApplyFormatChoices reads it from the
    // text and would otherwise apply the old format's rate to the new one.
    SetFrameRateText(length == 0 ? 0 : 10000000.0 / double(length));
    OnRebuildPreview();
}

void CPlayerCaptureDialog::OnAudioTypeChange()
{
    if (FillSizeList(*m_audioTypes, *m_audioFormatList, m_audioFormats))
        OnRebuildPreview();
}

// Applies the choices, has the host build the graph from them, then shows the format that the
// device ended up with. The order matters: the host reads the choices, and the device's format is
// only worth showing after the build.
void CPlayerCaptureDialog::OnRebuildPreview()
{
    ApplyFormatChoices();
    const CaptureChoices& choices = m_host.choices();
    m_host.buildCaptureGraph(choices.videoPreview, false, choices.audioPreview, false);
    RefreshSizeControls();
}

// Lists "Uncompressed" first, without data, then the category's compressors with their display
// names as data. The stored compressor is selected; if two entries share its name the first one
// wins, because the index is no longer 0 after that. A stored name that is not registered leaves
// "Uncompressed" selected.
void CPlayerCaptureDialog::FillCodecList(QComboBox& list, const CLSID& category)
{
    list.clear();
    list.addItem(Tr(kUncompressedText));
    const QString saved = m_profile.ReadString(CategorySection(category), "DisplayName");
    for (const FilterRegistration& codec : EnumCategory(category)) {
        list.addItem(codec.name, codec.DisplayName());
        if (codec.DisplayName() == saved && list.currentIndex() == 0)
            list.setCurrentIndex(list.count() - 1);
    }
    list.setEnabled(list.count() > 1);
}

// Creates the selected compressor, puts it into the host's choices and fills the lists of its
// output formats. Each call makes a new filter. "Uncompressed" has no name, so nothing is created
// and the encoder becomes null; the same happens when creation fails.
void CPlayerCaptureDialog::ApplyCodec(bool video)
{
    QComboBox& list = video ? *m_videoCodec : *m_audioCodec;
    const CLSID category = video ? CLSID_VideoCompressorCategory : CLSID_AudioCompressorCategory;
    ComPtr<IBaseFilter> encoder;
    const QString name = list.currentData().toString();
    for (const FilterRegistration& codec : EnumCategory(category))
        if (!name.isEmpty() && codec.DisplayName() == name)
            if (auto made = codec.CreateFilter())
                encoder = *made;
    CaptureChoices& choices = m_host.choices();
    (video ? choices.videoEncoder : choices.audioEncoder) = encoder;
    // The format interface is asked of the encoder's output pin. An encoder without such a pin or
    // interface leaves both lists empty and disabled.
    IPin* pin = encoder ? FindPinByDirection(encoder.Get(), PinDirection::Output) : nullptr;
    const auto config = pin ? ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(pin)) : nullptr;
    CMediaType& compression = video ? choices.videoCompression : choices.audioCompression;
    // Cleared before the lists are filled, so a format of the previous compressor cannot stay with
    // the new one. FillFormatLists receives it by reference.
    compression = {};
    if (video) {
        m_videoEncoderFormats.types.clear();
        m_videoCodecTypes->clear();
        m_videoCodecSizes->clear();
        if (config)
            FillFormatLists(config.Get(), m_videoEncoderFormats, *m_videoCodecTypes, *m_videoCodecSizes, compression);
    } else {
        m_audioEncoderFormats.types.clear();
        m_audioCodecTypes->clear();
        m_audioCodecFormats->clear();
        if (config)
            FillFormatLists(config.Get(), m_audioEncoderFormats, *m_audioCodecTypes, *m_audioCodecFormats, compression);
    }
    for (QComboBox* box :
         video ? std::array{m_videoCodecTypes, m_videoCodecSizes} : std::array{m_audioCodecTypes, m_audioCodecFormats})
        box->setEnabled(box->count() > 0);
    // The section is emptied first and written only for a real compressor, so "Uncompressed" is
    // stored as a missing name. FillCodecList must read the stored name before this runs, as the
    // constructor's order ensures.
    m_profile.DeleteSection(CategorySection(category));
    if (!name.isEmpty())
        m_profile.WriteString(CategorySection(category), "DisplayName", name);
}

// Puts the selected encoder format into the choices only; the preview is not rebuilt. Without a
// selected entry the earlier format stays.
void CPlayerCaptureDialog::OnEncoderSizeChange(bool video)
{
    CaptureChoices& choices = m_host.choices();
    if (video) {
        if (const VideoFormatEntry* entry = VideoEntryOf(*m_videoCodecSizes, m_videoCodecSizes->currentIndex()))
            choices.videoCompression = entry->type;
    } else if (const AudioFormatEntry* entry =
                   AudioEntryOf(*m_audioCodecFormats, m_audioCodecFormats->currentIndex())) {
        choices.audioCompression = entry->type;
    }
}

// Applies the choices, then decides whether recording can be started. A record box counts only
// when its device is present, so a ticked box without a device does not enable the button.
void CPlayerCaptureDialog::RefreshOutputControls()
{
    ApplyFormatChoices();
    const bool source = (m_videoConfig && m_recordVideo->isChecked()) || (m_audioConfig && m_recordAudio->isChecked());
    // One rule: a name, something to record, and a multiplexer for the kind.
    const bool kindWorks = m_fileKind->currentIndex() != OggMedia || m_oggRegistered;
    m_record->setEnabled(!m_fileName->text().isEmpty() && source && kindWorks);
    m_videoCodec->setEnabled(m_videoCodec->count() > 1);
    m_audioCodec->setEnabled(m_audioCodec->count() > 1);
}

// Makes the file name follow the kind: with Matroska, "clip.avi" becomes "clip.mkv". An empty name
// stays empty. The buffers can be set only for AVI and Ogg Media, the same two kinds for which
// OnRecord creates them.
void CPlayerCaptureDialog::OnFileKindChange()
{
    const int kind = std::max(0, m_fileKind->currentIndex());
    const QString extension = kKindExtensions[size_t(kind)];
    const QString name = m_fileName->text();
    if (!name.isEmpty() && CaptureFileExtension(name) != extension)
        m_fileName->setText(WithCaptureExtension(name, extension));
    const bool buffered = kind != Matroska && kind != DirectShowMedia;
    m_videoBuffers->setEnabled(buffered);
    m_audioBuffers->setEnabled(buffered);
    RefreshOutputControls();
}

// A known extension selects its kind; another one is kept and the current kind's is added, so
// "clip.mp4" with Matroska becomes "clip.mp4.mkv".
void CPlayerCaptureDialog::TakeChosenFile(const QString& path)
{
    const QString extension = CaptureFileExtension(path);
    QString chosen = path;
    const auto known = std::ranges::find(kKindExtensions, extension);
    if (known != kKindExtensions.end())
        m_fileKind->setCurrentIndex(int(known - kKindExtensions.begin()));
    else
        chosen += QString(".") + kKindExtensions[size_t(std::max(0, m_fileKind->currentIndex()))];
    m_fileName->setText(chosen);
    // The user agreed in Save As to replace this one.
    m_confirmedName = chosen;
    // The name already ends in the selected kind's extension, so this leaves it unchanged and
    // equal to m_confirmedName. If the user picks another kind later, the name changes, the two
    // differ and the agreement no longer applies.
    OnFileKindChange();
}

// Makes new multiplexers for one take, after dropping those in the choices. The Ogg one comes from
// the registered filters and can be missing; the others are built in. OnRecord tests the
// multiplexer in the choices before it goes on.
bool CPlayerCaptureDialog::CreateMuxers()
{
    CaptureChoices& choices = m_host.choices();
    choices.multiplexer = nullptr;
    choices.audioMultiplexer = nullptr;
    switch (m_fileKind->currentIndex()) {
    case Avi:
        choices.multiplexer = MakeCom<CAviMuxFilter>();
        break;
    case OggMedia:
        if (auto made = CreateFilter(kOggMuxerClass))
            choices.multiplexer = *made;
        break;
    case Matroska:
        choices.multiplexer = MakeCom<CMatroskaMuxerFilter>();
        break;
    case DirectShowMedia:
        choices.multiplexer = MakeCom<CDSMMuxerFilter>(true, true);
        break;
    default:
        return false;
    }
    // Made whenever the box is ticked, even without audio to record; OnRecord drops it again if no
    // separate file is wanted.
    if (m_audioToWav->isChecked())
        choices.audioMultiplexer = MakeCom<CWavWriterFilter>();
    return choices.multiplexer != nullptr;
}

// Starts a recording, or stops the one that is running; CheckDiskSpace relies on the second use.
// The start goes through the name, the writers, a test that the files can be written, the buffers
// and at last the host. The controls are locked only at the very end, so the returns before that
// need no unlocking.
void CPlayerCaptureDialog::OnRecord()
{
    CaptureChoices& choices = m_host.choices();
    if (m_host.recording()) {
        // Stopped before the host is asked to stop, so that RecordingEnded finds an inactive timer
        // and does nothing if it is called meanwhile.
        m_diskTimer.stop();
        m_host.stopCapture();
        LockControls(true);
        ReleaseRecorders();
        return;
    }
    ApplyFormatChoices();
    CreateMuxers();
    const bool separateAudio =
        m_audioConfig && m_audioToWav->isChecked() && m_recordAudio->isChecked() && choices.audioMultiplexer;
    // A take of the same name is kept: this one goes to a new numbered name, unless Save As just agreed to replace it.
    QString path = m_fileName->text();
    if (path != m_confirmedName)
        path = FreeCaptureFileName(path, separateAudio);
    // The agreement holds for one take. Recording again under the same name gives a numbered file.
    m_confirmedName.clear();
    // A multiplexer that is itself a file sink writes its own file and serves as the writer too.
    // For any other a separate file writer is created.
    ComPtr<IFileSinkFilter2> sink = choices.multiplexer ? ComQuery<IFileSinkFilter2>(choices.multiplexer) : nullptr;
    choices.fileWriter = sink ? choices.multiplexer : nullptr;
    if (!sink) {
        const auto writer = MakeCom<CFileWriter>();
        choices.fileWriter = writer;
        sink = writer;
    }
    // The file is made now, so that a name that cannot be written is told before anything starts.
    const auto writable = [](const QString& name) {
        QFile probe(name);
        // Has to be read before opening, because opening for writing creates the file.
        const bool existed = probe.exists();
        // Append keeps an existing file's contents; opening with WriteOnly alone would empty it
        // before the recording has even started.
        const bool opened = probe.open(QIODevice::WriteOnly | QIODevice::Append);
        probe.close();
        if (opened && !existed)
            probe.remove();
        return opened;
    };
    if (!choices.multiplexer || Failed(sink->SetFileName(path)) || Failed(sink->SetMode(AM_FILE_OVERWRITE)) ||
        !writable(path)) {
        choices.fileWriter = nullptr;
        m_host.showMessage(Tr(kOutputFileErrorText));
        return;
    }
    choices.audioFileWriter = nullptr;
    // Without a separate audio file the wav writer is dropped, and so it is for a path whose last
    // component has no dot to put the extension after.
    if (!separateAudio) {
        choices.audioMultiplexer = nullptr;
    } else if (const qsizetype dot = path.lastIndexOf(u'.'); dot > path.lastIndexOf(u'/')) {
        // For "/v/clip (2).avi" this is "/v/clip (2).wav", the counterpart that
        // FreeCaptureFileName checked.
        const QString audioPath = path.left(dot + 1) + "wav";
        ComPtr<IFileSinkFilter2> audioSink = ComQuery<IFileSinkFilter2>(choices.audioMultiplexer);
        choices.audioFileWriter = audioSink ? choices.audioMultiplexer : nullptr;
        if (!audioSink) {
            const auto writer = MakeCom<CFileWriter>();
            choices.audioFileWriter = writer;
            audioSink = writer;
        }
        if (Failed(audioSink->SetFileName(audioPath)) || Failed(audioSink->SetMode(AM_FILE_OVERWRITE)) ||
            !writable(audioPath)) {
            choices.audioFileWriter = nullptr;
            m_host.showMessage(Tr(kAudioFileErrorText));
            return;
        }
    } else {
        choices.audioMultiplexer = nullptr;
    }
    const int kind = m_fileKind->currentIndex();
    const bool buffered = kind == Avi || kind == OggMedia;
    const auto makeBuffer = [](int count, int priority) -> ComPtr<IBaseFilter> {
        const auto buffer = MakeCom<CBufferFilter>();
        buffer->SetBuffers(count);
        buffer->SetPriority(priority);
        return buffer;
    };
    // A count of 0 means no buffer filter at all, as does a kind other than AVI or Ogg Media or an
    // unticked record box.
    choices.videoBuffer = buffered && m_recordVideo->isChecked() && m_videoBuffers->value() > 0
                              ? makeBuffer(m_videoBuffers->value(), 0)
                              : nullptr;
    choices.audioBuffer = buffered && m_recordAudio->isChecked() && m_audioBuffers->value() > 0
                              ? makeBuffer(m_audioBuffers->value(), 1)
                              : nullptr;
    // Locked only once recording has started; a refused one leaves the controls as they were.
    if (!m_host.startCapture()) {
        choices.videoBuffer = nullptr;
        choices.audioBuffer = nullptr;
        return;
    }
    // The path actually written, which may be a numbered one and so differ from the name shown.
    // CheckDiskSpace takes the volume from it.
    m_recordedFile = path;
    LockControls(false);
    m_diskTimer.start();
}

// With false it records each control's state and disables it; with true it puts the states back.
// The record button is left out because it has to stop the take. The map holds plain pointers, so
// no control may be deleted while locked, and changeEvent takes a map that is not empty as the
// sign of a recording.
void CPlayerCaptureDialog::LockControls(bool restore)
{
    if (!restore) {
        m_states.clear();
        // Each control's own state, not the one it has from its group; the groups stay as they are.
        for (QWidget* child : findChildren<QWidget*>()) {
            if (child == m_record || qobject_cast<QGroupBox*>(child))
                continue;
            // Parents may already have been disabled in this loop, and isEnabled() would then
            // report their children as disabled too. The attribute tells only whether the control
            // itself was disabled, so a spin box's inner editor is restored correctly.
            m_states[child] = !child->testAttribute(Qt::WA_ForceDisabled);
            child->setEnabled(false);
        }
        m_record->setText(Tr(kCaptureStopText));
        return;
    }
    for (const auto& [child, enabled] : m_states)
        child->setEnabled(enabled);
    m_states.clear();
    m_record->setText(Tr(kCaptureRecordText));
}

// Translates again the texts that m_texts does not hold: the record button's, which depends on
// whether a take is running, and the first entry of both compressor lists.
void CPlayerCaptureDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    m_record->setText(Tr(m_states.empty() ? kCaptureRecordText : kCaptureStopText));
    for (QComboBox* codecs : {m_videoCodec, m_audioCodec})
        if (codecs->count() > 0)
            codecs->setItemText(0, Tr(kUncompressedText));
}

// Puts the controls back after a recording that did not end through the button. The running timer
// marks a take started by OnRecord, so calling this twice, or without a take, does nothing.
void CPlayerCaptureDialog::RecordingEnded()
{
    if (!m_diskTimer.isActive())
        return;
    m_diskTimer.stop();
    LockControls(true);
    ReleaseRecorders();
}

// Called after the host has stopped. Only the objects made for one take are dropped; the
// compressors and formats stay in the choices for the next.
void CPlayerCaptureDialog::ReleaseRecorders()
{
    // The writers go with the take, and with them their files: a finished recording is not held open until the next.
    CaptureChoices& choices = m_host.choices();
    choices.videoBuffer = nullptr;
    choices.audioBuffer = nullptr;
    choices.multiplexer = nullptr;
    choices.fileWriter = nullptr;
    choices.audioMultiplexer = nullptr;
    choices.audioFileWriter = nullptr;
}

void CPlayerCaptureDialog::CheckDiskSpace()
{
    if (!m_host.recording()) {
        // The recording ended elsewhere: the device was lost, or the media closed.
        RecordingEnded();
        return;
    }
    // The volume is found through the file's folder. An invalid volume or a negative count means
    // that the free space is unknown, and the recording goes on. Below the reserve OnRecord is
    // called, which stops here because the host is recording.
    const QStorageInfo volume(QFileInfo(m_recordedFile).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < kCaptureDiskReserve)
        OnRecord();
}

// The dialog is a member and also becomes the dock's child widget. It is destroyed with the
// members, before the base class deletes its children, and removes itself from its parent then, so
// it is not deleted twice.
CPlayerCaptureBar::CPlayerCaptureBar(Profile& profile, CaptureDialogHost host, QWidget* parent)
    : QDockWidget(parent), m_capdlg(profile, std::move(host), this)
{
    // Qt's main window identifies docks by object name when it saves and restores their layout, so
    // changing this name would lose a stored position.
    setObjectName("CaptureBar");
    m_texts.Set(*this, &QDockWidget::setWindowTitle, kCaptureSettingsTitle);
    setWidget(&m_capdlg);
}
