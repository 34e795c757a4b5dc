#pragma once

// The capture settings: the bar that the main window docks while a camera or sound input plays, and its dialog, which
// holds the device's formats and everything a recording needs (compressors, file kind, buffers, file name). The dialog
// prepares filters and media types; the window's capture graph connects them.

#include "capture/CaptureFormats.h"
#include "capture/CaptureGraph.h"
#include "platform/stock/capture/AudioCapture.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QDockWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

class Profile;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

inline constexpr UiString kCaptureSettingsTitle{"Capture Settings", "捕获设置", "擷取設定"};
inline constexpr UiString kCaptureRecordText{"&Record", "录制(&R)", "錄製(&R)"};
inline constexpr UiString kCaptureStopText{"Stop (&R)", "停止(&R)", "停止(&R)"};
inline constexpr UiString kOutputFileErrorText{"Error initializing the output file", "初始化输出文件时出错",
                                               "初始化輸出檔案時出錯"};
inline constexpr UiString kAudioFileErrorText{"Error initializing the audio output file", "初始化音频输出文件时出错",
                                              "初始化音訊輸出檔案時出錯"};
/// Recording stops when the folder's volume has less than this left.
inline constexpr int64_t kCaptureDiskReserve = 100 << 20;

/// What the dialog asks of the main window.
struct CaptureDialogHost {
    std::function<CaptureChoices&()> choices;
    std::function<bool(CapturePreview, bool, CapturePreview, bool)> buildCaptureGraph;
    std::function<bool()> startCapture;
    std::function<bool()> stopCapture;
    std::function<bool()> recording;
    std::function<void(const QString&)> showMessage;
};

/// The text after the last '.' of a path's last component; the whole component when it has none.
QString CaptureFileExtension(const QString& path);
/// The path with the kind's extension in place of its own; an empty path stays empty.
QString WithCaptureExtension(const QString& path, const QString& extension);
/// The path itself when no file of that name (nor its .wav beside it, with `audio`) exists; else the first free
/// "name (n).ext".
QString FreeCaptureFileName(const QString& path, bool audio);

class CPlayerCaptureDialog final : public QWidget {
    Q_OBJECT
public:
    enum FileKind { Avi = 0, OggMedia = 1, Matroska = 2, DirectShowMedia = 3 };

    CPlayerCaptureDialog(Profile& profile, CaptureDialogHost host, QWidget* parent = nullptr);
    ~CPlayerCaptureDialog() override;

    /// The window's devices: fills the format lists from the pins' configurations, or with nulls empties them.
    void SetupVideoControls(const QString& displayName, ComPtr<IAMStreamConfig> config);
    /// `lines` are the sound device's input lines, listed for the user to pick the one recorded.
    void SetupAudioControls(const QString& displayName, ComPtr<IAMStreamConfig> config,
                            ComPtr<IAudioInputLines> lines = nullptr);
    void ResetVideoControls();
    void ResetAudioControls();
    /// The device's inputs and tuner, from the camera filter; a null filter has none.
    void SetupVideoInputs(const ComPtr<IBaseFilter>& device);

    /// True when the selected input is the tuner's.
    bool IsTunerActive() const;
    /// False without a tuner, for a negative channel, or when the tuner refuses it.
    bool SetChannel(int channel);
    /// -1 without a tuner.
    int GetChannel() const;
    /// Selects and routes the input of that index; false without a crossbar or for an input not listed.
    bool SetVideoInput(int input);
    /// The selected video input, -1 for none.
    int VideoInput() const;
    QComboBox* VideoInputs() const { return m_videoInputs; }
    /// Selects and enables the sound device's input line of that index; false for a negative index or one not listed.
    bool SetAudioInput(int line);
    /// The selected audio input line, -1 for none.
    int AudioInput() const;
    QComboBox* AudioInputs() const { return m_audioInputs; }
    QCheckBox* RecordAudioBox() const { return m_recordAudio; }
    QCheckBox* AudioToWavBox() const { return m_audioToWav; }
    QComboBox* AudioFormats() const { return m_audioFormatList; }
    void OnAudioInputChange();

    void OnVideoTypeChange();
    void OnVideoFormatChange();
    void OnAudioTypeChange();
    void OnRebuildPreview();
    void OnRecord();
    void OnFileKindChange();
    void RefreshOutputControls();
    /// A recording that ended without the Stop button: the controls are given back.
    void RecordingEnded();
    /// The recording timer: stops when the volume is nearly full.
    void CheckDiskSpace();
    /// Stores the output switches, previews, file kind and name; after this the dialog's end stores nothing.
    void SaveSettings();
    /// Takes a Save As choice, as the browse button does.
    void TakeChosenFile(const QString& path);

    QComboBox* VideoTypes() const { return m_videoTypes; }
    QComboBox* VideoSizes() const { return m_videoSizes; }
    QLineEdit* FrameRateEdit() const { return m_frameRate; }
    QComboBox* FileKinds() const { return m_fileKind; }
    QLineEdit* FileNameEdit() const { return m_fileName; }
    QPushButton* RecordButton() const { return m_record; }
    /// The file the last recording went to.
    QString RecordedFile() const { return m_recordedFile; }

    /// Called with the frame-rate text whenever the dialog sets it, and with the lists when they are refilled.
    std::function<void()> formatsChanged;

protected:
    /// The dialog's texts follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void ApplyFormatChoices();
    void RefreshSizeControls();
    void FillCodecList(QComboBox& list, const CLSID& category);
    void ApplyCodec(bool video);
    void OnEncoderSizeChange(bool video);
    bool CreateMuxers();
    void LockControls(bool restore);
    /// Lets go of the take's multiplexers, writers and buffers once it has stopped.
    void ReleaseRecorders();
    void SetFrameRateText(double rate);

    Profile& m_profile;
    CaptureDialogHost m_host;
    QString m_videoName;
    QString m_audioName;
    ComPtr<IAMStreamConfig> m_videoConfig;
    ComPtr<IAMCrossbar> m_crossbar;
    ComPtr<IAMTVTuner> m_tuner;
    ComPtr<IAMStreamConfig> m_audioConfig;
    CVidFormatArray m_videoFormats;
    CAudFormatArray m_audioFormats;
    CVidFormatArray m_videoEncoderFormats;
    CAudFormatArray m_audioEncoderFormats;
    CMediaType m_videoType;
    CMediaType m_audioType;
    bool m_oggRegistered = false;
    QString m_confirmedName;
    QString m_recordedFile;
    std::map<QWidget*, bool> m_states;
    QTimer m_diskTimer;
    bool m_saved = false;

    QComboBox* m_videoInputs = nullptr;
    QComboBox* m_videoTypes = nullptr;
    QComboBox* m_videoSizes = nullptr;
    QLineEdit* m_frameRate = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QPushButton* m_set = nullptr;
    QComboBox* m_audioInputs = nullptr;
    ComPtr<IAudioInputLines> m_audioLines;
    QComboBox* m_audioTypes = nullptr;
    QComboBox* m_audioFormatList = nullptr;
    QCheckBox* m_recordVideo = nullptr;
    QCheckBox* m_videoPreview = nullptr;
    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_videoCodecTypes = nullptr;
    QComboBox* m_videoCodecSizes = nullptr;
    QCheckBox* m_recordAudio = nullptr;
    QCheckBox* m_audioPreview = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QComboBox* m_audioCodecTypes = nullptr;
    QComboBox* m_audioCodecFormats = nullptr;
    QSpinBox* m_videoBuffers = nullptr;
    QSpinBox* m_audioBuffers = nullptr;
    QLineEdit* m_fileName = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_fileKind = nullptr;
    QCheckBox* m_audioToWav = nullptr;
    QPushButton* m_record = nullptr;
    LanguageTexts m_texts{*this};
};

class CPlayerCaptureBar final : public QDockWidget {
    Q_OBJECT
public:
    CPlayerCaptureBar(Profile& profile, CaptureDialogHost host, QWidget* parent);

private:
    LanguageTexts m_texts{*this};

public:
    CPlayerCaptureDialog m_capdlg;
};
