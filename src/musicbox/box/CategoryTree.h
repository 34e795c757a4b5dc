#pragma once

// The left pane of the music box: a task panel whose groups are the favourite lists, the music categories of the
// catalogue, the artist letters, the search results and the mini player. Each entry stands for one song list, which
// choosing the entry shows in the centre view.

#include "musicbox/box/SongList.h"
#include "platform/ui/LanguageTexts.h"

#include <QWidget>

#include <memory>

class CBtService;
class CChildViewMusicBoxViewCenter;
class CChildViewMusicBoxViewRight;
class CTaskPanel;
class CTaskPanelItem;
class QTabBar;
class CommandFlowBar;

/// Where the favourite lists are kept: one key for each list, below the program's key.
inline const QString kFavouritesKey = QStringLiteral("Software\\Quelvo System,Ltd.\\Melodra\\Recent Music List");

class CChildViewMusicBoxViewLeft : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 138;
    static constexpr int kFirstArtistCommand = 24499;
    static constexpr int kArtistCount = 27;
    /// Entry images of the strip: 0-26 the artist letters, then these.
    enum EntryImage { kFavouriteImage = 27, kCategoryImage = 28, kNewListImage = 30, kTorrentCategoryImage = 31 };

    CChildViewMusicBoxViewLeft(QWidget* parent, CChildViewMusicBoxViewCenter& centre);
    ~CChildViewMusicBoxViewLeft() override;

    /// Builds the favourite lists and the categories, the first time only.
    bool OnRefreshCategories();
    /// Shows the search list of the text, made and filled the first time.
    void OpenCategoryTab(const QString& text);
    void ShowSongList(CTaskPanelItem& item);
    void UpdateMusicBoxTabCaption(const QString& name, int count);

    void OnItemClick(CTaskPanelItem& item);
    void OnItemRightClick(CTaskPanelItem& item, QPoint globalPosition);
    void OnItemRenamed(CTaskPanelItem& item, const QString& text);
    void OnGroupExpanded(CTaskPanelGroup& group);
    void CloseFavouriteList(CTaskPanelItem& item, bool ask = true);
    void OpenArtistCategory(CTaskPanelItem& item);

    /// The tab strip whose second tab shows the caption of the list shown; none keeps the caption to itself.
    void SetCaptionTabs(QTabBar* tabs) { m_captionTabs = tabs; }
    /// The main window's closing flag, which the content service watches.
    void SetClosePending(const std::atomic<bool>* closePending) { m_closePending = closePending; }

    CTaskPanel& TaskPanel() { return *m_panel; }
    const MusicBoxGroups& Groups() const { return m_groups; }
    CChildViewMusicBoxViewCenterReportCtrl* CurrentList() const { return m_currentList; }
    static CChildViewMusicBoxViewCenterReportCtrl* ListOf(const CTaskPanelItem& item);
    CTaskPanelItem* FindEntry(const CTaskPanelGroup& group, const QString& caption) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// "New Item" follows a change of the interface language: it is known by its caption.
    void changeEvent(QEvent* event) override;

private:
    void LoadFavouriteLists();
    void LoadCatalogue();
    void AddFavouriteList(const QString& name);
    void AddCatalogueCategory(const std::string& name, const std::string& list);
    CChildViewMusicBoxViewCenterReportCtrl* MakeList(SongListKind kind, const QString& name, CTaskPanelGroup& own);
    void CreateSongListWindow(CChildViewMusicBoxViewCenterReportCtrl& list);
    void ShowFirstList(CTaskPanelItem& item, CTaskPanelGroup& group, CChildViewMusicBoxViewCenterReportCtrl& list);
    void MakeCurrent(CChildViewMusicBoxViewCenterReportCtrl& list);
    void RenameFavouriteList(CTaskPanelItem& item, const QString& text);
    void RegisterImages();
    void DoLayout();
    void RetitleNewList();

    CChildViewMusicBoxViewCenter& m_centre;
    CommandFlowBar* m_toolBar;
    LanguageTexts m_texts{*this};
    CTaskPanel* m_panel;
    CChildViewMusicBoxViewRight* m_player = nullptr;
    MusicBoxGroups m_groups;
    CTaskPanelGroup* m_playerGroup = nullptr;
    CChildViewMusicBoxViewCenterReportCtrl* m_currentList = nullptr;
    QPointer<QTabBar> m_captionTabs;
    const std::atomic<bool>* m_closePending = nullptr;
    std::unique_ptr<CBtService> m_service;
    std::vector<std::jthread> m_loaders;
    bool m_categoriesLoaded = false;
};
