/*
 * Builds four pages of the options sheet: player window, playback, output devices and tweaks. Each
 * constructor makes the controls and connects them, OnInitDialog loads them from
 * CurrentSettings(), UpdateEnabled greys out what the present choices make useless, and OnApply
 * writes the values back. Pages with number fields read those first and return false before any
 * setting changes. Some controls act before Apply: the sliders drive the frame, and the .ini box
 * moves the settings store. Radio ids and combo indexes are cast to stored values, so their order
 * matters.
 */
#include "apps/orvid/dialogs/PPageGeneral.h"

#include "apps/orvid/app/AppHelpers.h"
#include "apps/orvid/frame/MainFrame.h"
#include "engine/FGManagerKinds.h"
#include "platform/graph/ClassRegistry.h"
#include "settings/Persistence.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <sys/resource.h>

namespace {

constexpr UiString kUseSameText{"Use the same player for each media file", "每个媒体文件使用同一个播放器",
                                "每個媒體檔案使用同一個播放器"};
constexpr UiString kOpenNewText{"Open a new player for each media file played", "每播放一个媒体文件就打开一个新播放器",
                                "每播放一個媒體檔案就開啟一個新播放器"};
constexpr UiString kLaunchFullText{"Launch files in fullscreen", "以全屏方式启动文件", "以全螢幕方式啟動檔案"};
constexpr UiString kTitleBarText{"Title bar", "标题栏", "標題列"};
constexpr UiString kFullPathText{"Display full path", "显示完整路径", "顯示完整路徑"};
constexpr UiString kFileNameText{"File name only", "仅文件名", "僅檔案名稱"};
constexpr UiString kNoPrefixText{"Don't prefix anything", "不加任何前缀", "不加任何前綴"};
constexpr UiString kReplaceTitleText{"Replace file name with title", "用标题代替文件名", "以標題取代檔案名稱"};
constexpr UiString kOnTopText{"Always on top", "总在最前", "總在最上層"};
constexpr UiString kTrayText{"Tray icon", "托盘图标", "系統匣圖示"};
constexpr UiString kCtrlsText{"Show controls in fullscreen for", "全屏时显示控制栏", "全螢幕時顯示控制列"};
constexpr UiString kSecsText{"sec(s)", "秒", "秒"};
// These two values are the special ones of the spin box beside the text, whose range runs from
// kTimeOutMin to kTimeOutMax; from 1 on the value is in seconds.
constexpr UiString kHideNoteText{"0: auto-hide\n-1: don't hide", "0：自动隐藏\n-1：不隐藏", "0：自動隱藏\n-1：不隱藏"};
constexpr UiString kExitFullText{"Exit fullscreen at the end of playback", "播放结束时退出全屏",
                                 "播放結束時離開全螢幕"};
constexpr UiString kRememberPosText{"Remember last window position", "记住上次窗口位置", "記住上次視窗位置"};
constexpr UiString kRememberSizeText{"Remember last window size", "记住上次窗口大小", "記住上次視窗大小"};
constexpr UiString kSnapText{"Snap to desktop edges", "吸附到桌面边缘", "貼齊桌面邊緣"};
constexpr UiString kIniText{"Store settings to .ini file", "将设置保存到 .ini 文件", "將設定儲存到 .ini 檔案"};
constexpr UiString kHistoryText{"Keep history of recently opened files", "保留最近打开文件的记录",
                                "保留最近開啟檔案的記錄"};
constexpr UiString kHideCdText{"Hide CD-ROMs menu", "隐藏光驱菜单", "隱藏光碟機選單"};
constexpr UiString kPriorityText{"Process priority above normal", "进程优先级高于正常", "處理程序優先順序高於正常"};
constexpr UiString kPriorityRefusedText{
    "The priority could not be raised: the system lets only a privileged user do that. Melodra runs at normal "
    "priority.",
    "无法提高优先级：系统只允许有特权的用户这样做。Melodra 以正常优先级运行。",
    "無法提高優先順序：系統只允許有特權的使用者這樣做。Melodra 以正常優先順序執行。"};
constexpr UiString kStoreFailedText{"The settings could not be moved:", "无法移动设置：", "無法移動設定："};

constexpr UiString kVolumeText{"Volume", "音量", "音量"};
constexpr UiString kMinText{"Min", "最小", "最小"};
constexpr UiString kMaxText{"Max", "最大", "最大"};
constexpr UiString kBalanceText{"Balance", "平衡", "平衡"};
constexpr UiString kPlayText{"Play", "播放", "播放"};
constexpr UiString kTimesText{"time(s)", "次", "次"};
constexpr UiString kLoopCountText{"Loop count", "循环次数", "循環次數"};
constexpr UiString kForeverText{"Repeat forever", "无限重复", "無限重複"};
constexpr UiString kRewindText{"Rewind when done playing", "播放完毕后回到开头", "播放完畢後回到開頭"};
constexpr UiString kAutoZoomText{"Auto-zoom:", "自动缩放：", "自動縮放："};
constexpr UiString kAutoFitText{"Auto Fit", "自动适应", "自動適應"};
/// The zoom's last choice, after 50%, 100% and 200%.
constexpr int kAutoFitChoice = 3;
constexpr UiString kChangeResText{"Change fullscreen resolution:", "更改全屏分辨率：", "變更全螢幕解析度："};
constexpr UiString kWorkerText{"Use worker thread to construct the filter graph", "使用工作线程构建滤镜图",
                               "使用工作執行緒建構濾鏡圖"};
constexpr UiString kReportPinsText{"Report pins which fail to render", "报告无法渲染的针脚", "報告無法轉譯的接腳"};
constexpr UiString kAutoAudioText{"Auto-load audio files", "自动加载音频文件", "自動載入音訊檔案"};
constexpr UiString kAutoSubText{"Auto-load subtitles", "自动加载字幕", "自動載入字幕"};
constexpr UiString kLoopGroupText{"Loop", "循环", "循環"};
constexpr UiString kOpeningText{"Opening", "打开", "開啟"};
constexpr UiString kFieldNumberText{"Please enter a number.", "请输入一个数字。", "請輸入一個數字。"};

constexpr UiString kVideoGroupText{"Video", "视频", "視訊"};
constexpr UiString kAudioGroupText{"Audio", "音频", "音訊"};
constexpr UiString kMonitorGroupText{"Full Screen Monitor", "全屏显示器", "全螢幕顯示器"};
constexpr UiString kSystemDefaultText{"System Default", "系统默认", "系統預設"};
constexpr UiString kCurrentText{"Current", "当前", "目前"};
constexpr UiString kSurfaceText{"Surface:", "表面：", "表面："};
constexpr UiString kResizerText{"Resizer:", "缩放器：", "縮放器："};
constexpr UiString kEvrBuffersText{"EVR Buffers:", "EVR 缓冲区：", "EVR 緩衝區："};
constexpr UiString kD3dText{"Direct3D Fullscreen (remove tearing)", "Direct3D 全屏（消除撕裂）",
                            "Direct3D 全螢幕（消除撕裂）"};
constexpr UiString kMixerText{"VMR9 mixer mode", "VMR9 混合器模式", "VMR9 混合器模式"};
constexpr UiString kYuvText{"YUV mixing", "YUV 混合", "YUV 混合"};
constexpr UiString kSyncFixText{"Lock back-buffer", "锁定后台缓冲区", "鎖定後台緩衝區"};
constexpr UiString kD3dWarningText{
    "This option is designed to avoid tearing. However, it will also prevent Melodra from displaying context menus "
    "and dialog boxes during playback.\n\nTo exit Direct3D fullscreen and stop playback, you must press: Ctrl + "
    "C.\n\nDo you really want to activate this option?",
    "此选项用于避免画面撕裂，但也会使 Melodra 在播放时无法显示右键菜单和对话框。\n\n要退出 Direct3D "
    "全屏并停止播放，必须按 Ctrl + C。\n\n确实要启用此选项吗？",
    "此選項用於避免畫面撕裂，但也會使 Melodra 在播放時無法顯示快顯選單和對話方塊。\n\n要離開 Direct3D "
    "全螢幕並停止播放，必須按 Ctrl + C。\n\n確定要啟用此選項嗎？"};
// The ** refers to the renderers in kRendererChoices whose texts end with the same mark.
constexpr UiString kSurfacesNoteText{
    "** Required for the internal subtitle renderer, image rotation, and pixelshaders.",
    "** 内部字幕渲染器、图像旋转和像素着色器需要此项。", "** 內部字幕轉譯器、影像旋轉和像素著色器需要此項。"};

constexpr UiString kJumpGroupText{"Jump distances (small, medium, large in ms)", "跳跃距离（小、中、大，毫秒）",
                                  "跳躍距離（小、中、大，毫秒）"};
constexpr UiString kJumpSmallText{"Small jump", "小跳跃", "小跳躍"};
constexpr UiString kJumpMediumText{"Medium jump", "中跳跃", "中跳躍"};
constexpr UiString kJumpLargeText{"Large jump", "大跳跃", "大跳躍"};
constexpr UiString kDefaultText{"Default", "默认", "預設"};
constexpr UiString kFreeResizeText{"Free window resizing", "自由调整窗口大小", "自由調整視窗大小"};
constexpr UiString kPreventMinText{"Prevent from MINIMIZE when Fullscreen on non default monitor",
                                   "在非默认显示器上全屏时禁止最小化", "在非預設顯示器上全螢幕時禁止最小化"};

// The slider's lowest position is 1, so this page cannot store a volume of 0.
constexpr int kVolumeMin = 1;
constexpr int kVolumeMax = 100;
// The balance slider runs from 0 to 200 with the middle at 100, while the setting is signed around
// 0. A setting of -30 stands at position 70, and position 150 is stored as 50.
constexpr int kBalanceRange = 200;
constexpr int kBalanceCentre = 100;
constexpr int kTimeOutMin = -1;
constexpr int kTimeOutMax = 10;
// The buffer box lists the counts from 3 to 20, so its index is the count minus 3. Loading and
// storing must both use this constant.
constexpr int kMinEvrBuffers = 3;
constexpr int kMaxEvrBuffers = 20;
/// Modes of 8 bits or fewer are not offered.
constexpr int kLeastModeBits = 8;
// What the Default button of the tweaks page puts into the three jump fields, in milliseconds.
constexpr int kJumpSmallDefault = 1000;
constexpr int kJumpMediumDefault = 5000;
constexpr int kJumpLargeDefault = 20000;

// The parent owns the box, as usual in Qt; callers keep the pointer but do not delete it.
QCheckBox* Check(LanguageTexts& texts, const UiString& text, QWidget* parent)
{
    return texts.With(new QCheckBox(parent), &QAbstractButton::setText, text);
}

/// A number field that the user can only fill with digits.
QLineEdit* NumberEdit(LanguageTexts& texts, const UiString& name, QWidget* parent, bool negative = false)
{
    auto* edit = new QLineEdit(parent);
    // A lower bound of 0 refuses the minus sign. The validator still lets the field be empty while
    // the user edits, which is why ReadNumber checks the text again.
    edit->setValidator(new QIntValidator(negative ? INT_MIN : 0, INT_MAX, edit));
    texts.Set(*edit, &QWidget::setAccessibleName, name);
    edit->setMaximumWidth(90);
    return edit;
}

/// The framework's data exchange: an empty or unreadable number is told, and the field takes the focus.
std::optional<int> ReadNumber(QLineEdit& edit)
{
    // Conversion fails for an empty text and for a number beyond the range of int, such as
    // 3000000000. The caller gets no value then and must leave OnApply with false before it writes
    // a setting.
    bool ok = false;
    const int value = edit.text().trimmed().toInt(&ok);
    if (ok)
        return value;
    QMessageBox::warning(edit.window(), edit.window()->windowTitle(), Tr(kFieldNumberText));
    edit.setFocus();
    edit.selectAll();
    return std::nullopt;
}

// The page is the connection's context, so the connection ends with it. The lambda takes no
// arguments, which lets it serve signals with any parameters.
template <typename Signal, typename Sender>
void MarksModified(CPPageBase* page, Sender* sender, Signal signal)
{
    QObject::connect(sender, signal, page, [page] { page->SetModified(); });
}

void MarkOnToggle(CPPageBase* page, std::initializer_list<QCheckBox*> boxes)
{
    // clicked is used and not toggled, because it comes only from the user: the setChecked calls
    // of OnInitDialog do not mark the page modified through it.
    for (QCheckBox* box : boxes)
        MarksModified(page, box, &QCheckBox::clicked);
}

// A mode of 1920 by 1080 with 32 bits at 60 Hz reads "1920x1080 32bpp 60Hz".
QString ModeText(const DisplayMode& mode)
{
    return QStringLiteral("%1x%2 %3bpp %4Hz")
        .arg(mode.width)
        .arg(mode.height)
        .arg(mode.bitsPerPixel)
        .arg(mode.refreshRate);
}

// The valid flag is left out on purpose of the comparison: it tells whether a mode is in use, not
// which mode it is, and may differ between a stored and a listed one.
bool SameMode(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.refreshRate == b.refreshRate;
}

} // namespace

// ---- Player

CPPagePlayer::CPPagePlayer(CMainFrame* frame) : CPPageBase(kPagePlayer, {"Player", "播放器", "播放器"}), m_frame(frame)
{
    auto* layout = new QVBoxLayout(this);
    m_instances = new QButtonGroup(this);
    for (const UiString& text : {kUseSameText, kOpenNewText}) {
        auto* radio = m_texts.With(new QRadioButton(this), &QAbstractButton::setText, text);
        // The group's present size becomes the id, so the buttons get 0 and 1 in the order of the
        // texts. OnInitDialog and OnApply take 1 as "open a new player".
        m_instances->addButton(radio, m_instances->buttons().size());
        layout->addWidget(radio);
    }
    m_fullScreen = Check(m_texts, kLaunchFullText, this);
    layout->addWidget(m_fullScreen);
    auto* titleGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kTitleBarText);
    auto* titleLayout = new QVBoxLayout(titleGroup);
    m_titleBar = new QButtonGroup(this);
    for (const UiString& text : {kFullPathText, kFileNameText, kNoPrefixText}) {
        auto* radio = m_texts.With(new QRadioButton(titleGroup), &QAbstractButton::setText, text);
        // The ids 0, 1 and 2 are cast to and from TitleBarStyle, so the order of the three texts
        // must follow that enum.
        m_titleBar->addButton(radio, m_titleBar->buttons().size());
        titleLayout->addWidget(radio);
    }
    m_titleFromTag = Check(m_texts, kReplaceTitleText, titleGroup);
    titleLayout->addWidget(m_titleFromTag);
    layout->addWidget(titleGroup);
    m_onTop = Check(m_texts, kOnTopText, this);
    // The box has three states because the setting has more than on and off. The check state's
    // number, 0, 1 or 2, is cast to OnTopMode and back.
    m_onTop->setTristate(true);
    m_tray = Check(m_texts, kTrayText, this);
    m_fullScreenCtrls = Check(m_texts, kCtrlsText, this);
    m_ctrlsTimeOut = new QSpinBox(this);
    m_ctrlsTimeOut->setRange(kTimeOutMin, kTimeOutMax);
    m_texts.Set(*m_ctrlsTimeOut, &QWidget::setAccessibleName, kCtrlsText);
    auto* ctrlsRow = new QHBoxLayout;
    ctrlsRow->addWidget(KeepRoomBeyondText(m_texts, m_fullScreenCtrls));
    ctrlsRow->addWidget(m_ctrlsTimeOut);
    auto* secs = m_texts.With(new QLabel(this), &QLabel::setText, kSecsText);
    auto* note = m_texts.With(new QLabel(this), &QLabel::setText, kHideNoteText);
    ctrlsRow->addWidget(secs);
    ctrlsRow->addWidget(note);
    ctrlsRow->addStretch();
    m_exitFullScreen = Check(m_texts, kExitFullText, this);
    m_rememberPos = Check(m_texts, kRememberPosText, this);
    m_rememberSize = Check(m_texts, kRememberSizeText, this);
    m_snap = Check(m_texts, kSnapText, this);
    m_ini = Check(m_texts, kIniText, this);
    m_history = Check(m_texts, kHistoryText, this);
    m_hideCdRoms = Check(m_texts, kHideCdText, this);
    m_priority = Check(m_texts, kPriorityText, this);
    layout->addWidget(m_onTop);
    layout->addWidget(m_tray);
    layout->addLayout(ctrlsRow);
    for (QCheckBox* box :
         {m_exitFullScreen, m_rememberPos, m_rememberSize, m_snap, m_ini, m_history, m_hideCdRoms, m_priority})
        layout->addWidget(box);
    layout->addStretch();

    // The .ini box is missing from this list because it has its own handler below, which also
    // marks the page.
    MarkOnToggle(this, {m_fullScreen, m_titleFromTag, m_onTop, m_tray, m_fullScreenCtrls, m_exitFullScreen,
                        m_rememberPos, m_rememberSize, m_snap, m_history, m_hideCdRoms, m_priority});
    MarksModified(this, m_instances, &QButtonGroup::idClicked);
    MarksModified(this, m_titleBar, &QButtonGroup::idClicked);
    MarksModified(this, m_ctrlsTimeOut, &QSpinBox::valueChanged);
    connect(m_titleBar, &QButtonGroup::idClicked, this, [this] { UpdateEnabled(); });
    // The two labels exist only as locals of the constructor, so they are enabled here and not in
    // UpdateEnabled, which cannot reach them.
    connect(m_fullScreenCtrls, &QCheckBox::toggled, this, [this, secs, note] {
        UpdateEnabled();
        secs->setEnabled(m_fullScreenCtrls->isChecked());
        note->setEnabled(m_fullScreenCtrls->isChecked());
    });
    // The store changes at once, also when the sheet is then cancelled.
    connect(m_ini, &QCheckBox::clicked, this, [this](bool checked) {
        // The box's new state picks the direction: checked moves the settings to the .ini file,
        // unchecked to the registry store.
        if (const HRESULT hr = checked ? StoreSettingsToIni() : StoreSettingsToRegistry(); Failed(hr)) {
            // The code is shown as eight hexadecimal digits, padded with zeros. The cast to
            // unsigned is needed because a failed HRESULT is negative and would otherwise print
            // with a minus sign.
            QMessageBox::warning(this, window()->windowTitle(),
                                 Tr(kStoreFailedText) +
                                     QStringLiteral(" 0x%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0')));
            // The move failed, so the box goes back to the store that is really in use. Its
            // signals are blocked meanwhile, so the correction triggers nothing.
            const QSignalBlocker block(m_ini);
            m_ini->setChecked(IsUsingIni());
        }
        SetModified();
    });
}

// Loads the controls from the settings. UpdateEnabled comes last because it reads the radio
// buttons and boxes set before it.
void CPPagePlayer::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    // The ids are those given in the constructor: 1 for several players, 0 for a single one.
    m_instances->button(s.AllowMultipleInstances ? 1 : 0)->setChecked(true);
    m_fullScreen->setChecked(s.LaunchFullScreen);
    m_titleBar->button(int(s.TitleBarTextStyle))->setChecked(true);
    m_titleFromTag->setChecked(s.TitleBarTextTitle);
    m_onTop->setCheckState(Qt::CheckState(s.OnTop));
    m_tray->setChecked(s.TrayIcon);
    m_fullScreenCtrls->setChecked(s.FullScreenCtrls);
    m_ctrlsTimeOut->setValue(s.FullScreenCtrlsTimeOut);
    m_exitFullScreen->setChecked(s.ExitFullscreenAtTheEnd);
    m_rememberPos->setChecked(s.RememberWindowPos);
    m_rememberSize->setChecked(s.RememberWindowSize);
    m_snap->setChecked(s.SnapToDesktopEdges);
    m_ini->setChecked(IsIniValid());
    m_history->setChecked(s.KeepHistory);
    m_hideCdRoms->setChecked(s.HideCDROMsSubMenu);
    // The box knows only two cases: each priority other than Normal shows as checked, and OnApply
    // stores a checked box as AboveNormal.
    m_priority->setChecked(s.Priority != ProcessPriority::Normal);
    UpdateEnabled();
}

// Replacing the name with a title makes sense only when the title bar shows the file name alone,
// and the timeout only when the controls are shown in fullscreen. A disabled control keeps its
// value, and OnApply still stores it.
void CPPagePlayer::UpdateEnabled()
{
    m_titleFromTag->setEnabled(m_titleBar->checkedId() == int(TitleBarStyle::FileName));
    m_ctrlsTimeOut->setEnabled(m_fullScreenCtrls->isChecked());
}

bool CPPagePlayer::OnApply()
{
    AppSettings& s = CurrentSettings();
    s.AllowMultipleInstances = m_instances->checkedId() == 1;
    s.LaunchFullScreen = m_fullScreen->isChecked();
    s.TitleBarTextStyle = TitleBarStyle(m_titleBar->checkedId());
    s.TitleBarTextTitle = m_titleFromTag->isChecked();
    // The reverse of the cast in OnInitDialog; a partly checked box is stored as 1.
    s.OnTop = OnTopMode(m_onTop->checkState());
    s.TrayIcon = m_tray->isChecked();
    s.FullScreenCtrls = m_fullScreenCtrls->isChecked();
    s.FullScreenCtrlsTimeOut = m_ctrlsTimeOut->value();
    s.ExitFullscreenAtTheEnd = m_exitFullScreen->isChecked();
    s.RememberWindowPos = m_rememberPos->isChecked();
    s.RememberWindowSize = m_rememberSize->isChecked();
    s.SnapToDesktopEdges = m_snap->isChecked();
    s.KeepHistory = m_history->isChecked();
    s.HideCDROMsSubMenu = m_hideCdRoms->isChecked();
    s.Priority = m_priority->isChecked() ? ProcessPriority::AboveNormal : ProcessPriority::Normal;
    // Turning the history off also empties the lists of recent files and recent dubs at once, not
    // just from the next file on.
    if (!s.KeepHistory) {
        s.RecentFiles.names.clear();
        s.RecentDubs.names.clear();
    }
    // The page can be built without a frame; the setting is stored then, but no tray icon is
    // switched.
    if (m_frame)
        m_frame->ShowTrayIcon(s.TrayIcon);
    // A lower nice value means a higher priority: -5 raises the process above the normal 0.
    const int nice = s.Priority == ProcessPriority::AboveNormal ? -5 : 0;
    // The 0 for the id means the caller itself. Raising the priority usually needs a privilege; a
    // refusal is told once per page object, through m_priorityTold, and does not stop Apply. The
    // setting stays AboveNormal even then. A failure while going back to 0 is not told.
    if (setpriority(PRIO_PROCESS, 0, nice) != 0 && nice < 0 && !m_priorityTold) {
        m_priorityTold = true;
        QMessageBox::information(this, window()->windowTitle(), Tr(kPriorityRefusedText));
    }
    return true;
}

// ---- Playback

CPPagePlayback::CPPagePlayback(CMainFrame* frame)
    : CPPageBase(kPagePlayback, {"Playback", "回放", "播放控制"}), m_frame(frame)
{
    auto* layout = new QVBoxLayout(this);
    auto* sliders = new QFormLayout;
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setRange(kVolumeMin, kVolumeMax);
    m_volume->setTickInterval(10);
    m_volume->setTickPosition(QSlider::TicksBelow);
    m_texts.Set(*m_volume, &QWidget::setAccessibleName, kVolumeText);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kMinText));
    volumeRow->addWidget(m_volume, 1);
    volumeRow->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kMaxText));
    sliders->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kVolumeText), volumeRow);
    m_balance = new QSlider(Qt::Horizontal, this);
    // The slider has no negative positions here; kBalanceCentre is subtracted wherever a position
    // leaves the page and added where the setting is loaded.
    m_balance->setRange(0, kBalanceRange);
    m_balance->setTickInterval(20);
    m_balance->setTickPosition(QSlider::TicksBelow);
    m_texts.Set(*m_balance, &QWidget::setAccessibleName, kBalanceText);
    auto* balanceRow = new QHBoxLayout;
    balanceRow->addWidget(new QLabel(QStringLiteral("L"), this));
    balanceRow->addWidget(m_balance, 1);
    balanceRow->addWidget(new QLabel(QStringLiteral("R"), this));
    sliders->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kBalanceText), balanceRow);
    layout->addLayout(sliders);

    auto* loopGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kLoopGroupText);
    auto* loopLayout = new QVBoxLayout(loopGroup);
    m_loop = new QButtonGroup(this);
    auto* play = m_texts.With(new QRadioButton(loopGroup), &QAbstractButton::setText, kPlayText);
    m_loopNum = NumberEdit(m_texts, kLoopCountText, loopGroup);
    auto* times = m_texts.With(new QLabel(loopGroup), &QLabel::setText, kTimesText);
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(KeepRoomBeyondText(m_texts, play));
    playRow->addWidget(m_loopNum);
    playRow->addWidget(times);
    playRow->addStretch();
    loopLayout->addLayout(playRow);
    auto* forever = m_texts.With(new QRadioButton(loopGroup), &QAbstractButton::setText, kForeverText);
    loopLayout->addWidget(forever);
    // Id 0 plays a set number of times and id 1 repeats forever. OnInitDialog, UpdateEnabled and
    // OnApply rely on these two numbers.
    m_loop->addButton(play, 0);
    m_loop->addButton(forever, 1);
    m_rewind = Check(m_texts, kRewindText, loopGroup);
    loopLayout->addWidget(m_rewind);
    layout->addWidget(loopGroup);

    auto* zoomRow = new QHBoxLayout;
    m_autoZoom = Check(m_texts, kAutoZoomText, this);
    m_zoom = new QComboBox(this);
    // The last item starts without text, and FollowChoice supplies the translated one. The empty
    // item must stay at index kAutoFitChoice, 3, for that to reach the right row.
    m_zoom->addItems({QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("200%"), QString()});
    FollowChoice(m_texts, *m_zoom, kAutoFitChoice, kAutoFitText);
    m_texts.Set(*m_zoom, &QWidget::setAccessibleName, kAutoZoomText);
    zoomRow->addWidget(KeepRoomBeyondText(m_texts, m_autoZoom));
    zoomRow->addWidget(m_zoom);
    zoomRow->addStretch();
    layout->addLayout(zoomRow);
    auto* resRow = new QHBoxLayout;
    m_changeRes = Check(m_texts, kChangeResText, this);
    m_modes = new QComboBox(this);
    m_texts.Set(*m_modes, &QWidget::setAccessibleName, kChangeResText);
    resRow->addWidget(KeepRoomBeyondText(m_texts, m_changeRes));
    resRow->addWidget(m_modes);
    resRow->addStretch();
    layout->addLayout(resRow);

    auto* openGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kOpeningText);
    auto* openLayout = new QVBoxLayout(openGroup);
    m_workerThread = Check(m_texts, kWorkerText, openGroup);
    m_reportPins = Check(m_texts, kReportPinsText, openGroup);
    m_autoAudio = Check(m_texts, kAutoAudioText, openGroup);
    m_autoSubtitles = Check(m_texts, kAutoSubText, openGroup);
    for (QCheckBox* box : {m_workerThread, m_reportPins, m_autoAudio, m_autoSubtitles})
        openLayout->addWidget(box);
    layout->addWidget(openGroup);
    layout->addStretch();

    MarkOnToggle(this, {m_rewind, m_autoZoom, m_changeRes, m_workerThread, m_reportPins, m_autoAudio, m_autoSubtitles});
    MarksModified(this, m_loop, &QButtonGroup::idClicked);
    // textEdited comes only from typing, so the setText of OnInitDialog does not mark the page
    // modified.
    MarksModified(this, m_loopNum, &QLineEdit::textEdited);
    MarksModified(this, m_zoom, &QComboBox::activated);
    MarksModified(this, m_modes, &QComboBox::activated);
    // UpdateEnabled must run first, since the label beside the field copies the state that it
    // gives to the field. The label is a local of the constructor, so it is handled here.
    connect(m_loop, &QButtonGroup::idClicked, this, [this, times] {
        UpdateEnabled();
        times->setEnabled(m_loopNum->isEnabled());
    });
    connect(m_autoZoom, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(m_changeRes, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Both sliders act on the player at once; only Apply stores them.
    connect(m_volume, &QSlider::valueChanged, this, [this](int position) {
        if (m_frame)
            m_frame->SetToolBarVolume(position);
        SetModified();
    });
    connect(m_balance, &QSlider::valueChanged, this, [this](int position) {
        if (m_frame)
            m_frame->SetBalance(position - kBalanceCentre);
        SetModified();
    });
}

void CPPagePlayback::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    {
        // Without the blockers, loading the values would send volume and balance to the player and
        // mark the page modified. They last only for this inner block, so the sliders work
        // normally afterwards.
        const QSignalBlocker volume(m_volume), balance(m_balance);
        m_volume->setValue(s.Volume);
        m_balance->setValue(s.Balance + kBalanceCentre);
    }
    m_loop->button(s.Loop ? 1 : 0)->setChecked(true);
    m_loopNum->setText(QString::number(s.LoopNum));
    m_rewind->setChecked(s.Rewind);
    m_autoZoom->setChecked(s.AutoZoom);
    // A stored zoom outside the four choices is moved to the nearest one, for example 7 to 3, Auto
    // Fit.
    m_zoom->setCurrentIndex(std::clamp(s.Zoom, 0, m_zoom->count() - 1));
    m_changeRes->setChecked(s.FullscreenRes.valid);
    // The mode to preselect is the stored one if it is in use, and otherwise the mode the display
    // has now.
    DisplayMode start = s.FullscreenRes;
    if (!start.valid)
        GetCurDispMode(start);
    // The mode list and the combo box are emptied together, because a row's index in the box is
    // the index in m_modeList.
    m_modeList.clear();
    m_modes->clear();
    DisplayMode mode;
    // Runs until GetDispMode has no mode for the number. As modes are skipped, n is not the row:
    // if modes 0 and 1 are left out, mode 2 lands in row 0.
    for (int n = 0; GetDispMode(n, mode); ++n) {
        if (mode.bitsPerPixel <= kLeastModeBits)
            continue;
        m_modeList.push_back(mode);
        m_modes->addItem(ModeText(mode));
    }
    // Nothing is selected unless the loop below finds the wanted mode. Adding items to an empty
    // box would otherwise leave the first one chosen.
    m_modes->setCurrentIndex(-1);
    for (size_t n = 0; n < m_modeList.size(); ++n)
        if (SameMode(m_modeList[n], start)) {
            // The first match wins, so a mode that is listed twice selects its earlier row.
            m_modes->setCurrentIndex(int(n));
            break;
        }
    m_workerThread->setChecked(s.EnableWorkerThreadForOpening);
    m_reportPins->setChecked(s.ReportFailedPins);
    m_autoAudio->setChecked(s.AutoloadAudio);
    m_autoSubtitles->setChecked(s.AutoloadSubtitles);
    UpdateEnabled();
}

// Each input follows the button or box beside it: the count needs "Play", the zoom its check box
// and the mode list the resolution box.
void CPPagePlayback::UpdateEnabled()
{
    m_loopNum->setEnabled(m_loop->checkedId() == 0);
    m_zoom->setEnabled(m_autoZoom->isChecked());
    m_modes->setEnabled(m_changeRes->isChecked());
}

bool CPPagePlayback::OnApply()
{
    // Read before all else: if the number cannot be read, the method returns false with no setting
    // touched.
    const std::optional<int> loops = ReadNumber(*m_loopNum);
    if (!loops)
        return false;
    AppSettings& s = CurrentSettings();
    s.Volume = m_volume->value();
    s.Balance = m_balance->value() - kBalanceCentre;
    s.Loop = m_loop->checkedId() == 1;
    s.LoopNum = *loops;
    s.Rewind = m_rewind->isChecked();
    s.Zoom = m_zoom->currentIndex();
    s.AutoZoom = m_autoZoom->isChecked();
    // With the box cleared only the flag changes, so the stored size, depth and rate remain in the
    // settings.
    s.FullscreenRes.valid = m_changeRes->isChecked() ? 1 : 0;
    if (m_changeRes->isChecked() && m_modes->currentIndex() >= 0) {
        // The whole mode is copied from the list, which overwrites the flag set above; it has to
        // be set again afterwards. The index test guards the case where no row is selected.
        s.FullscreenRes = m_modeList[size_t(m_modes->currentIndex())];
        s.FullscreenRes.valid = 1;
    }
    s.EnableWorkerThreadForOpening = m_workerThread->isChecked();
    s.ReportFailedPins = m_reportPins->isChecked();
    s.AutoloadAudio = m_autoAudio->isChecked();
    s.AutoloadSubtitles = m_autoSubtitles->isChecked();
    return true;
}

// ---- Output

namespace {

// One radio button of the output page. A null text means that the button's text is translated; the
// other names are the same in each language and are used as they are.
struct RendererChoice {
    VideoRendererKind kind;
    const char* text;
};

/// The video renderers of this system, in the order of their stored numbers; the others are not offered.
constexpr RendererChoice kRendererChoices[] = {
    {VideoRendererKind::Default, nullptr},
    {VideoRendererKind::Vmr7Renderless, "VMR7 (renderless) **"},
    {VideoRendererKind::Vmr9Renderless, "VMR9 (renderless) **"},
    {VideoRendererKind::NullAny, "Null (anything)"},
    {VideoRendererKind::NullUncompressed, "Null (uncompressed)"},
    {VideoRendererKind::EvrCustom, "EVR Custom Pres. **"},
};

} // namespace

CPPageOutput::CPPageOutput() : CPPageBase(kPageOutput, {"Playback::Output", "回放::输出", "播放控制::輸出"})
{
    auto* layout = new QVBoxLayout(this);
    auto* videoGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kVideoGroupText);
    auto* videoLayout = new QVBoxLayout(videoGroup);
    m_video = new QButtonGroup(this);
    for (const RendererChoice& choice : kRendererChoices) {
        auto* radio = choice.text
                          ? new QRadioButton(QString::fromUtf8(choice.text), videoGroup)
                          : m_texts.With(new QRadioButton(videoGroup), &QAbstractButton::setText, kSystemDefaultText);
        // The id is the renderer's own number, not its place in the list, so leaving out a
        // renderer does not shift the stored values.
        m_video->addButton(radio, int(choice.kind));
        videoLayout->addWidget(radio);
    }
    layout->addWidget(videoGroup);
    auto* settings = new QFormLayout;
    m_surface = new QComboBox(this);
    // The index is cast to SurfaceUsage when loading and storing, so the items must keep the order
    // of that enum.
    m_surface->addItems({QStringLiteral("Regular offscreen plain surface"), QStringLiteral("2D surfaces"),
                         QStringLiteral("3D surfaces (recommended) ***")});
    m_resizer = new QComboBox(this);
    // As with the surfaces, the index is the ResizerKind; a new item in the middle would change
    // the meaning of stored settings.
    m_resizer->addItems({QStringLiteral("Nearest neighbor"), QStringLiteral("Bilinear"),
                         QStringLiteral("Bilinear (PS 2.0)"), QStringLiteral("Bicubic A=-0.60 (PS 2.0)"),
                         QStringLiteral("Bicubic A=-0.75 (PS 2.0)"), QStringLiteral("Bicubic A=-1.00 (PS 2.0)")});
    m_evrBuffers = new QComboBox(this);
    for (int n = kMinEvrBuffers; n <= kMaxEvrBuffers; ++n)
        m_evrBuffers->addItem(QString::number(n));
    m_texts.Set(*m_surface, &QWidget::setAccessibleName, kSurfaceText);
    m_texts.Set(*m_resizer, &QWidget::setAccessibleName, kResizerText);
    m_texts.Set(*m_evrBuffers, &QWidget::setAccessibleName, kEvrBuffersText);
    settings->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kSurfaceText), m_surface);
    settings->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kResizerText), m_resizer);
    settings->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kEvrBuffersText), m_evrBuffers);
    // The form layout made this label. It is looked up after addRow and kept, because
    // UpdateEnabled has to hide it together with the box.
    m_evrBuffersLabel = settings->labelForField(m_evrBuffers);
    layout->addLayout(settings);
    m_d3dFullScreen = Check(m_texts, kD3dText, this);
    m_mixerMode = Check(m_texts, kMixerText, this);
    m_mixerYuv = Check(m_texts, kYuvText, this);
    m_syncFix = Check(m_texts, kSyncFixText, this);
    for (QCheckBox* box : {m_d3dFullScreen, m_mixerMode, m_mixerYuv, m_syncFix})
        layout->addWidget(box);
    layout->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kSurfacesNoteText));
    auto* devices = new QFormLayout;
    m_audio = new QComboBox(this);
    m_texts.Set(*m_audio, &QWidget::setAccessibleName, kAudioGroupText);
    m_monitor = new QComboBox(this);
    // Row 0 of both device boxes has a translated text, which is followed through its index. Rows
    // added or inserted later must therefore leave row 0 in place.
    FollowChoice(m_texts, *m_audio, 0, kSystemDefaultText);
    FollowChoice(m_texts, *m_monitor, 0, kCurrentText);
    m_texts.Set(*m_monitor, &QWidget::setAccessibleName, kMonitorGroupText);
    devices->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kAudioGroupText), m_audio);
    devices->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kMonitorGroupText), m_monitor);
    layout->addLayout(devices);
    layout->addStretch();

    // The Direct3D box is not in this list; its handler below asks the user first and then marks
    // the page.
    MarkOnToggle(this, {m_mixerMode, m_mixerYuv, m_syncFix});
    for (QComboBox* box : {m_surface, m_resizer, m_evrBuffers, m_audio, m_monitor})
        MarksModified(this, box, &QComboBox::activated);
    connect(m_video, &QButtonGroup::idClicked, this, [this] {
        UpdateEnabled();
        SetModified();
    });
    connect(m_mixerMode, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Only switching the option on asks. Each answer but Yes, closing the question included,
    // clears the box again, and since setChecked does not emit clicked, the question is not asked
    // a second time.
    connect(m_d3dFullScreen, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked && QMessageBox::question(this, window()->windowTitle(), Tr(kD3dWarningText)) != QMessageBox::Yes)
            m_d3dFullScreen->setChecked(false);
        SetModified();
    });
}

void CPPageOutput::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    // The group returns null for a stored renderer that has no button here. The default renderer
    // is selected in that case, and an Apply then stores it.
    QAbstractButton* renderer = m_video->button(int(s.DSVidRen));
    (renderer ? renderer : m_video->button(int(VideoRendererKind::Default)))->setChecked(true);
    m_surface->setCurrentIndex(int(s.APSurfaceUsage));
    m_resizer->setCurrentIndex(int(s.DX9Resizer));
    // The count becomes an index after it is limited to 3 to 20: 5 gives index 2, and 25 is first
    // cut to 20 and gives 17.
    m_evrBuffers->setCurrentIndex(std::clamp(s.EVRBuffers, kMinEvrBuffers, kMaxEvrBuffers) - kMinEvrBuffers);
    m_d3dFullScreen->setChecked(s.D3DFullScreen);
    m_mixerMode->setChecked(s.VMR9MixerMode);
    m_mixerYuv->setChecked(s.VMRMixerYUV);
    m_syncFix->setChecked(s.VMRSyncFix);

    m_monitor->clear();
    // Holds the value to store for each row of the box, in the same order. The first stays
    // "Current" in each language, while the row shows the translated text.
    m_monitorValues = {QStringLiteral("Current")};
    m_monitor->addItem(Tr(kCurrentText));
    const CMonitors monitors;
    for (int n = 0; n < monitors.GetCount(); ++n) {
        const CMonitor monitor = monitors.GetMonitor(n);
        if (!monitor.IsMonitor())
            continue;
        // The manufacturer stands in when the screen tells no model. This is for display only: a
        // row may read "name - model", but the value kept for it is the bare name.
        const QString model =
            monitor.Screen()->model().isEmpty() ? monitor.Screen()->manufacturer() : monitor.Screen()->model();
        m_monitor->addItem(model.isEmpty() ? monitor.GetName() : monitor.GetName() + QStringLiteral(" - ") + model);
        m_monitorValues.append(monitor.GetName());
    }
    // indexOf gives -1 for a monitor that is no longer connected, and max turns this into row 0,
    // "Current".
    m_monitor->setCurrentIndex(std::max(0, int(m_monitorValues.indexOf(s.FullScreenMonitor))));
    // With one monitor, "Current" is all there is.
    if (m_monitorValues.size() < 3) {
        // The size counts "Current" as well, so fewer than 3 values means one monitor at most.
        m_monitor->setCurrentIndex(0);
        m_monitor->setEnabled(false);
    }

    m_audio->clear();
    // m_audioValues runs parallel to the rows of the box, with the system default at index 0. Each
    // addItem below needs its append, or OnApply would store the device of another row.
    m_audioValues = {QString()};
    m_audio->addItem(Tr(kSystemDefaultText));
    for (const FilterRegistration& device : EnumCategory(CLSID_AudioRendererCategory)) {
        m_audioValues.append(device.DisplayName());
        // The row shows the name with the filter's merit as eight hexadecimal digits, so a merit
        // of 0x200000 reads "(00200000)". The value stored is the display name appended above.
        m_audio->addItem(QString("%1 (%2)").arg(device.name).arg(device.merit, 8, 16, QChar(u'0')));
    }
    // The two null renderers are added by name, as they do not come from the device category.
    for (const QStringView name : {kNullAudioRendererName, kNullUncompressedAudioRendererName}) {
        m_audioValues.append(name.toString());
        m_audio->addItem(name.toString());
    }
    // A device chosen before, that this page does not list, stays chosen.
    if (!s.AudioRendererType.isEmpty() && !m_audioValues.contains(s.AudioRendererType)) {
        // Inserted at index 1 in both lists, so they stay parallel and the system default keeps
        // row 0.
        m_audioValues.insert(1, s.AudioRendererType);
        m_audio->insertItem(1, s.AudioRendererType);
    }
    m_audio->setCurrentIndex(std::max(0, int(m_audioValues.indexOf(s.AudioRendererType))));
    CorrectComboListWidth(*m_audio, m_audio->font());
    UpdateEnabled();
}

// Derives from the chosen renderer what can be set. It runs after loading, at each choice of a
// renderer and when the mixer box changes. Disabled controls keep their values, so a choice made
// for one renderer is still there after trying another.
void CPPageOutput::UpdateEnabled()
{
    const auto kind = VideoRendererKind(m_video->checkedId());
    const bool vmr7 = kind == VideoRendererKind::Vmr7Renderless;
    const bool vmr9 = kind == VideoRendererKind::Vmr9Renderless;
    const bool evr = kind == VideoRendererKind::EvrCustom;
    m_surface->setEnabled(vmr7 || vmr9);
    m_resizer->setEnabled(vmr9 || evr);
    m_d3dFullScreen->setEnabled(vmr9 || evr);
    m_syncFix->setEnabled(vmr9 || evr);
    m_mixerMode->setEnabled(vmr9);
    // YUV mixing is a part of the mixer mode and needs both the VMR9 renderer and that mode
    // switched on.
    m_mixerYuv->setEnabled(vmr9 && m_mixerMode->isChecked());
    // The buffer count is shown only for the presenter that uses it: a lone digit, disabled, would not be readable.
    m_evrBuffers->setVisible(evr);
    // The label goes with its box; otherwise its text would stand alone in the form.
    m_evrBuffersLabel->setVisible(evr);
    if (evr)
        m_surface->setCurrentIndex(int(SurfaceUsage::Texture3D));
}

// Stores each control, also those that are disabled or hidden for the chosen renderer, so their
// settings survive a change of renderer.
bool CPPageOutput::OnApply()
{
    AppSettings& s = CurrentSettings();
    s.DSVidRen = VideoRendererKind(m_video->checkedId());
    s.APSurfaceUsage = SurfaceUsage(m_surface->currentIndex());
    s.VMRSyncFix = m_syncFix->isChecked();
    // value() returns a default for an index outside the list, so a box without a selection, with
    // index -1, does not read past the values.
    s.AudioRendererType = m_audioValues.value(m_audio->currentIndex());
    s.DX9Resizer = ResizerKind(m_resizer->currentIndex());
    s.VMR9MixerMode = m_mixerMode->isChecked();
    s.VMRMixerYUV = m_mixerYuv->isChecked();
    s.D3DFullScreen = m_d3dFullScreen->isChecked();
    // The reverse of the loading step: index 2 is stored as 5 buffers.
    s.EVRBuffers = m_evrBuffers->currentIndex() + kMinEvrBuffers;
    // Takes the monitor's bare name and not the row's text; without a selection the value is
    // "Current".
    s.FullScreenMonitor = m_monitorValues.value(m_monitor->currentIndex(), QStringLiteral("Current"));
    return true;
}

// ---- Tweaks

CPPageTweaks::CPPageTweaks() : CPPageBase(kPageTweaks, {"Tweaks", "微调", "微調"})
{
    auto* layout = new QVBoxLayout(this);
    auto* jumpGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kJumpGroupText);
    auto* jumpLayout = new QHBoxLayout(jumpGroup);
    m_jumpS = NumberEdit(m_texts, kJumpSmallText, jumpGroup);
    m_jumpM = NumberEdit(m_texts, kJumpMediumText, jumpGroup);
    m_jumpL = NumberEdit(m_texts, kJumpLargeText, jumpGroup);
    auto* defaults = m_texts.With(new QPushButton(jumpGroup), &QAbstractButton::setText, kDefaultText);
    // The element type is written out because line edits and a push button are mixed, and a plain
    // braced list of them has no common type to deduce.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_jumpS, m_jumpM, m_jumpL, defaults})
        jumpLayout->addWidget(widget);
    jumpLayout->addStretch();
    layout->addWidget(jumpGroup);
    m_freeResize = Check(m_texts, kFreeResizeText, this);
    m_preventMinimize = Check(m_texts, kPreventMinText, this);
    layout->addWidget(m_freeResize);
    layout->addWidget(m_preventMinimize);
    // The skin fixes the window's size, which a drag of its border cannot change, so whether that drag keeps the
    // picture's ratio never matters: the box stays hidden, and the setting keeps its stored value.
    m_freeResize->hide();
    layout->addStretch();
    MarkOnToggle(this, {m_freeResize, m_preventMinimize});
    // setText does not emit textEdited, so neither loading nor the Default button marks the page
    // through these connections.
    for (QLineEdit* edit : {m_jumpS, m_jumpM, m_jumpL})
        MarksModified(this, edit, &QLineEdit::textEdited);
    // The defaults go into the fields; the page is not marked modified by them.
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_jumpS->setText(QString::number(kJumpSmallDefault));
        m_jumpM->setText(QString::number(kJumpMediumDefault));
        m_jumpL->setText(QString::number(kJumpLargeDefault));
    });
}

void CPPageTweaks::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_jumpS->setText(QString::number(s.JumpDistS));
    m_jumpM->setText(QString::number(s.JumpDistM));
    m_jumpL->setText(QString::number(s.JumpDistL));
    // The box is hidden, but it must still be loaded: OnApply writes its state back, and only this
    // line makes that the stored value.
    m_freeResize->setChecked(s.FreeWindowResizing);
    m_preventMinimize->setChecked(s.PreventMinimize);
}

bool CPPageTweaks::OnApply()
{
    // Each field is read only if the one before it was good, so the user gets one message at a
    // time and the focus lands on the first bad field.
    const std::optional<int> small = ReadNumber(*m_jumpS);
    const std::optional<int> medium = small ? ReadNumber(*m_jumpM) : std::nullopt;
    const std::optional<int> large = medium ? ReadNumber(*m_jumpL) : std::nullopt;
    // A value in large means that small and medium have theirs too, so this one test covers all
    // three. Nothing has been stored before it.
    if (!large)
        return false;
    AppSettings& s = CurrentSettings();
    s.JumpDistS = *small;
    s.JumpDistM = *medium;
    s.JumpDistL = *large;
    s.FreeWindowResizing = m_freeResize->isChecked();
    s.PreventMinimize = m_preventMinimize->isChecked();
    return true;
}
