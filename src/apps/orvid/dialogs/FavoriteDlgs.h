#pragma once

#include "platform/ui/LanguageTexts.h"

// The favourites' dialogs: naming the current media as a favourite, and renaming, reordering and deleting the
// stored ones. An entry is its name, then ";" and the fields of its kind, which these dialogs carry unchanged.

#include "platform/ui/CmdUIDialog.h"

#include <QStringList>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QTabBar;

/// The rows of one favourite list as the organiser edits them: each row's text and the rest of its entry.
class FavoriteRows {
public:
    void Fill(const QStringList& entries);
    /// The entries in the rows' order: each row's text without ";", then the rest of its entry.
    QStringList Store() const;

    int Count() const { return int(m_rows.size()); }
    QString Text(int row) const { return m_rows[size_t(row)].text; }
    void Rename(int row, const QString& text);
    /// The row selected after it: the one at the same place, or the last.
    int Delete(int row);
    /// The row's new place; unchanged for the first row up or the last down.
    int Move(int row, int by);

private:
    struct Row {
        QString text;
        QString rest; ///< From the entry's first ";" on; empty for an entry without one.
    };
    std::vector<Row> m_rows;
};

class CFavoriteAddDlg : public CCmdUIDialog {
    Q_OBJECT

public:
    CFavoriteAddDlg(const QString& shortName, const QString& fullName, QWidget* parent = nullptr);

    /// After OK: the name as typed, and whether the position is to be remembered.
    QString Name() const { return m_name; }
    bool RememberPosition() const { return m_rememberPosition; }

private:
    void accept() override;

    QComboBox* m_names;
    QCheckBox* m_remember;
    QString m_name;
    bool m_rememberPosition = true;
    LanguageTexts m_texts{*this};
};

class CFavoriteOrganizeDlg : public QDialog {
    Q_OBJECT

public:
    explicit CFavoriteOrganizeDlg(QWidget* parent = nullptr);

private:
    void accept() override;
    void ShowTab(int tab);
    void FillList(int select = -1);
    int SelectedRow() const;
    void OnRename();
    void OnDelete();
    void OnMove(int by);

    // Files and DVDs have a tab; the devices are read and written back unchanged.
    std::array<FavoriteRows, 2> m_tabs;
    QStringList m_devices;
    int m_tab = 0;
    QTabBar* m_tabBar;
    QListWidget* m_list;
    LanguageTexts m_texts{*this};
};
