#pragma once

// The right bar's picture-in-picture panel: it lays a camera or a film over the preview's picture, shaped by a channel
// bitmap or cut out of its learnt background, and places, scales and fades it.

#include "content/PipConfigs.h"
#include "platform/base/Profile.h"
#include "platform/ui/LanguageTexts.h"
#include "preview/PipSourceGraph.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class CPropertyGrid;
class CPropertyGridItem;
class CPropertyGridItemBool;
class CCustomItemFileBox;
class CTaskPanelGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class mdrToolRightbarViewEffectPIPTab;
class mdrToolRightbarViewTask;
class PipNumberItem;

/// What the panel asks of the main window.
struct PipPanelHost {
    /// Opens a file in the main player.
    std::function<void(const QString& path)> openInPlayer;
    /// Whether the main player shows the camera of that display name now.
    std::function<bool(const QString& displayName)> showsCamera;
    std::function<void()> closeMedia;
    std::function<bool(const QString& friendlyName)> isUsableCamera;
};

/// The background-removal row: a button that starts and stops the removal, over a bar of the learning's progress.
class mdrToolRightbarViewEffectPIPKXPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonId = 24067;

    explicit mdrToolRightbarViewEffectPIPKXPreview(QWidget* parent);

    /// From 0 to 1.
    void SetProgress(float fraction);
    float Progress() const { return m_progress; }
    QPushButton& Button() const { return *m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* m_button;
    float m_progress = 0;
};

class mdrToolRightbarViewEffectPIP : public QWidget {
    Q_OBJECT

public:
    enum CommandId {
        kApplyCommand = 33310,
        kBackMovieCommand = 33311,
        kOpenMovieCommand = 33312,
        kPlayCommand = 33313,
        kPauseCommand = 33314,
        kCloseCommand = 33315,
    };
    enum ItemId {
        kGridId = 24051,
        kCameraListId = 24052,
        kOffsetXId = 24054,
        kOffsetYId = 24055,
        kOpacityId = 24056,
        kScaleId = 24057,
        kVolumeId = 24058,
        kKxThresholdId = 24060,
        kBorderThresholdId = 24061,
        kSmoothingId = 24065,
        kChannelFileId = 24066,
        kEffectOverId = 24386,
        kDynamicBackgroundId = 24741,
        kOpenAtStartId = 24772,
    };
    static constexpr int kTaskGroupId = 33262;
    static constexpr int kTaskIcon = 24749;
    static constexpr int kChannelEntryId = 33316;
    static constexpr int kMovieEntryId = 33318;
    /// The removal counts down from this, a step a second.
    static constexpr int kCountdown = 4;

    mdrToolRightbarViewEffectPIP(Profile profile, PipPanelHost host, QWidget* parent);
    ~mdrToolRightbarViewEffectPIP() override;

    /// Makes the lists and posts their entries into the task list's group.
    void AddTaskItems(CTaskPanelGroup* group, int icon, mdrToolRightbarViewTask& tasks);
    /// Start-up: has the channel list filled as it first shows, and opens the camera when the settings ask.
    void LoadAtStartup();
    void LoadAlphaMasks();
    /// Once a run.
    void LoadMovieLists();

    void ClosePip();
    /// When the source is the camera of that name.
    void ClosePipIfFile(const QString& name);
    CPipSourceGraph* OpenPipSource(const QString& name);
    /// Shows and stores the path, and gives it to the filter when a source is open.
    void ApplyChannelFile(const QString& path);
    void OpenSelectedCamera();
    void FillCameraList();
    void OnCameraListDropDown();
    void OnDeductionButton();
    /// Runs a command of the tool bar, when it is enabled.
    void RunCommand(int command);
    bool IsEnabled(int command) const;
    bool IsChecked(int command) const;
    /// Opens a film as the source, as "Foreground Movie" does once its file is chosen.
    bool OpenForegroundMovie(const QString& path);
    void ResetToDefaults();

    CPipSourceGraph* SourceGraph() const { return m_graph.get(); }
    const PIP_CONFIGS& Configs() const { return m_configs; }
    const std::shared_ptr<PipSettings>& Settings() const { return m_settings; }
    QString ChannelFile() const { return m_channelFile; }
    /// The grid of settings, built as the panel first shows or when it is first asked for.
    CPropertyGrid& Grid();
    QComboBox& CameraList() const { return *m_cameraList; }
    QToolButton* ToolButton(int command) const;
    mdrToolRightbarViewEffectPIPTab& Lists() const { return *m_lists; }
    mdrToolRightbarViewEffectPIPKXPreview* RemovalRow() const;
    void UpdateCommands();

Q_SIGNALS:
    /// A source was opened or closed: the preview shows one over the idle picture when nothing else plays.
    void SourceChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    /// The panel's texts follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void ReadStoredChoices();
    void BuildGrid();
    void PlaceGrid();
    int GridHeight() const;
    void CreateToolBar();
    void OnGridNotify(CPropertyGridItem& item);
    void OnItemButton(int itemId, int buttonId);
    void ShowValues();
    void Save();
    void Publish();
    void OnRemovalTick();
    void ChooseMovie(int command);
    QSize OutputSize() const;

    Profile m_profile;
    PipPanelHost m_host;
    PIP_CONFIGS m_configs;
    /// What the source's filter and the mixer read; a copy of `m_configs` after each change.
    std::shared_ptr<PipSettings> m_settings = std::make_shared<PipSettings>();
    std::unique_ptr<CPipSourceGraph> m_graph;
    /// Counts the sources closed, so that a late message of a film that broke leaves a newer source alone.
    uint64_t m_closedSources = 0;
    QString m_cameraName;
    QStringList m_displayNames;
    QString m_channelFile;

    CPropertyGrid* m_grid = nullptr;
    QScrollArea* m_gridArea = nullptr;
    CPropertyGridItem* m_removalItem = nullptr;
    CCustomItemFileBox* m_channelItem = nullptr;
    QWidget* m_toolBar = nullptr;
    QComboBox* m_cameraList = nullptr;
    QLabel* m_fileListCaption = nullptr;
    std::map<int, QToolButton*> m_buttons;
    mdrToolRightbarViewEffectPIPTab* m_lists = nullptr;
    LanguageTexts m_texts{*this};
    QTimer m_removalTimer;
    QTimer m_commandTimer;
};
