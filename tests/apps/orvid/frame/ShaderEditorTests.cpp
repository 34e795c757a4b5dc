/*
 * Drives the shader editor, its completion list, the combiner dialog and the line number margin
 * through real key events and direct calls, on an offscreen application. Typing a label selects or
 * creates a shader in the shared settings, and editing followed by CompileIfChanged stores the
 * text and, if it compiles, reports the label to the callback. The fixture records those labels in
 * a list, so the tests can tell an applied shader from one that was merely stored. The settings
 * outlive each test, so the fixture fills the shader list afresh before it builds the editor.
 */
#include "apps/orvid/dialogs/LineNumberEdit.h"
#include "apps/orvid/dialogs/ShaderAutoComplete.h"
#include "apps/orvid/dialogs/ShaderCombineDlg.h"
#include "apps/orvid/dialogs/ShaderEditorDlg.h"
#include "settings/Settings.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr char kNegative[] = "sampler s0 : register(s0);\n"
                             "float4 main(float2 tex : TEXCOORD0) : COLOR\n"
                             "{\n"
                             "    return 1 - tex2D(s0, tex);\n"
                             "}";

class ShaderEditorTest : public testing::Test {
protected:
    ShaderEditorTest()
    {
        editor.resize(600, 300);
        editor.show();
    }

    void TypeLabel(const QString& label)
    {
        // The box has the focus and passes the keys to its edit.
        editor.LabelBox().setFocus();
        editor.LabelBox().lineEdit()->setText(label);
        QTest::keyClick(&editor.LabelBox(), Qt::Key_Return);
    }

    // Members are built in the order they are declared, and this order matters: the application
    // must exist before a widget does, the settings must hold Sepia before the editor is built,
    // and the list must exist before the callback can append to it.
    OwnOffscreenApplication<QApplication> application;
    const bool stored = [] {
        CurrentSettings().Shaders = {{"Sepia", "ps_2_0", "float4 main() : COLOR { return 0.5; }"}};
        return true;
    }();
    QStringList applied;
    CShaderEditorDlg editor{[this](const QString& label) { applied.append(label); }};
};

TEST_F(ShaderEditorTest, ATypedLabelMakesANewShaderFromTheTemplateOrChoosesTheOneOfThatName)
{
    // The outer blanks are trimmed before the lookup, so the stored label is "Negative". A label
    // of blanks alone, tried at the end, creates nothing.
    TypeLabel("  Negative ");
    auto& shaders = CurrentSettings().Shaders;
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_EQ(shaders[1].label, "Negative");
    EXPECT_EQ(shaders[1].target, "ps_2_0");
    EXPECT_EQ(shaders[1].source, kShaderTemplate);
    EXPECT_EQ(editor.ProfileBox().currentText(), "ps_2_0");
    EXPECT_EQ(editor.SourceEdit().toPlainText(), kShaderTemplate);
    EXPECT_EQ(applied, QStringList{"Negative"});
    EXPECT_EQ(editor.LabelBox().itemText(0), "Negative") << "the box is sorted";

    TypeLabel("Sepia");
    EXPECT_EQ(shaders.size(), 2u) << "no second shader of the same name";
    EXPECT_EQ(applied.back(), "Sepia");
    EXPECT_EQ(editor.SourceEdit().toPlainText(), shaders[0].source);
    TypeLabel("   ");
    EXPECT_EQ(shaders.size(), 2u);
}

TEST_F(ShaderEditorTest, CompilesOnlyAChangeAndAppliesOnlyWhatCompiles)
{
    TypeLabel("Negative");
    // Typing the label has already applied the new shader, so the list is emptied to count just
    // what compiling adds.
    applied.clear();
    editor.CompileIfChanged();
    EXPECT_TRUE(applied.isEmpty()) << "unchanged text is not compiled";

    editor.SourceEdit().setPlainText(kNegative);
    editor.CompileIfChanged();
    EXPECT_EQ(applied, QStringList{"Negative"});
    const QString output = editor.OutputEdit().toPlainText();
    EXPECT_TRUE(output.startsWith("D3DXCompileShader succeeded\n\n#version 330")) << output.toStdString();

    // The name gain is declared nowhere, so compilation fails on the fourth line of the source,
    // which the "(4," in the output points to.
    editor.SourceEdit().setPlainText(QString(kNegative).replace("tex2D(s0, tex)", "tex2D(s0, tex) * gain"));
    editor.CompileIfChanged();
    EXPECT_EQ(applied.size(), 1) << "a shader that does not compile is not applied";
    EXPECT_TRUE(editor.OutputEdit().toPlainText().contains("(4,")) << editor.OutputEdit().toPlainText().toStdString();
    EXPECT_TRUE(CurrentSettings().Shaders[1].source.contains("gain")) << "the text is kept all the same";

    editor.ProfileBox().setEditText("ps_3_0");
    editor.SourceEdit().setPlainText(kNegative);
    editor.CompileIfChanged();
    EXPECT_EQ(applied.size(), 2);
    EXPECT_EQ(CurrentSettings().Shaders[1].target, "ps_3_0");
}

TEST_F(ShaderEditorTest, TypingOffersTheIntrinsicsAndEnterPutsInTheName)
{
    EXPECT_EQ(HlslIntrinsics().size(), 79u);
    TypeLabel("Negative");
    CShaderEdit& source = editor.SourceEdit();
    source.setFocus();
    source.clear();
    QTest::keyClicks(&source, "return tex2");
    CShaderAutoCompleteDlg& completion = source.Completion();
    ASSERT_TRUE(completion.isVisible());
    QStringList offered;
    for (int row = 0; row < completion.List().count(); ++row)
        offered.append(completion.List().item(row)->text());
    EXPECT_EQ(offered.size(), 4) << offered.join(", ").toStdString();
    // The first Down lands on the first offer, whose tip then shows. Return replaces the typed
    // "tex2" with the part of the offer before its bracket, leaving "return " untouched.
    QTest::keyClick(&source, Qt::Key_Down);
    EXPECT_FALSE(completion.Tip().isEmpty());
    QTest::keyClick(&source, Qt::Key_Return);
    EXPECT_FALSE(completion.isVisible());
    EXPECT_EQ(source.toPlainText(), "return " + offered[0].section('(', 0, 0));

    QTest::keyClicks(&source, " lerp");
    ASSERT_TRUE(completion.isVisible());
    QTest::keyClick(&source, Qt::Key_Escape);
    EXPECT_FALSE(completion.isVisible());
}

TEST_F(ShaderEditorTest, DeleteEmptiesTheEditorAndClearsTheShader)
{
    TypeLabel("Negative");
    // OnDelete asks in a modal box and does not return until it is answered. The timer is
    // therefore queued first: it fires inside the box's own event loop and clicks Yes, and without
    // it the test would hang.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window))
                box->button(QMessageBox::Yes)->click();
    });
    editor.OnDelete();
    EXPECT_EQ(CurrentSettings().Shaders.size(), 1u);
    // An empty label tells the callback that no shader is to be active.
    EXPECT_EQ(applied.back(), "");
    EXPECT_TRUE(editor.SourceEdit().toPlainText().isEmpty());
    EXPECT_EQ(editor.LabelBox().findText("Negative"), -1);
}

TEST_F(ShaderEditorTest, TheCombinerOrdersTheLabelsAndStoresThem)
{
    CurrentSettings().Shaders.push_back({"Negative", "ps_2_0", kNegative});
    CurrentSettings().ShadersCombine.clear();
    QStringList labels{"stale"};
    CShaderCombineDlg dialog(labels);
    EXPECT_EQ(dialog.List().count(), 0);
    dialog.Choices().setCurrentIndex(1);
    dialog.OnAdd();
    dialog.Choices().setCurrentIndex(0);
    dialog.OnAdd();
    // Sepia is added twice to show that duplicates are allowed. The list goes from Negative,
    // Sepia, Sepia to Negative, Sepia after the removal. The first move puts Sepia on top, and the
    // second has no further to go.
    dialog.OnAdd();
    dialog.OnRemove();
    dialog.OnMove(-1);
    dialog.OnMove(-1);
    dialog.accept();
    // Accepting replaces the caller's list, "stale" included, and stores the same labels joined by
    // a bar.
    EXPECT_EQ(labels, (QStringList{"Sepia", "Negative"}));
    EXPECT_EQ(CurrentSettings().ShadersCombine, "Sepia|Negative");
}

TEST(LineNumberEdit, NumbersTheVisibleLinesUpToTheMaximum)
{
    const OwnOffscreenApplication<QApplication> application;
    CLineNumberEdit edit;
    edit.resize(300, 200);
    edit.show();
    QApplication::processEvents();
    EXPECT_EQ(edit.Margin().First(), 1);
    // Last is one past the final number, so 1 and 2 stand for a single line.
    EXPECT_EQ(edit.Margin().Last(), 2) << "an empty edit shows 001 only";
    // The width is always that of three digits plus 5 pixels, so the text does not shift as the
    // numbers grow.
    EXPECT_EQ(edit.MarginWidth(), QFontMetrics(edit.font()).horizontalAdvance("999") + 5);

    QStringList lines;
    for (int i = 1; i <= 2000; ++i)
        lines.append(QString("line %1").arg(i));
    edit.setPlainText(lines.join('\n'));
    edit.verticalScrollBar()->setValue(1990);
    QApplication::processEvents();
    EXPECT_LE(edit.Margin().Last(), 999);

    edit.verticalScrollBar()->setValue(10);
    QApplication::processEvents();
    edit.SelectRow(2);
    EXPECT_EQ(edit.textCursor().selectedText(), "line 13");
}

} // namespace
