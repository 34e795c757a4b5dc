#pragma once

// The camera pane of the right bar: a tool bar that chooses and opens the camera, and a grid with its format, the
// picture's ratio and background, the personal watermark and the special effects that dress the preview's frames. The
// format lists mirror the capture settings bar's.

#include "platform/base/Bytes.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QFont>
#include <QIcon>
#include <QListWidget>
#include <QWidget>

#include <functional>
#include <optional>

class CPlayerCaptureDialog;
class CPropertyGrid;
class CPropertyGridCategory;
class CPropertyGridItem;
class CPropertyGridItemBool;
class CPropertyGridItemEnum;
class CPropertyGridItemNumber;
class CCustomItemColor;
class Profile;
class QComboBox;
class QPushButton;
class QScrollArea;

inline constexpr UiString kWaterMarkColorText{"Water Mark Color: ", "水印颜色: ", "浮水印顏色: "};
inline constexpr UiString kWaterMarkFontText{"Water Mark Font: ", "水印字体: ", "浮水印字型: "};
inline constexpr UiString kWaterMarkTextText{"Water Mark Text: ", "水印文字: ", "浮水印文字: "};
inline constexpr UiString kWaterMarkStrengthText{"Strength: ", "强度: ", "強度: "};
inline constexpr UiString kEnableWaterMarkText{"Enable Water Mark", "启用水印", "啟用浮水印"};
inline constexpr UiString kWaterMarkPositionText{"Water Mark Position: ", "水印位置: ", "浮水印位置: "};
inline constexpr UiString kSaveCameraSettingsText{"Save Camera Settings(when exit)", "保存摄像头设置(退出时)",
                                                  "儲存攝影機設定(結束時)"};
inline constexpr UiString kAutoOpenCameraText{"Auto Open Camera(when launch)", "自动打开摄像头(启动时)",
                                              "自動開啟攝影機(啟動時)"};

/// The size of a stored watermark font record.
inline constexpr size_t kWatermarkFontBytes = 92;
/// A stored watermark font: only a record of exactly its size whose face name ends within it.
std::optional<Bytes> StoredWatermarkFont(const std::optional<Bytes>& stored);
/// A stored watermark strength; outside 1..8 it is 2.
int StoredWatermarkStrength(int stored);

/// Fills the camera pane's effect list from the preview's effects, with the pictures that the build draws.
void FillCameraEffectList(QListWidget& list);

/// The camera's special effects, each under its name, once the pane has filled it.
class myToolRightClientCameraListCtrl final : public QListWidget {
    Q_OBJECT
public:
    explicit myToolRightClientCameraListCtrl(QWidget* parent = nullptr);
};

/// What the pane asks of the main window.
struct CameraPaneHost {
    std::function<void(const QString& displayName)> openCamera;
    std::function<void()> closeCamera;
    std::function<void()> expert;
    std::function<void()> adjust;
    std::function<bool()> cameraOpen;
    std::function<bool()> loading;
    std::function<CPlayerCaptureDialog*()> dialog;
};

class myToolRightClientCamera final : public QWidget {
    Q_OBJECT
public:
    myToolRightClientCamera(Profile& profile, CameraPaneHost host, QWidget* parent = nullptr);
    ~myToolRightClientCamera() override;

    /// Lists the usable cameras, selecting the one chosen last.
    void FillCameraList();
    /// Lists the cameras again, keeping the one selected while it is there.
    void RefreshCameraList();
    /// Opens the camera selected in the list.
    void OnDeviceChanged();
    /// Copies the capture bar's type and size lists and its frame rate.
    void MirrorCaptureFormats();
    /// The capture settings are kept for the next start only with "Save Camera Settings(when exit)".
    void ForgetCaptureSettingsUnlessKept();
    /// The same for a pane that was not built, by the stored choice.
    static void ForgetCaptureSettingsUnlessStoredKept(Profile& profile);
    /// Whether a start needs the pane before it is shown: it opens the camera chosen last, or the stored watermark
    /// dresses the preview.
    static bool NeededAtStart(const Profile& profile);

    bool AutoOpen() const { return m_autoOpen; }
    bool SaveSettings() const { return m_saveSettings; }
    QComboBox& CameraList() const { return *m_cameras; }
    CPropertyGrid& Grid() const { return *m_grid; }
    const QStringList& DisplayNames() const { return m_displayNames; }
    const std::optional<Bytes>& WatermarkFont() const { return m_watermarkFont; }
    void RefreshCommands();

    /// Unchecks "Loop All Effects(10s)" and stops its timer.
    void StopEffectLoop();
    /// Makes the effect current and enabled, and shows its parameters; nothing for one outside the list.
    void SelectCameraEffect(int index);
    /// Draws the watermark text anew and hands it to the preview.
    void ApplyWatermark();
    bool EffectLoopRuns() const { return m_loopTimer != 0; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CPropertyGridCategory& AddCategory(const UiString& caption);
    void BuildGrid();
    /// The captions of the chosen effect's rows, or of the enabling row while none is chosen.
    void NameEffectRows();
    void OnGridNotify(CPropertyGridItem& item);
    void WriteColor(const QString& name, uint32_t colorref);
    void BuildEffectCategory();
    int RandomEffect() const;
    void ConnectEffectList();

    Profile& m_profile;
    CameraPaneHost m_host;
    CPropertyGrid* m_grid = nullptr;
    QScrollArea* m_area = nullptr;
    QComboBox* m_cameras = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_adjust = nullptr;
    QPushButton* m_close = nullptr;
    QStringList m_displayNames;
    QString m_chosen;
    bool m_autoOpen = false;
    bool m_saveSettings = false;
    uint32_t m_backColor = 0;
    uint32_t m_watermarkColor = 0x808080;
    std::optional<Bytes> m_watermarkFont;
    QFont m_font;
    QString m_watermarkText;
    bool m_watermarkEnabled = false;
    int m_effect = -1;
    int m_loopTimer = 0;
    CPropertyGridItemBool* m_loop = nullptr;
    CPropertyGridItemBool* m_effectEnabled = nullptr;
    CPropertyGridItemNumber* m_first = nullptr;
    CPropertyGridItemNumber* m_second = nullptr;
    CCustomItemColor* m_effectColor = nullptr;
    CPropertyGridItem* m_effectList = nullptr;
    CPropertyGridItem* m_frames = nullptr;
    CPropertyGridItemEnum* m_formatTypes = nullptr;
    CPropertyGridItemEnum* m_formatSizes = nullptr;
    LanguageTexts m_texts{*this};
};
