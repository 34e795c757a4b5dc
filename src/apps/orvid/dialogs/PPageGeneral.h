#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"
#include "settings/Settings.h"

class CMainFrame;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;

/// Instances, the title bar, the window and the history.
class CPPagePlayer : public CPPageBase {
    Q_OBJECT

public:
    explicit CPPagePlayer(CMainFrame* frame);
    void OnInitDialog() override;
    bool OnApply() override;

private:
    void UpdateEnabled();

    CMainFrame* m_frame;
    QButtonGroup* m_instances;
    QButtonGroup* m_titleBar;
    QCheckBox *m_fullScreen, *m_titleFromTag, *m_onTop, *m_tray, *m_fullScreenCtrls, *m_exitFullScreen, *m_rememberPos,
        *m_rememberSize, *m_snap, *m_ini, *m_history, *m_hideCdRoms, *m_priority;
    QSpinBox* m_ctrlsTimeOut;
    bool m_priorityTold = false;
};

/// Volume, balance, looping, zoom, the full-screen resolution and how files are opened.
class CPPagePlayback : public CPPageBase {
    Q_OBJECT

public:
    explicit CPPagePlayback(CMainFrame* frame);
    void OnInitDialog() override;
    bool OnApply() override;

private:
    void UpdateEnabled();

    CMainFrame* m_frame;
    QSlider *m_volume, *m_balance;
    QButtonGroup* m_loop;
    QLineEdit* m_loopNum;
    QCheckBox *m_rewind, *m_autoZoom, *m_changeRes, *m_workerThread, *m_reportPins, *m_autoAudio, *m_autoSubtitles;
    QComboBox *m_zoom, *m_modes;
    std::vector<DisplayMode> m_modeList;
};

/// The video and audio renderers and the full-screen monitor.
class CPPageOutput : public CPPageBase {
    Q_OBJECT

public:
    CPPageOutput();
    void OnInitDialog() override;
    bool OnApply() override;

private:
    void UpdateEnabled();

    QButtonGroup* m_video;
    QComboBox *m_surface, *m_resizer, *m_evrBuffers, *m_audio, *m_monitor;
    QCheckBox *m_d3dFullScreen, *m_mixerMode, *m_mixerYuv, *m_syncFix;
    QWidget* m_evrBuffersLabel = nullptr;
    QStringList m_audioValues, m_monitorValues;
};

/// Jump distances and the window's behaviour.
class CPPageTweaks : public CPPageBase {
    Q_OBJECT

public:
    CPPageTweaks();
    void OnInitDialog() override;
    bool OnApply() override;

private:
    QLineEdit *m_jumpS, *m_jumpM, *m_jumpL;
    QCheckBox *m_freeResize, *m_preventMinimize;
};

/// The numbers of the pages, which "LastUsedPage" and the sheet's first page name.
enum OptionPageId {
    kPagePlayer = 10024,
    kPageKeys = 10032,
    kPagePlayback = 10023,
    kPageOutput = 10039,
    kPageTweaks = 10028,
    kPageLogo = 10037,
    kPageDvd = 10025,
    kPageFormats = 10027,
    kPageWebServer = 10040,
    kPageInternalFilters = 10036,
    kPageExternalFilters = 10030,
    kPageSubtitles = 10026,
    kPageSubStyle = 10033,
    kPageSubDb = 10042,
    kPageMiscellaneous = 10052,
    kPageProduct = 10100,
};
