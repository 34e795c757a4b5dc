#pragma once

// The editor of the users' pixel shaders, which lives in its docking bar: a label box that chooses or creates a
// shader, its profile, the source with line numbers and completion, and the compiler's output.

#include "apps/orvid/dialogs/LineNumberEdit.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CPixelShaderCompiler;
class CShaderAutoCompleteDlg;
class QComboBox;
class QPushButton;
struct PixelShaderSource;

inline constexpr UiString kShaderEditorTitleText{"Shader Editor", "着色器编辑器", "著色器編輯器"};
inline constexpr UiString kShaderDeleteText{"Delete", "删除", "刪除"};
inline constexpr UiString kShaderDeleteQuestionText{"Are you sure you want to delete this shader?",
                                                    "确定要删除这个着色器吗？", "確定要刪除這個著色器嗎？"};
inline constexpr char kShaderCompiledText[] = "D3DXCompileShader succeeded\n";
inline constexpr char kNewShaderProfile[] = "ps_2_0";
/// What a new shader starts with.
extern const char* const kShaderTemplate;

/// The source edit: after each change, a pop-up offers the intrinsic functions that begin with the word before the
/// caret; Enter puts the chosen name in its place.
class CShaderEdit : public CLineNumberEdit {
public:
    explicit CShaderEdit(QWidget* parent = nullptr);
    ~CShaderEdit() override;

    CShaderAutoCompleteDlg& Completion() { return *m_completion; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnTextChanged();
    /// The run of letters and digits that ends at the caret.
    QTextCursor WordBeforeCaret() const;

    CShaderAutoCompleteDlg* m_completion = nullptr;
    int m_shownAt = -1; ///< The caret's position when the pop-up was last shown.
    QTimer m_watch;     ///< Hides the pop-up once the caret moves away.
};

class CShaderEditorDlg : public QWidget {
    Q_OBJECT

public:
    /// `setShader` makes the main window apply the shader of that label; an empty label clears it.
    explicit CShaderEditorDlg(std::function<void(const QString&)> setShader, QWidget* parent = nullptr);
    ~CShaderEditorDlg() override;

    QComboBox& LabelBox() { return *m_labels; }
    QComboBox& ProfileBox() { return *m_profiles; }
    CShaderEdit& SourceEdit() { return *m_source; }
    QPlainTextEdit& OutputEdit() { return *m_output; }
    /// Makes the shader of the label box's text the current one, creating it when no shader has that label.
    void ChooseTyped();
    /// What the 1-second timer does: compiles the source when it or the profile changed.
    void CompileIfChanged();
    void OnDelete();
    /// The labels of the stored shaders, again, after someone else changed them.
    void Reload();
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Select(int item);
    PixelShaderSource* Current();
    void ShowOutput(QString text);

    std::function<void(const QString&)> m_setShader;
    QComboBox* m_labels = nullptr;
    QComboBox* m_profiles = nullptr;
    QPushButton* m_delete = nullptr;
    CShaderEdit* m_source = nullptr;
    QPlainTextEdit* m_output = nullptr;
    /// The current shader, by its label, which no other shader has.
    std::optional<QString> m_current;
    std::unique_ptr<CPixelShaderCompiler> m_compiler;
    QTimer m_compileTimer;
    LanguageTexts m_texts{*this};
};
