#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"
#include "settings/CommandTable.h"

#include <QTimer>

class AppCore;
class CPlayerListCtrl;
class CRemoteCtrlClient;
class QCheckBox;
class QLineEdit;
class QStandardItemModel;
struct ListEditResult;

/// The keys: every command's shortcut, mouse action, application key and remote button, and the remote controls.
/// Apply puts the new table in force at once.
class CPPageAccelTbl : public CPPageBase {
    Q_OBJECT

public:
    enum Column { kCommand, kModifier, kKey, kType, kId, kMouse, kAppCommand, kRemoteCmd, kRepCnt, kColumns };

    /// Without `core` the remote controls' states are not shown.
    explicit CPPageAccelTbl(AppCore* core = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;
    void OnSetActive() override;
    void OnKillActive() override;
    bool HasChanges() const override { return IsModified() || m_mouseChanged; }

    CPlayerListCtrl& List() const { return *m_list; }
    const CommandTable& Table() const { return m_table; }
    /// What an editor's result does to its row; public for the tests.
    void EndEdit(const ListEditResult& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupList();
    void NameColumns();
    void FillRow(int row);
    void DoEdit(int row, int column);
    void OnTick();
    void ShowState(QLineEdit& edit, const CRemoteCtrlClient* client, bool enabled);

    AppCore* m_core;
    CommandTable m_table;
    CPlayerListCtrl* m_list;
    QStandardItemModel* m_model;
    QCheckBox *m_winLirc, *m_uIce, *m_globalMedia;
    QLineEdit *m_winLircAddr, *m_uIceAddr;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_mouseChanged = false;
};
