#pragma once

#include "platform/ui/LanguageTexts.h"

// Saves a copy of what plays, with the progress of the copy.

#include "engine/SaveCopyGraph.h"
#include "platform/ui/UiString.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QTimer;

inline constexpr UiString kSavingCaptionText{"Saving...", "正在保存...", "正在儲存..."};
inline constexpr UiString kSaveErrorText{"Error", "错误", "錯誤"};
inline constexpr UiString kCannotSaveText{"Sorry, can't save this file, press cancel", "抱歉，无法保存此文件，请按取消",
                                          "抱歉，無法儲存此檔案，請按取消"};
inline constexpr UiString kCopyTerminatedText{"Copying unexpectedly terminated!", "复制意外终止！", "複製意外終止！"};
/// Kilobytes copied and in all, the speed in kilobytes a second, and the seconds left.
inline constexpr UiString kCopyProgressText{"%1/%2 KB, %3 KB/s, %4 s", "%1/%2 KB，%3 KB/s，%4 秒",
                                            "%1/%2 KB，%3 KB/s，%4 秒"};
/// Asked before the copy of a DVD title set's IFO replaces a file beside the copy.
inline constexpr UiString kReplaceIfoText{"%1 already exists.\nDo you want to replace it?", "%1 已存在。\n要替换它吗?",
                                          "%1 已存在。\n要取代它嗎?"};
inline constexpr UiString kCancelText{"Cancel", "取消", "取消"};

/// The report line's numbers. Before the graph reports a running time the speed and time left are 0, and a total of 0
/// keeps the bar at 0.
struct CopyProgress {
    int64_t copiedKb = 0;
    int64_t totalKb = 0;
    int64_t kbPerSecond = 0;
    int64_t secondsLeft = 0;
    int percent = 0;

    /// From bytes copied and in all, and the 100 ns units the copy has run.
    static CopyProgress Of(int64_t copied, int64_t total, int64_t runningTime);
};

/// A name of 61 characters or more as its first 17, "..", and its last 43.
QString ShortenedName(const QString& name);

/// Runs the copy when shown; accepted once it has completed. A failure stays on the report line until Cancel.
class CSaveDlg final : public QDialog {
    Q_OBJECT

public:
    CSaveDlg(const QString& source, const QString& destination, QWidget* parent);
    ~CSaveDlg() override;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void StartCopy();
    void ShowProgress();
    void TakeEvents();

    const QString m_source;
    const QString m_destination;
    std::optional<SaveCopyGraph> m_copy;
    QWidget* m_animation;
    QLabel* m_names;
    QProgressBar* m_progress;
    QLabel* m_report;
    QTimer* m_timer;
    QElapsedTimer m_running; ///< Since the graph started: the time the copy has taken.
    bool m_started = false;
    LanguageTexts m_texts{*this};
};
