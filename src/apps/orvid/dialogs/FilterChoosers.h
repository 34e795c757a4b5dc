#pragma once

#include "platform/ui/LanguageTexts.h"

// The two choosers of the External Filters page: "Select Filter", a registered filter or the filters of a plug-in,
// and "Select Media Type", one type from a list or any typed in braces.

#include "platform/base/Guid.h"
#include "settings/FilterOverride.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;

/// The major types that "Add Media Type..." offers, GUID_NULL first.
std::vector<GUID> BuildMajorTypeList();
/// The subtypes that "Add Sub Type..." offers, GUID_NULL first.
std::vector<GUID> BuildSubTypeList();

class CRegFilterChooserDlg : public QDialog {
    Q_OBJECT

public:
    explicit CRegFilterChooserDlg(QWidget* parent = nullptr);

    /// After OK: the new entries, in order; the caller takes them.
    std::vector<FilterOverride> chosenEntries;

    QListWidget& List() const { return *m_list; }
    /// The entries of the registered filter chosen in the list; closes with OK.
    void accept() override;
    /// Takes what the plug-in at `path` registers, and closes with OK even when that is nothing.
    void TakeFile(const QString& path);

private:
    void Browse();

    QListWidget* m_list;
    QPushButton* m_ok;
    LanguageTexts m_texts{*this};
};

class CSelectMediaType : public QDialog {
    Q_OBJECT

public:
    /// `types` are offered by their readable names; the field starts with `preselected` in braces.
    CSelectMediaType(std::vector<GUID> types, const GUID& preselected, QWidget* parent = nullptr);

    /// After OK: the chosen type.
    GUID chosenType;

    QComboBox& Combo() const { return *m_combo; }
    QPushButton& OkButton() const { return *m_ok; }
    void accept() override;

private:
    void OnTextEdited(const QString& text);
    void UpdateOk();

    std::vector<GUID> m_types;
    QComboBox* m_combo;
    QPushButton* m_ok;
    LanguageTexts m_texts{*this};
};
