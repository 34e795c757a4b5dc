#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// Which file types, folders and discs the desktop opens with the player, and the extensions of each format.
class CPPageFormats : public CPPageBase {
    Q_OBJECT

public:
    CPPageFormats();
    void OnInitDialog() override;
    bool OnApply() override;

    QTreeWidget& List() const { return *m_list; }
    enum class Selection { Video, Audio, All };
    /// What the "&Video", "A&udio" and "A&ll" buttons check.
    void Select(Selection which);

private:
    void RefreshRowState(QTreeWidgetItem* row);
    void LoadSelected();
    void UpdateButtons();
    int SelectedCategory() const;

    QTreeWidget* m_list;
    QLineEdit* m_exts;
    QComboBox* m_engine;
    QPushButton *m_default, *m_set;
    QCheckBox *m_directory, *m_icons, *m_dvd, *m_audioCd;
    bool m_filling = false;
};
