/*
 * Makes the shader editor once, at the first Editor() call or the first show, whichever comes
 * first, and returns that same editor from then on.
 */
#include "apps/orvid/bars/PlayerShaderEditorBar.h"

#include "apps/orvid/dialogs/ShaderEditorDlg.h"

namespace {

constexpr QSize kEditorSize{500, 220};

} // namespace

CPlayerShaderEditorBar::CPlayerShaderEditorBar(std::function<void(const QString&)> setShader, QWidget* parent)
    : QDockWidget(parent), m_setShader(std::move(setShader))
{
    // The stored state of the bar goes by this name, in every interface language.
    setObjectName(QStringLiteral("ShaderEditorBar"));
    m_texts.Set(*this, &QDockWidget::setWindowTitle, kShaderEditorTitleText);
}

CShaderEditorDlg& CPlayerShaderEditorBar::Editor()
{
    if (!m_editor) {
        m_editor = new CShaderEditorDlg(m_setShader, this);
        m_editor->resize(kEditorSize);
        setWidget(m_editor);
        m_editor->show();
    }
    return *m_editor;
}

void CPlayerShaderEditorBar::showEvent(QShowEvent* event)
{
    // Comes before the base class's handling, so the dock already holds its widget when that runs.
    Editor();
    QDockWidget::showEvent(event);
}
