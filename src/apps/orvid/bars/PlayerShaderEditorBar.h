#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QDockWidget>

#include <functional>

class CShaderEditorDlg;

/// The docking bar that holds the shader editor. The editor is dear to make and the bar starts hidden, so it is made
/// as the bar first shows or when it is first asked for.
class CPlayerShaderEditorBar : public QDockWidget {
    Q_OBJECT

public:
    /// `setShader` is the editor's.
    CPlayerShaderEditorBar(std::function<void(const QString&)> setShader, QWidget* parent = nullptr);

    CShaderEditorDlg& Editor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(const QString&)> m_setShader;
    CShaderEditorDlg* m_editor = nullptr;
    LanguageTexts m_texts{*this};
};
