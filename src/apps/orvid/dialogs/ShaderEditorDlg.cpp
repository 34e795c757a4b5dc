/*
 * The shader list in the settings is the only store of shaders: the editor keeps just the label of
 * the current one and looks the shader up again when it needs it. Choosing or typing a label ends
 * in Select, which fills the profile and source boxes and has the shader applied. From then on a
 * repeating timer compares the boxes with the stored shader, writes a change back, compiles it and
 * applies it only when that succeeds. The source edit works on its own beside this: each text
 * change may show the completion pop-up, and while that is visible the edit handles the keys that
 * move, accept or close it.
 */
#include "apps/orvid/dialogs/ShaderEditorDlg.h"

#include "apps/orvid/dialogs/ShaderAutoComplete.h"
#include "platform/shaders/PixelShaderCompiler.h"
#include "platform/ui/MessageBoxes.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>

// ChooseTyped stores this as the source of a new shader. The function has to be called main,
// because CompileIfChanged names that entry point to the compiler.
const char* const kShaderTemplate = "// The picture is s0; tex is the place in it, from 0 to 1 across and down.\n"
                                    "sampler s0 : register(s0);\n"
                                    "\n"
                                    "float4 main(float2 tex : TEXCOORD0) : COLOR\n"
                                    "{\n"
                                    "    float4 c0 = tex2D(s0, tex);\n"
                                    "\n"
                                    "    return c0;\n"
                                    "}\n";

namespace {

// A change is picked up at the next tick, so it waits about a second at most before it is
// compiled.
constexpr int kCompileMs = 1000;
constexpr int kCompletionWatchMs = 100;
// The width is a minimum, which OnTextChanged raises to fit the longest name; the height is used
// as it is.
constexpr QSize kCompletionSize{100, 100};
/// Of the source edit's tab stop: 16 dialog units, 4 characters.
constexpr int kTabCharacters = 4;
constexpr int kLeastPaneHeight = 40;
constexpr QSize kLeastSize{250, 40};
/// What the bar opens with, so that the picture keeps most of the window.
constexpr QSize kPreferredSize{500, 200};
// These are only suggestions: the profile box is editable, and whatever text it holds goes to the
// compiler.
constexpr const char* kProfiles[] = {"ps_1_1", "ps_1_2",  "ps_1_3", "ps_1_4", "ps_2_0",
                                     "ps_2_a", "ps_2_sw", "ps_3_0", "ps_3_sw"};

// This is the settings' own vector, not a copy, so adding, erasing or editing an element changes
// the settings at once.
std::vector<PixelShaderSource>& Shaders()
{
    return CurrentSettings().Shaders;
}

// The match is exact, with case, and gives null when no shader has the label. The pointer goes
// into the vector, so it must not be kept across an insertion or removal there.
PixelShaderSource* FindShader(const QString& label)
{
    const auto found = std::ranges::find(Shaders(), label, &PixelShaderSource::label);
    return found == Shaders().end() ? nullptr : &*found;
}

/// Where `label` goes in a box sorted as text.
int SortedPlace(const QComboBox& box, const QString& label)
{
    // Case is ignored here: with "Blur" and "Sharpen" in the box, "emboss" passes "Blur", stops at
    // "Sharpen" and gets place 1. An empty box gives 0, and a label after all the others gives the
    // count, which appends it.
    int place = 0;
    while (place < box.count() && box.itemText(place).compare(label, Qt::CaseInsensitive) < 0)
        ++place;
    return place;
}

} // namespace

// The source edit.

CShaderEdit::CShaderEdit(QWidget* parent) : CLineNumberEdit(parent)
{
    m_completion = new CShaderAutoCompleteDlg(*this);
    m_watch.setInterval(kCompletionWatchMs);
    // Moving the caret does not change the text, so OnTextChanged does not hear of it; this poll
    // notices it instead. It also ends itself, since a caret that is not at m_shownAt stops the
    // timer until the next edit.
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (textCursor().hasSelection() || textCursor().position() != m_shownAt) {
            m_completion->hide();
            m_watch.stop();
        }
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
    setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * kTabCharacters);
}

CShaderEdit::~CShaderEdit() = default;

QTextCursor CShaderEdit::WordBeforeCaret() const
{
    // The caret stays the anchor and the position moves back to the word's start, so the selection
    // runs backwards. In "c0 = te" with the caret at the end, start goes from 7 to 5 and "te" is
    // selected. With no letter or digit before the caret the selection is empty.
    QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    int start = cursor.positionInBlock();
    while (start > 0 && line[start - 1].isLetterOrNumber())
        --start;
    cursor.setPosition(cursor.block().position() + start, QTextCursor::KeepAnchor);
    return cursor;
}

void CShaderEdit::OnTextChanged()
{
    if (!m_watch.isActive())
        m_watch.start();
    // Text set while the editor is hidden, or a change that leaves a selection, must not bring up
    // a pop-up.
    if (!isVisible() || textCursor().hasSelection()) {
        m_completion->hide();
        return;
    }
    const QTextCursor word = WordBeforeCaret();
    // The word is put in lower case before it is offered, so typing "TEX" asks for the same names
    // as "tex".
    const QString text = word.selectedText().section('(', 0, 0).toLower();
    if (text.isEmpty() || !m_completion->Offer(text)) {
        m_completion->hide();
        return;
    }
    QTextCursor start = word;
    // The word's cursor has its position at the start and its anchor at the caret; the smaller of
    // the two is the start whichever way the selection runs. The pop-up is aligned there, so it
    // does not shift as the word grows.
    start.setPosition(std::min(word.anchor(), word.position()));
    const QRect at = cursorRect(start);
    QListWidget& list = m_completion->List();
    // The room for the longest name includes the frame on both sides and the vertical scroll bar,
    // which would otherwise cover the end of the name.
    const int widest = list.sizeHintForColumn(0) + 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width();
    m_completion->resize(std::max(kCompletionSize.width(), widest), kCompletionSize.height());
    m_completion->move(viewport()->mapToGlobal(at.bottomLeft() + QPoint(0, 1)));
    m_completion->show();
    m_completion->raise();
    // The watch timer compares the caret with this, so it is set at each showing; an old value
    // would close the pop-up at the next tick.
    m_shownAt = textCursor().position();
}

void CShaderEdit::keyPressEvent(QKeyEvent* event)
{
    // While the pop-up is visible, these keys belong to its list and return before the text sees
    // them. Other keys fall through to normal editing, which updates the offer through
    // textChanged.
    if (m_completion->isVisible()) {
        QListWidget& list = m_completion->List();
        switch (event->key()) {
        case Qt::Key_Escape:
            m_completion->hide();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const QString name = m_completion->SelectedName(); !name.isEmpty()) {
                // The backward selection covers the typed part, so insertText replaces it: "te"
                // becomes the whole chosen name. The insertion runs OnTextChanged, which can show
                // the pop-up again for the finished word, so the hide has to come after it.
                QTextCursor word = WordBeforeCaret();
                word.insertText(name);
                setTextCursor(word);
                ensureCursorVisible();
            }
            m_completion->hide();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // A page is the number of whole rows that fit: a list 96 high with rows of 16 moves by
            // 6. Both inner and outer max keep the result at 1 or more, and prevent a division by
            // zero or by the -1 that Qt gives for a list without rows.
            const int page = std::max(1, list.height() / std::max(1, list.sizeHintForRow(0)));
            const int step = event->key() == Qt::Key_Up       ? -1
                             : event->key() == Qt::Key_Down   ? 1
                             : event->key() == Qt::Key_PageUp ? -page
                                                              : page;
            // With no row selected, a downward key starts at the first row and an upward key at
            // the last. Otherwise the step is added and then clamped, so the selection stops at
            // the ends and does not wrap round.
            const int row = list.currentRow() < 0 ? (step > 0 ? 0 : list.count() - 1) : list.currentRow() + step;
            list.setCurrentRow(std::clamp(row, 0, list.count() - 1));
            return;
        }
        default:
            break;
        }
    }
    // A plain Tab types a tab character. With text selected it does nothing, so the selection is
    // not overwritten, and the key is consumed in both cases.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        if (!textCursor().hasSelection())
            insertPlainText(QStringLiteral("\t"));
        return;
    }
    // Returning without calling the base leaves the event accepted, so Escape does not travel on
    // to the parent widgets.
    if (event->key() == Qt::Key_Escape)
        return;
    CLineNumberEdit::keyPressEvent(event);
}

void CShaderEdit::focusOutEvent(QFocusEvent* event)
{
    m_completion->hide();
    CLineNumberEdit::focusOutEvent(event);
}

// The editor.

CShaderEditorDlg::CShaderEditorDlg(std::function<void(const QString&)> setShader, QWidget* parent)
    : QWidget(parent), m_setShader(std::move(setShader))
{
    setMinimumSize(kLeastSize);
    m_labels = new QComboBox(this);
    m_labels->setEditable(true);
    // Without this policy the box would add typed text itself on Enter; ChooseTyped does the
    // adding, in sorted place and together with the stored shader.
    m_labels->setInsertPolicy(QComboBox::NoInsert);
    m_profiles = new QComboBox(this);
    m_profiles->setEditable(true);
    m_profiles->setInsertPolicy(QComboBox::NoInsert);
    for (const char* profile : kProfiles)
        m_profiles->addItem(QString::fromLatin1(profile));
    // Adding the first item to an empty combo box selects it, so the selection is taken back: no
    // shader is current yet.
    m_profiles->setCurrentIndex(-1);
    m_delete = new QPushButton(this);
    m_texts.Set(*m_delete, &QPushButton::setText, kShaderDeleteText);
    m_source = new CShaderEdit(this);
    m_output = new QPlainTextEdit(this);
    m_output->setReadOnly(true);
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont code(QStringLiteral("monospace"));
    code.setStyleHint(QFont::TypeWriter);
    m_source->setFont(code);
    m_output->setFont(code);

    auto* split = new QSplitter(Qt::Vertical, this);
    // Together with the minimum heights below, this keeps either pane from being dragged away to
    // nothing.
    split->setChildrenCollapsible(false);
    split->addWidget(m_source);
    split->addWidget(m_output);
    m_source->setMinimumHeight(kLeastPaneHeight);
    m_output->setMinimumHeight(kLeastPaneHeight);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_labels, 0, 0);
    layout->addWidget(m_profiles, 0, 1);
    layout->addWidget(m_delete, 0, 2);
    layout->addWidget(split, 1, 0, 1, 3);
    layout->setColumnStretch(0, 1);

    // The activated signal comes only from the user's choice, not from setCurrentIndex, so Select
    // can set the index itself without being called again.
    connect(m_labels, &QComboBox::activated, this, [this](int item) { Select(item); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    // The box hands its keys to its line edit itself, past that edit's filters.
    m_labels->installEventFilter(this);
    m_labels->lineEdit()->installEventFilter(this);
    Reload();
    m_compileTimer.setInterval(kCompileMs);
    connect(&m_compileTimer, &QTimer::timeout, this, [this] { CompileIfChanged(); });
    m_compileTimer.start();
}

CShaderEditorDlg::~CShaderEditorDlg() = default;

QSize CShaderEditorDlg::sizeHint() const
{
    return kPreferredSize;
}

void CShaderEditorDlg::Reload()
{
    m_labels->clear();
    // Stored shaders may share a label; the box shows it once, and FindShader takes the first of
    // them.
    for (const PixelShaderSource& shader : Shaders())
        if (m_labels->findText(shader.label, Qt::MatchExactly) < 0)
            m_labels->insertItem(SortedPlace(*m_labels, shader.label), shader.label);
    if (m_current && !FindShader(*m_current))
        m_current.reset();
    // Filling the emptied box has selected an item by itself, so the index is set explicitly: to
    // the current shader if it still exists, or to none.
    m_labels->setCurrentIndex(m_current ? m_labels->findText(*m_current, Qt::MatchExactly) : -1);
    if (!m_current)
        m_labels->setEditText({});
}

bool CShaderEditorDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter chooses the typed label and Escape is swallowed; returning true ends the event here
    // for both, while other keys take their usual way.
    if ((watched == m_labels || watched == m_labels->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ChooseTyped();
            return true;
        }
        if (key == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CShaderEditorDlg::ChooseTyped()
{
    const QString label = m_labels->currentText().trimmed();
    if (label.isEmpty())
        return;
    // A label that a shader has already chooses that shader: a second of the same name could never be applied.
    if (!FindShader(label))
        Shaders().push_back({label, QString::fromLatin1(kNewShaderProfile), QString::fromLatin1(kShaderTemplate)});
    // The shader can be stored while the box lacks its label, when the list changed without a
    // Reload, so the box is checked separately.
    int item = m_labels->findText(label, Qt::MatchExactly);
    if (item < 0) {
        item = SortedPlace(*m_labels, label);
        m_labels->insertItem(item, label);
    }
    Select(item);
}

PixelShaderSource* CShaderEditorDlg::Current()
{
    // The lookup is repeated on each call because push_back and erase can move the stored shaders.
    // A label that has since gone gives null, just as having no current shader does.
    return m_current ? FindShader(*m_current) : nullptr;
}

void CShaderEditorDlg::Select(int item)
{
    if (item < 0 || item >= m_labels->count())
        return;
    m_labels->setCurrentIndex(item);
    // The index already shows the new item, but m_current and the other boxes change only once the
    // shader is found.
    const PixelShaderSource* shader = FindShader(m_labels->itemText(item));
    if (!shader)
        return;
    m_current = shader->label;
    m_profiles->setEditText(shader->target);
    m_source->setPlainText(shader->source);
    m_setShader(shader->label);
}

void CShaderEditorDlg::CompileIfChanged()
{
    PixelShaderSource* shader = Current();
    if (!isVisible() || !shader)
        return;
    // Carriage returns and outer white space are dropped, and the stored source is trimmed for the
    // comparison, so adding a blank line at the end does not compile again. An empty source or
    // profile is neither stored nor compiled.
    const QString source = m_source->toPlainText().remove(u'\r').trimmed();
    const QString target = m_profiles->currentText().trimmed();
    if (source.isEmpty() || target.isEmpty() || (source == shader->source.trimmed() && target == shader->target))
        return;
    // The timer rests during the compilation and is started again at the end, which leaves a full
    // interval between one compilation and the next check.
    m_compileTimer.stop();
    // The change is stored before its result is known. A source that fails therefore equals the
    // stored one at the next tick and is not compiled again every second.
    shader->source = source;
    shader->target = target;
    if (!m_compiler)
        m_compiler = std::make_unique<CPixelShaderCompiler>();
    std::string disassembly;
    std::string messages;
    const HRESULT result = m_compiler->CompileShader(source.toStdString(), "main", target.toStdString().c_str(),
                                                     kShaderDebugFlag, nullptr, &disassembly, &messages);
    if (Succeeded(result)) {
        ShowOutput(QString::fromLatin1(kShaderCompiledText) + "\n" + QString::fromStdString(disassembly));
        m_setShader(shader->label);
    } else {
        // On failure only the messages are shown; m_setShader is not called, so this source is not
        // applied.
        ShowOutput(QString::fromStdString(messages));
    }
    m_compileTimer.start();
}

void CShaderEditorDlg::ShowOutput(QString text)
{
    m_output->setPlainText(text);
}

void CShaderEditorDlg::OnDelete()
{
    if (!Current() || !AskYesNo(this, Tr(kShaderEditorTitleText), Tr(kShaderDeleteQuestionText)))
        return;
    // The label is copied because the reset below empties m_current, while the removal from the
    // box still needs it.
    const QString label = *m_current;
    std::erase_if(Shaders(), [&](const PixelShaderSource& shader) { return shader.label == label; });
    m_current.reset();
    if (const int item = m_labels->findText(label, Qt::MatchExactly); item >= 0)
        m_labels->removeItem(item);
    m_labels->setCurrentIndex(-1);
    m_labels->setEditText({});
    m_profiles->setCurrentIndex(-1);
    m_profiles->setEditText({});
    m_source->clear();
    m_output->clear();
    // The empty label takes the deleted shader off the picture.
    m_setShader({});
}
