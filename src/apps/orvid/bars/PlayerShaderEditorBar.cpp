#include "apps/orvid/bars/PlayerShaderEditorBar.h"

#include "apps/orvid/dialogs/ShaderEditorDlg.h"

namespace {

constexpr QSize kEditorSize{500, 220};

} // namespace

CPlayerShaderEditorBar::CPlayerShaderEditorBar(std::function<void(const QString&)> setShader, QWidget* parent)
    : QDockWidget(Tr(kShaderEditorTitleText), parent)
{
    // The stored state of the bar goes by this name, in every interface language.
    setObjectName(QStringLiteral("ShaderEditorBar"));
    m_editor = new CShaderEditorDlg(std::move(setShader), this);
    m_editor->resize(kEditorSize);
    setWidget(m_editor);
}
