/*
 * Declares the dialog and its texts; the list, the choices and the editing steps are public, so
 * they can be driven without clicking the buttons.
 */
#pragma once

#include "platform/ui/LanguageTexts.h"

// Orders the shaders that the picture runs through together.

#include "platform/ui/UiString.h"

#include <QDialog>

class QComboBox;
class QListWidget;

inline constexpr UiString kShaderCombinerTitleText{"Shader Combiner", "着色器组合", "著色器組合"};
inline constexpr UiString kShaderCombineOkText{"OK", "确定", "確定"};
inline constexpr UiString kShaderCombineCancelText{"Cancel", "取消", "取消"};
inline constexpr UiString kShaderMoveUpText{"Move &Up", "上移(&U)", "上移(&U)"};
inline constexpr UiString kShaderMoveDownText{"Move &Down", "下移(&D)", "下移(&D)"};
inline constexpr UiString kShaderRemoveText{"&Remove", "移除(&R)", "移除(&R)"};
inline constexpr UiString kShaderAddText{"&Add", "添加(&A)", "新增(&A)"};

class CShaderCombineDlg : public QDialog {
    Q_OBJECT

public:
    /// Works on `labels`, which OK replaces, and stores as the setting "Combine".
    CShaderCombineDlg(QStringList& labels, QWidget* parent = nullptr);

    QListWidget& List() { return *m_list; }
    QComboBox& Choices() { return *m_choices; }
    void OnAdd();
    void OnRemove();
    // A `step` of -1 moves the selected label up and 1 moves it down; nothing happens without a
    // selection or past either end.
    void OnMove(int step);
    void accept() override;

private:
    // The caller's own list, which must outlive the dialog; it is written only in accept().
    QStringList& m_labels;
    QListWidget* m_list = nullptr;
    QComboBox* m_choices = nullptr;
    LanguageTexts m_texts{*this};
};
