#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"
#include "settings/FilterOverride.h"

#include <list>

class CHexEdit;
class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// "External Filters": the user's outside filters, registered ones and those of plug-ins, each preferred, blocked or
/// given a merit, for the media types of its list, in the order of the rows. The page works on copies; Apply writes
/// the whole list back, and the next graph is built with it.
class CPPageExternalFilters : public CPPageBase {
    Q_OBJECT

public:
    CPPageExternalFilters();

    void OnInitDialog() override;
    bool OnApply() override;
    /// The page never marks itself modified, so that it alone does not enable Apply; OK still takes its edits.
    bool HasChanges() const override { return m_changed; }

    /// The row text of an entry: its current name, and what is wrong with it.
    static QString RowText(const FilterOverride& entry);

    QListWidget& List() const { return *m_list; }
    QTreeWidget& Types() const { return *m_types; }
    /// The copy of the selected row; null when none is selected.
    FilterOverride* CurrentEntry() const;
    /// Adds rows for the filters that the plug-in at `path` registers, as a drop does.
    void AddFilterFile(const QString& path);
    /// Takes the entries as new checked rows, the last one selected.
    void AddEntries(std::vector<FilterOverride> entries);

    /// The media-type edits, with the chosen type given; as their buttons do after the chooser's OK.
    void AddMediaType(const GUID& major);
    void AddSubType(QTreeWidgetItem& root, const GUID& sub);
    void DeleteType(QTreeWidgetItem& node);
    void ResetTypes();
    void MoveRow(int step);
    void RemoveRow();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// A button of the page, wide enough for its text in the interface's language.
    QPushButton* Button(const UiString& text);
    void ShowEntry();
    void RebuildTypes(const FilterOverride& entry);
    QTreeWidgetItem* AddTypeNode(const GUID& major, const GUID& sub, int pair);
    void OnLoadModeClicked(int mode);
    void OnMeritEdited();
    void OnTypeDoubleClicked(QTreeWidgetItem* node);
    void OpenPropertyPages(QListWidgetItem* item);
    void ChooseFilter();
    void ChooseMediaType();
    void ChooseSubType();
    void UpdateEnabled();
    bool AlreadyListed();

    std::list<FilterOverride> m_entries; ///< One for each row; a row's data points at its copy.
    FilterOverride* m_shown = nullptr;
    bool m_changed = false;
    QListWidget* m_list;
    QPushButton *m_add, *m_remove, *m_up, *m_down, *m_addType, *m_addSub, *m_delete, *m_reset;
    QButtonGroup* m_loadMode;
    CHexEdit* m_merit;
    QTreeWidget* m_types;
};
