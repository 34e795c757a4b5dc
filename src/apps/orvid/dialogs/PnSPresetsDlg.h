#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

/// Edits the pan-and-scan presets, each "label,x,y,zoom x,zoom y". The caller fills `m_presets` and reads it back
/// after OK ("&Save").
class CPnSPresetsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CPnSPresetsDlg(QWidget* parent = nullptr);

    /// Shows the presets and selects the first; call before showing the dialog.
    void SetPresets(const QStringList& presets);
    const QStringList& Presets() const { return m_presets; }

    struct Preset {
        QString label;
        double x = 0, y = 0, zoomX = 0, zoomY = 0;
    };
    static Preset ReadPreset(const QString& text);
    static QString WritePreset(const Preset& preset);
    /// What "&Set" and "&Save" may store: a label without ',', positions in [0, 1], zooms in [0.2, 3].
    static bool IsStorable(const Preset& preset);

    QListWidget& List() const { return *m_list; }
    QLineEdit& Field(int index) const { return *m_fields[index]; } ///< Label, x, y, zoom x, zoom y.
    QPushButton& NewButton() const { return *m_new; }
    QPushButton& DeleteButton() const { return *m_delete; }
    QPushButton& UpButton() const { return *m_up; }
    QPushButton& DownButton() const { return *m_down; }
    QPushButton& SetButton() const { return *m_set; }

    void OnNew();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnSet();
    void OnSave();

private:
    Preset FieldsPreset() const;
    void ShowSelection();
    void Select(int row);
    void Move(int by);
    void UpdateButtons();

    QStringList m_presets;
    QListWidget* m_list;
    QLineEdit* m_fields[5];
    QPushButton* m_new;
    QPushButton* m_delete;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_set;
    QPushButton* m_save;
    LanguageTexts m_texts{*this};
};
