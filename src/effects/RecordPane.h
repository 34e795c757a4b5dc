#pragma once

#include "capture/AudioMeter.h"
#include "effects/RecordList.h"
#include "effects/RecordPaneClick.h"
#include "effects/RecordingControl.h"
#include "platform/ui/LanguageTexts.h"

#include <QWidget>

class SoundSourceWatch;

class QBoxLayout;
class QScrollArea;
class QToolButton;
class CPropertyGrid;

/// The grid row that shows the record pane's level meter.
class CCustomItemAudioMeterCtrl : public CPropertyGridItem {
    Q_OBJECT

public:
    /// Pixels.
    static constexpr int kRowHeight = 32;

    explicit CCustomItemAudioMeterCtrl(const QString& caption) : CPropertyGridItem(caption) { SetHeight(kRowHeight); }
    /// Made with the grid's first layout; the same meter, with its captions and its feed, for as long as the row
    /// lives, however often its category is laid out, collapsed or expanded.
    AudioGrabberIPTransformFilterMeter* Meter() const
    {
        return static_cast<AudioGrabberIPTransformFilterMeter*>(ValueWidget());
    }

    /// The meter takes the pane's width: beside a caption its bars would be too short to read in a narrow pane.
    bool HasCaptionAbove() const override { return true; }
    /// The grabber feeds the meter that the recording started with.
    bool KeepsValueWidget() const override { return true; }

protected:
    QWidget* CreateValueWidget(QWidget* parent) override { return new AudioGrabberIPTransformFilterMeter(parent); }
    void ShowValue() override {}
};

/// The record and screen-capture panes' "Output" category: the sound meter, the record folder with its change and
/// open buttons, the recording's file and its status, under these ids, their texts kept in `texts`. Gives the meter.
CCustomItemAudioMeterCtrl* AddRecordOutputCategory(CPropertyGrid& grid, LanguageTexts& texts, int folderId, int fileId,
                                                   int statusId);
/// A drop-down's choices, kept in `texts`: its choice stays at a change of the language.
void FollowChoices(LanguageTexts& texts, CPropertyGridItemEnum& item, std::vector<const UiString*> choices, int index);

/// The right bar's pane that records the preview's picture with the microphone and the system's sound into a file in
/// the record folder, and lists what was recorded there. Its settings and commands drive a `RecordingControl`.
class myToolRightClientRecord : public QWidget, private IRecordingView {
    Q_OBJECT

public:
    static constexpr int kTaskId = 33339;
    static constexpr int kTaskIcon = 24752;
    static constexpr int kPictureWaitMs = RecordingControl::kPictureWaitMs;
    static constexpr int kSoundWaitMs = RecordingControl::kSoundWaitMs;

    enum ItemId {
        kGridId = 24325,
        kToolBarId = 0xE800,
        kRecordVideoId = 24824,
        kVideoCodecId = 24326,
        kBitrateId = 24243,
        kRecordAudioId = 24327,
        kHelpButtonId = 24816,
        kAudioDeviceId = 24328,
        kAudioSourceId = 24329,
        kStereoMixId = 24814,
        kMicMixLeftRightId = 24820,
        kMicMuteId = 24838,
        kFolderId = 24330,
        kFileId = 24331,
        kStatusId = 250,
    };
    enum CommandId {
        kPlayCommand = 33351,
        kDeleteCommand = 33352,
        kPhotoCommand = 33350,
        kRecordCommand = 33353,
        kPauseCommand = 33354,
        kStopCommand = 33355,
    };

    explicit myToolRightClientRecord(QWidget* parent, IRightbarHost* host = nullptr);
    ~myToolRightClientRecord() override;

    /// The commands click first. Record, Pause and Photo go on once their click has been heard, without holding up the
    /// window meanwhile; until then the tool bar's commands are disabled and a command that comes from elsewhere is
    /// ignored.
    void OnRecordRecord();
    /// Record for the music box, which starts its song at once: the click is waited for, so that the recording has
    /// begun, or waits for its sound, and has taken the song's name, when the call returns.
    void RecordBeforeSong();
    void OnRecordPause();
    void OnRecordStop();
    void OnRecordPhoto();
    /// Whether a command waits for its click.
    bool AwaitsClick() const { return m_click.IsPlaying(); }
    /// Drops a command that waits for its click, a photo too: the window that shows the pane is closing.
    void DropWaitingCommand() { m_click.Drop(); }
    /// `RecordingControl::Stop`; also called by the main window when it closes. A Record, Pause or Continue still
    /// waiting for its click is dropped; a photo is still taken after it.
    bool StopRecording(bool addToList);
    /// `RecordingControl::Start` with the pane's settings.
    void StartRecording();
    void TogglePause();

    /// Adds a saved photo of the preview to the list, once the list exists.
    void AddSnapshotToRecordings(const QString& path);
    /// Says that the photo asked for could not be taken, and why.
    void ShowPhotoFailure(const QString& text) { ShowFailure(text); }
    /// Shows the record folder as it is now in the folder box, and fills the list afresh from it when it changed:
    /// whoever changes the folder, the options page too, calls it.
    void FollowRecordFolder();

    /// The four-character code and the extension of the chosen output, as the settings are now.
    std::pair<QString, QString> OutputKind() const;

    QString CurrentPath() const { return m_control.CurrentPath(); }
    QString StatusText() const;
    CPropertyGrid& Grid() const { return *m_grid; }
    /// Null until the grid has laid the list out.
    myToolRightClientRecordListCtrl* RecordList() const;
    QToolButton* ToolButton(int command) const;
    /// Sets the enabled and checked states of the tool bar from the recording's state.
    void UpdateCommands();
    /// Reads the size and updates the status line, as the timer does.
    void OnStatusTimer();

Q_SIGNALS:
    /// The state of the recording changed: idle, recording or paused.
    void RecordStateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// The pane's texts follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void CreateGrid();
    void CreateToolBar();
    void RefreshAudioSources();
    /// "Record Audio" can be checked, and is, while the device has the source chosen; that source is then selected.
    void FollowAudioSource();
    /// Lists the sound inputs as they are now, keeping the one chosen while it is there.
    void RefreshAudioDevices();
    void WatchAudioDevices();
    void OnGridNotify(CPropertyGridItem& item);
    void UpdateAudioItems();

    // IRecordingView
    RecordingChoice Choice() override;
    QString SoundDevice() const override;
    AudioGrabberIPTransformFilterMeter* Meter() const override;
    void ShowFile(const QString& path) override;
    void ShowStatus(const QString& text) override;
    void ShowFailure(const QString& text) override;
    /// The commands and whoever follows the recording's state learn of a change.
    void ShowState() override;
    void RecordingEnds() override;
    void AddRecording(const QString& path) override;

    bool BoolItem(int id) const;
    void SetBoolItem(int id, bool value);
    void SetItemReadOnly(int id, bool readOnly);
    /// Writes a check item's value under its label.
    void StoreCheck(int id);
    /// Clicks, and runs `command` after the click unless a command is waiting for its click already.
    void AfterClick(void (myToolRightClientRecord::*command)());
    void TakePhoto();

    IRightbarHost* m_host;
    RecordPaneClick m_click;
    /// What follows the click that plays, if anything does.
    void (myToolRightClientRecord::*m_waitingCommand)() = nullptr;
    CPropertyGrid* m_grid = nullptr;
    QScrollArea* m_gridArea = nullptr;
    QWidget* m_toolBar = nullptr;
    QBoxLayout* m_toolBarLayout = nullptr;
    CCustomItemAudioMeterCtrl* m_meterItem = nullptr;
    CCustomItemRecordListCtrl* m_listItem = nullptr;
    std::map<int, QToolButton*> m_buttons;
    LanguageTexts m_texts{*this};
    /// Hears of inputs that come and go while the pane lives.
    std::unique_ptr<SoundSourceWatch> m_deviceWatch;
    /// Last, so that it is destroyed first, while the pane that it reports to is still whole.
    RecordingControl m_control;
};
