#pragma once

#include "effects/ContentPackages.h"
#include "effects/EffectApplyQueue.h"

#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <map>

class AlphaButton;
class CListThumbnailRefresher;

/// What an effect list asks of the panel that holds it.
class IEffectListOwner {
public:
    virtual ~IEffectListOwner() = default;
    /// A row became selected; its effect path and the name shown for it.
    virtual void OnEffectSelected(const QString& path, const QString& displayName) = 0;
    /// The placement rows are editable while the selected row is applied.
    virtual void SetPlacementEditable(bool editable) = 0;
    /// A package download has moved on; `done` once it reached 100.
    virtual void ShowDownloadActivity(bool done) = 0;
    /// Opens the file in the main player.
    virtual void OpenInPlayer(const QString& path) = 0;
};

/// A list of effect files with thumbnails. The local list shows the files of the data folder's "mask" folder and those
/// the user adds; a catalogue list shows the packages of one list file of the content service, fetched when first
/// used. Activating a row lays its effect over the preview or takes it off again. Each row shows its number, its size
/// and its state above its file name, applied rows in the highlight colour; two buttons over the row under the mouse
/// open its file in the main player.
class mdrToolRightbarViewEffectLocalCtrl : public QListWidget, public IPackageDownloadReceiver {
    Q_OBJECT

public:
    /// The item roles: the effect path (the thumbnails read it), the applied flag, a catalogue row's record index.
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kAppliedRole = Qt::UserRole + 2;
    static constexpr int kRecordRole = Qt::UserRole + 3;
    static constexpr int kRowHeight = 64;
    /// The folder word of effect packages.
    static inline const QString kKind = QStringLiteral("mask");

    mdrToolRightbarViewEffectLocalCtrl(QWidget* parent, bool local, IEffectListOwner* owner);
    ~mdrToolRightbarViewEffectLocalCtrl() override;

    bool IsLocal() const { return m_local; }
    /// A catalogue list's records, each a row.
    void SetRecords(std::vector<PackageRecord> records);
    const std::vector<PackageRecord>& Records() const { return m_records; }

    /// Applies or removes the row's effect, or starts the download of a catalogue package.
    void ActivateItem(int row, const std::optional<EffectPlacement>& placement = {});
    /// Shows and activates the file: a file already shown is activated again, which takes an applied one off.
    void AddEffectFile(const QString& path);
    /// At start-up: the stored queue, then the mask folder.
    void LoadLocalList();
    void RestoreEffectApplyList();
    void ScanMaskFolder();
    /// Moves the selected file to the trash; in a catalogue list nothing.
    void DeleteSelectedFile();
    /// Clears every applied mark and frees the whole queue, which is then no longer stored.
    void CancelApplied();
    /// In the local list the first row of the path in any letter case; -1 in a catalogue list.
    int FindItemByPath(const QString& path) const;
    bool GetItemApplied(int row) const;
    void SetItemApplied(int row, bool applied);
    /// The local file, or a catalogue row's package path.
    QString EffectPath(int row) const;
    /// The number, size and state, a line break, then the file name; notes whether it is a download's under way.
    QString GetDisplayText(int row);
    /// The same text, saying in `busy` whether it is a download's under way.
    QString RowText(int row, bool& busy) const;
    /// Whether the text of the row drawn last is that of a download under way.
    bool IsBusyText() const { return m_busy; }
    void UpdatePlacementRows(int row);
    void PlaceRowButtons();
    int HotRow() const { return m_hotRow; }
    /// The rectangle of a row's icon box, where a click applies its effect.
    QRect IconBox(int row) const;
    /// Runs one of the buttons over the hot row (24027) or the selected row (24028).
    void OnRowButton(bool selected);

    void OnDownloadStarted(const std::shared_ptr<PackageDownload>& download) override;
    void OnDownloadProgress(const std::shared_ptr<PackageDownload>& download, uint8_t percent) override;
    void OnDownloadEnded(const std::shared_ptr<PackageDownload>& download, bool stored) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QListWidgetItem* AppendRow(const QString& path, int record = -1);
    void SetHotRow(int row);
    void OnCurrentRowChanged(int row);
    /// Starts the package download of a catalogue row in that mode.
    void StartDownload(int row, DownloadMode mode);
    /// The row whose record is the download's, or -1.
    int RowOf(const PackageDownload& download) const;
    void RefreshRow(int row);
    void StepStates();
    /// Starts the thumbnail downloads of the visible catalogue rows that have no picture yet.
    void FetchVisibleThumbnails();

    const bool m_local;
    IEffectListOwner* m_owner;
    std::vector<PackageRecord> m_records;
    int m_hotRow = -1;
    int m_appliedLimit = kAppliedEffectLimit;
    bool m_busy = false;
    /// A download's one request at a time: the rows whose package is on its way.
    std::vector<std::shared_ptr<PackageDownload>> m_downloads;
    /// The states that progress shown by steps is moving to, by record.
    std::map<int, uint8_t> m_stepTargets;
    QTimer m_stepTimer;
    AlphaButton* m_hotButton = nullptr;
    AlphaButton* m_selectedButton = nullptr;
    QRect m_hotButtonPos;
    std::unique_ptr<CListThumbnailRefresher> m_thumbnails;
};
