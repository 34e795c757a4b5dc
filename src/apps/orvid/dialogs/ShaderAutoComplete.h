#pragma once

// The pop-up that offers the HLSL intrinsic functions whose names begin with the word being typed.

#include <QWidget>

#include <map>

class QListWidget;
class QListWidgetItem;

/// Each name in lower case, to its signature and one sentence about it, split by "|".
const std::map<QString, QString>& HlslIntrinsics();

class CShaderAutoCompleteDlg : public QWidget {
    Q_OBJECT

public:
    /// Hidden at first; it never takes the focus from `edit`.
    explicit CShaderAutoCompleteDlg(QWidget& edit);

    QListWidget& List() { return *m_list; }
    /// Fills the list with the signatures of the entries whose names begin with `word`. False when there are none.
    bool Offer(const QString& word);
    /// The selected function's name; empty when nothing is selected.
    QString SelectedName() const;
    /// The description that the tool tip shows for the selection.
    const QString& Tip() const { return m_tip; }

protected:
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnSelectionChanged();

    QWidget& m_edit;
    QListWidget* m_list = nullptr;
    QString m_tip;
};
