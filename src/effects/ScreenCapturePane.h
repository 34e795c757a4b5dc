#pragma once

// The right bar's screen-capture pane: it marks an area of the screen with a floating frame or a picked window, and
// records it with the cursor effects and the on-screen drawing, takes photos of it, and relays it into the preview
// and the virtual camera. F8 to F12 and Esc work while another program has the focus.

#include "effects/RecordList.h"
#include "effects/RecordPaneClick.h"
#include "effects/RecordingControl.h"
#include "effects/ScreenCaptureSettings.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

class CCustomItemAudioMeterCtrl;
class CPropertyGrid;
class CSourceGraph;
class QScrollArea;
class QToolButton;
class ScreenDraw;
class ScreenHooks;
class ScreenSize;
class myToolRightClientScreenCaptureSelect;
struct PickedWindow;

class myToolRightClientScreenCapture : public QWidget, private IRecordingView {
    Q_OBJECT

public:
    static constexpr int kTaskId = 33340;
    enum CommandId {
        kStartCommand = 33341,
        kStopCommand = 33342,
        kPlayCommand = 33343,
        kDeleteCommand = 33344,
        kPhotoCommand = 33345,
        kDrawCommand = 33346,
        kRecordCommand = 33347,
        kPauseCommand = 33348,
        kRecordStopCommand = 33349,
    };
    enum ItemId {
        kGridId = 24264,
        kVideoCodecId = 24242,
        kBitrateId = 24243,
        kHideCursorId = 24244,
        kHighlightId = 24247,
        kHighlightSizeId = 24248,
        kCaptureAreaId = 24249,
        kCaptureSizeId = 24250,
        kRelayId = 24251,
        kHideFrameId = 24252,
        kMoveAroundId = 24253,
        kCursorStyleId = 24254,
        kDrawToolId = 24255,
        kDrawColourId = 24256,
        kDrawWidthId = 24257,
        kHighlightColourId = 24258,
        kRecordAudioId = 24259,
        kAudioDeviceId = 24260,
        kFolderId = 24262,
        kFileId = 24318,
        kStatusId = 24319,
    };

    explicit myToolRightClientScreenCapture(QWidget* parent, IRightbarHost* host = nullptr);
    ~myToolRightClientScreenCapture() override;

    /// Whether the commands can work here: an X display to grab.
    static bool CanCapture();
    /// The command's state as the tool bar shows it.
    bool IsEnabled(int command) const;
    bool IsChecked(int command) const;
    /// Runs a command of the tool bar, the frame or the hooks, when it is enabled.
    void RunCommand(int command);

    void OpenCaptureArea();
    void CloseCaptureArea();
    bool IsCaptureAreaOpen() const;
    void TakePhoto();
    void ToggleDrawing();
    void StartRecording();
    void TogglePause();
    void StopRecording();
    /// A key from the keyboard hook, by its virtual-key number: each acts when it is released.
    bool OnHookKey(int key, uint32_t flags);
    /// The relay item follows the virtual camera's graph, which the preview pauses and runs too.
    void FollowVcamState();
    /// Follows a change of the record folder.
    void FollowRecordFolder();

    ScreenSize* Frame() const;
    ScreenDraw* Drawing() const;
    const ScreenCaptureSettings& Settings() const { return m_settings; }
    CPropertyGrid& Grid() const { return *m_grid; }
    QToolButton* ToolButton(int command) const;
    myToolRightClientScreenCaptureListCtrl* CaptureList() const;
    QString StatusText() const;
    QString FileText() const;
    void UpdateCommands();

Q_SIGNALS:
    void CaptureStateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// The pane's texts follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void CreateGrid();
    void CreateToolBar();
    /// The recording's caption: its name and key on one line, or the key on a line of its own where the row is narrow.
    QString RecordingCaption(const UiString& text) const;
    void SetRecordingCaptions();
    /// Breaks the recording's captions into two lines where one line of each does not fit the width.
    void FitRecordingCaptions(int width);
    void OnGridNotify(CPropertyGridItem& item);
    void ApplyCursorEffects();
    void RefreshDrawingPen();
    void PlaceFrameFromSettings();
    void ShowFrameCaption();
    void StartHooks();
    void StopHooks();
    void ApplyMouseHook();
    /// The frame's capture rectangle for a picked window, in the chosen mode.
    QRect TargetRect(const PickedWindow& window) const;
    void StartPick();
    /// A tick of the pick: the frame follows the window under the pointer until the button is released.
    void FollowPick();
    void PickAt(QPoint screenPoint);
    void EndPick();
    void OnFrameCommand(int command);
    void SetCheckItem(int id, bool value);

    // IRecordingView
    RecordingChoice Choice() override;
    QString SoundDevice() const override;
    AudioGrabberIPTransformFilterMeter* Meter() const override;
    void ShowFile(const QString& path) override;
    void ShowStatus(const QString& text) override;
    void ShowFailure(const QString& text) override;
    void ShowState() override;
    void RecordingEnds() override;
    void AddRecording(const QString& path) override;
    std::optional<QSize> PictureSize() const override { return m_pictureSize; }

    IRightbarHost* m_host;
    ScreenCaptureSettings m_settings;
    RecordPaneClick m_click;
    CPropertyGrid* m_grid = nullptr;
    QScrollArea* m_gridArea = nullptr;
    QWidget* m_toolBar = nullptr;
    myToolRightClientScreenCaptureSelect* m_select = nullptr;
    CCustomItemAudioMeterCtrl* m_meterItem = nullptr;
    CCustomItemCaptureListCtrl* m_listItem = nullptr;
    std::map<int, QToolButton*> m_buttons;
    LanguageTexts m_texts{*this};
    QPointer<ScreenSize> m_frame;
    QPointer<ScreenDraw> m_drawing;
    std::unique_ptr<ScreenHooks> m_hooks;
    std::unique_ptr<CSourceGraph> m_sourceGraph;
    /// The size of the recording that starts: the first grab's.
    std::optional<QSize> m_pictureSize;
    /// 0 the client area, 1 the window with its frame.
    int m_areaMode = 0;
    bool m_twoLineCaptions = false;
    bool m_picking = false;
    bool m_resumeAfterPick = false;
    std::optional<QRect> m_pickTarget;
    /// Follows the pointer while a pick runs.
    QTimer m_pickTimer;
    int m_photoCounter = 0;
    /// Last, so that it goes first, while the pane that it reports to is whole.
    RecordingControl m_control;
};
