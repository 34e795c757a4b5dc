#pragma once

#include <QDockWidget>

#include <functional>

class CShaderEditorDlg;

/// The docking bar that holds the shader editor.
class CPlayerShaderEditorBar : public QDockWidget {
    Q_OBJECT

public:
    /// `setShader` is the editor's.
    CPlayerShaderEditorBar(std::function<void(const QString&)> setShader, QWidget* parent = nullptr);

    CShaderEditorDlg& Editor() { return *m_editor; }

private:
    CShaderEditorDlg* m_editor = nullptr;
};
