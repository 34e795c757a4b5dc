#pragma once

#include "effects/EffectLocalList.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/PropertyGrid.h"

#include <QPointer>
#include <QWidget>

#include <array>

class CTaskPanelGroup;
class IRightbarHost;
class QToolBar;

/// The lists of the local effects panel, one shown at a time: the local list first, then one for each entry of the
/// mask catalogue.
class mdrToolRightbarViewEffectLocalCat : public QWidget {
    Q_OBJECT

public:
    mdrToolRightbarViewEffectLocalCat(QWidget* parent, IEffectListOwner* owner);

    /// A new catalogue list, hidden until its task entry shows it.
    mdrToolRightbarViewEffectLocalCtrl* AddList();
    /// Every list takes the whole area.
    void LayoutLists();
    /// Takes every effect off the preview.
    void CancelAll();
    /// Marks the first row of each list whose effect path is this one in any letter case.
    void SetAppliedState(const QString& path, bool applied);

    mdrToolRightbarViewEffectLocalCtrl* LocalList() const { return m_local; }
    const std::vector<mdrToolRightbarViewEffectLocalCtrl*>& Lists() const { return m_lists; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IEffectListOwner* m_owner;
    /// In creation order, the local list first.
    std::vector<mdrToolRightbarViewEffectLocalCtrl*> m_lists;
    mdrToolRightbarViewEffectLocalCtrl* m_local = nullptr;
};

/// A number row of the placement, with a button that puts all four placement rows back to their defaults.
class CPlacementNumberItem : public CPropertyGridItemNumber {
    Q_OBJECT

public:
    using CPropertyGridItemNumber::CPropertyGridItemNumber;

    /// The narrow panel gives the slider the row's whole width.
    bool HasCaptionAbove() const override { return true; }

Q_SIGNALS:
    void ResetPressed();

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;
};

/// The local effects panel: the settings of the selected effect (its file and its placement) over the list of effects,
/// and a tool bar. Up to four effects lie over the preview at once; the panel edits the placement of the selected one.
class mdrToolRightbarViewEffectLocal : public QWidget, public IEffectListOwner {
    Q_OBJECT

public:
    /// The ids of the grid's rows.
    enum ItemId {
        kEffectFileItem = 24035,
        kOffsetXItem = 24036,
        kOffsetYItem = 24037,
        kScaleItem = 24736,
        kOpacityItem = 24038,
    };
    static constexpr int kEffectListIcon = 24748;

    mdrToolRightbarViewEffectLocal(QWidget* parent, IRightbarHost* host);
    ~mdrToolRightbarViewEffectLocal() override;

    /// At start-up, once: restores the applied effects into the local list, scans the mask folder and posts the local
    /// list's entry to `taskView` in `group`.
    void PostTaskEntry(CTaskPanelGroup* group, QObject& taskView);
    /// Once, when the panel first shows: a list for each entry of the mask catalogue, with its entry.
    void LoadCatalogue(CTaskPanelGroup* group, QObject& taskView);
    void LoadMaskListFile(mdrToolRightbarViewEffectLocalCtrl& list, const QString& listName);

    void ResetPlacement();
    void SavePlacement(const QString& path);
    /// The Add Effect command's work for the chosen files.
    void AddEffectFiles(const QStringList& paths);

    mdrToolRightbarViewEffectLocalCat& Lists() const { return *m_container; }
    CommandRouter& Commands() { return m_commands; }
    CPropertyGrid& Grid() const { return *m_grid; }
    CPlacementNumberItem& PlacementRow(int index) const { return *m_placement[size_t(index)]; }

    void OnEffectSelected(const QString& path, const QString& displayName) override;
    void SetPlacementEditable(bool editable) override;
    void ShowDownloadActivity(bool done) override;
    void OpenInPlayer(const QString& path) override;

private:
    void BuildGrid();
    void BuildToolBar();
    void OnValueChanged(CPropertyGridItem& item);
    void ShowPlacement(const EffectPlacement& placement);
    void AddCatalogueList(const struct CatalogueItem& item, CTaskPanelGroup* group, QObject& taskView);

    IRightbarHost* m_host;
    CommandRouter m_commands;
    CPropertyGrid* m_grid;
    QToolBar* m_toolBar;
    CPropertyGridCategory* m_settings = nullptr;
    CCustomItemFileBox* m_fileItem = nullptr;
    std::array<CPlacementNumberItem*, 4> m_placement{};
    CPropertyGridCategory* m_listCategory = nullptr;
    bool m_activityDone = true;
    LanguageTexts m_texts{*this};
    QPointer<mdrToolRightbarViewEffectLocalCat> m_container;
    QString m_currentPath;
    bool m_entryPosted = false;
    bool m_catalogueLoaded = false;
    /// Counts the steps of download activity, which the list category's caption shows as dots.
    int m_activity = 0;
};
