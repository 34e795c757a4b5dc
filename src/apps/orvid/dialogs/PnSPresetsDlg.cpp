/*
 * Edits a list of preset strings held in m_presets, with m_list showing the label of each at the
 * same row. Every action that adds, removes or moves an entry changes both and ends in Select,
 * which refills the fields from the stored string and updates the buttons. Typed values stay in
 * the fields until OnSet writes them to the selected row, and changing the selection replaces
 * them. OnSave runs OnSet before closing. Edits go straight into m_presets, so after a cancel the
 * caller must not take them over.
 */
#include "apps/orvid/dialogs/PnSPresetsDlg.h"

#include "platform/ui/UiString.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

namespace {

constexpr UiString kPnSCaptionText{"Pan&Scan Presets", "平移扫描预设", "平移掃描預設"};
constexpr UiString kPnSNewText{"New", "新建", "新增"};
constexpr UiString kPnSDeleteText{"Delete", "删除", "刪除"};
constexpr UiString kPnSUpText{"Up", "上移", "上移"};
constexpr UiString kPnSDownText{"Down", "下移", "下移"};
// The Chinese texts carry the Latin shortcut letter in parentheses after the word.
constexpr UiString kPnSSetText{"&Set", "设置(&S)", "設定(&S)"};
constexpr UiString kPnSCancelText{"&Cancel", "取消(&C)", "取消(&C)"};
constexpr UiString kPnSSaveText{"&Save", "保存(&S)", "儲存(&S)"};
constexpr UiString kPnSPosText{"Pos: 0.0 -> 1.0", "位置: 0.0 -> 1.0", "位置: 0.0 -> 1.0"};
constexpr UiString kPnSZoomText{"Zoom: 0.2 -> 3.0", "缩放: 0.2 -> 3.0", "縮放: 0.2 -> 3.0"};
constexpr UiString kPnSFieldNames[] = {{"Label", "标签", "標籤"},
                                       {"Position x", "位置 x", "位置 x"},
                                       {"Position y", "位置 y", "位置 y"},
                                       {"Zoom x", "缩放 x", "縮放 x"},
                                       {"Zoom y", "缩放 y", "縮放 y"}};
// Not translated, because it is stored in the preset and UpdateButtons compares it with the last
// entry's label.
const QString kNewPresetLabel = QStringLiteral("New");

/// As "%f" reads the start of a text: 0 when it is no number.
double ReadNumber(const QString& text)
{
    // The match takes the longest numeric start: "0.5abc" gives 0.5, ".5" gives 0.5, and "1e"
    // gives 1 because an exponent needs digits. A decimal comma ends the number, so "0,5" gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

} // namespace

CPnSPresetsDlg::CPnSPresetsDlg(QWidget* parent)
    : QDialog(parent),
      m_list(new QListWidget),
      m_new(new QPushButton),
      m_delete(new QPushButton),
      m_up(new QPushButton),
      m_down(new QPushButton),
      m_set(new QPushButton),
      m_save(new QPushButton)
{
    m_texts.Set(*m_new, &QAbstractButton::setText, kPnSNewText);
    m_texts.Set(*m_delete, &QAbstractButton::setText, kPnSDeleteText);
    m_texts.Set(*m_up, &QAbstractButton::setText, kPnSUpText);
    m_texts.Set(*m_down, &QAbstractButton::setText, kPnSDownText);
    m_texts.Set(*m_set, &QAbstractButton::setText, kPnSSetText);
    m_texts.Set(*m_save, &QAbstractButton::setText, kPnSSaveText);
    m_texts.Set(*this, &QWidget::setWindowTitle, kPnSCaptionText);
    auto* grid = new QGridLayout(this);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kPnSCaptionText);
    // The list fills the left column beside all nine rows: five fields, two range hints and two
    // rows of buttons.
    grid->addWidget(m_list, 0, 0, 9, 1);
    for (int i = 0; i < 5; ++i) {
        m_fields[i] = new QLineEdit;
        m_texts.Set(*m_fields[i], &QWidget::setAccessibleName, kPnSFieldNames[i]);
        auto* label = m_texts.With(new QLabel, &QLabel::setText, kPnSFieldNames[i]);
        label->setBuddy(m_fields[i]);
        grid->addWidget(label, i, 1);
        grid->addWidget(m_fields[i], i, 2);
        // Each keystroke checks the fields again, so Set is enabled only while they hold a preset
        // that can be stored.
        connect(m_fields[i], &QLineEdit::textChanged, this, &CPnSPresetsDlg::UpdateButtons);
    }
    grid->addWidget(m_texts.With(new QLabel, &QLabel::setText, kPnSPosText), 5, 1, 1, 2);
    grid->addWidget(m_texts.With(new QLabel, &QLabel::setText, kPnSZoomText), 6, 1, 1, 2);
    auto* moves = new QHBoxLayout;
    for (QPushButton* button : {m_new, m_delete, m_up, m_down, m_set})
        moves->addWidget(button);
    grid->addLayout(moves, 7, 1, 1, 2);
    auto* ends = new QHBoxLayout;
    auto* cancel = m_texts.With(new QPushButton, &QAbstractButton::setText, kPnSCancelText);
    ends->addStretch(1);
    ends->addWidget(m_save);
    ends->addWidget(cancel);
    grid->addLayout(ends, 8, 1, 1, 2);
    grid->setColumnStretch(0, 1);
    // Buttons in a QDialog are auto-default, so one with the focus would take Enter. Turning that
    // off leaves Enter to Save.
    for (QPushButton* button : {m_new, m_delete, m_up, m_down, m_set, cancel})
        button->setAutoDefault(false);
    m_save->setDefault(true);
    connect(m_new, &QPushButton::clicked, this, &CPnSPresetsDlg::OnNew);
    connect(m_delete, &QPushButton::clicked, this, &CPnSPresetsDlg::OnDelete);
    connect(m_up, &QPushButton::clicked, this, &CPnSPresetsDlg::OnUp);
    connect(m_down, &QPushButton::clicked, this, &CPnSPresetsDlg::OnDown);
    connect(m_set, &QPushButton::clicked, this, &CPnSPresetsDlg::OnSet);
    connect(m_save, &QPushButton::clicked, this, &CPnSPresetsDlg::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Serves selections made by the user. The code's own selections go through Select, which
    // blocks this signal and calls ShowSelection itself.
    connect(m_list, &QListWidget::currentRowChanged, this, &CPnSPresetsDlg::ShowSelection);
    UpdateButtons();
}

void CPnSPresetsDlg::SetPresets(const QStringList& presets)
{
    m_presets = presets;
    // Keeps clear from running ShowSelection while the list and m_presets do not match yet.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const QString& preset : m_presets)
        m_list->addItem(ReadPreset(preset).label);
    Select(m_presets.isEmpty() ? -1 : 0);
}

// Missing pieces become an empty label or 0, and extra ones are ignored: "Wide,0.5,0.5,1.2" gives
// zoomY 0. Empty pieces are skipped, so a text with no label would shift, and ",0.5,0.5,1,1" would
// read "0.5" as its label.
CPnSPresetsDlg::Preset CPnSPresetsDlg::ReadPreset(const QString& text)
{
    const QStringList pieces = text.split(u',', Qt::SkipEmptyParts);
    Preset preset;
    preset.label = pieces.value(0);
    double* values[] = {&preset.x, &preset.y, &preset.zoomX, &preset.zoomY};
    for (int i = 0; i < 4; ++i)
        *values[i] = ReadNumber(pieces.value(i + 1));
    return preset;
}

// Writes three decimals, such as "Wide,0.500,0.500,1.250,1.000". asprintf uses a decimal point in
// every locale; a decimal comma would break the split in ReadPreset. Rounding cannot push a
// storable value out of range, as the limits themselves have at most three decimals.
QString CPnSPresetsDlg::WritePreset(const Preset& preset)
{
    return preset.label + QString::asprintf(",%.3f,%.3f,%.3f,%.3f", preset.x, preset.y, preset.zoomX, preset.zoomY);
}

// A ',' in the label would shift all numbers on reading, and an empty label would be skipped. The
// limits themselves are allowed.
bool CPnSPresetsDlg::IsStorable(const Preset& p)
{
    const auto within = [](double value, double low, double high) { return low <= value && value <= high; };
    return !p.label.isEmpty() && !p.label.contains(u',') && within(p.x, 0, 1) && within(p.y, 0, 1) &&
           within(p.zoomX, 0.2, 3.0) && within(p.zoomY, 0.2, 3.0);
}

// Does not judge the values. An empty position reads as 0, which is storable, while an empty zoom
// reads as 0 and is refused by IsStorable.
CPnSPresetsDlg::Preset CPnSPresetsDlg::FieldsPreset() const
{
    return {m_fields[0]->text(), ReadNumber(m_fields[1]->text()), ReadNumber(m_fields[2]->text()),
            ReadNumber(m_fields[3]->text()), ReadNumber(m_fields[4]->text())};
}

// Selects quietly and then shows the row once, even if it was already current and the list would
// have sent no signal. A row of -1 selects nothing and empties the fields.
void CPnSPresetsDlg::Select(int row)
{
    {
        const QSignalBlocker quiet(m_list);
        m_list->setCurrentRow(row);
    }
    ShowSelection();
}

void CPnSPresetsDlg::ShowSelection()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_presets.size()) {
        for (QLineEdit* field : m_fields)
            field->clear();
    } else {
        const Preset preset = ReadPreset(m_presets[row]);
        m_fields[0]->setText(preset.label);
        const double values[] = {preset.x, preset.y, preset.zoomX, preset.zoomY};
        for (int i = 0; i < 4; ++i)
            m_fields[i + 1]->setText(QString::asprintf("%.4f", values[i]));
    }
    // setText above already triggers UpdateButtons, but with half-filled fields, and not at all
    // when a text stays the same. This last call settles the state.
    UpdateButtons();
}

void CPnSPresetsDlg::UpdateButtons()
{
    const int row = m_list->currentRow();
    const int count = m_list->count();
    const bool selected = row >= 0 && row < count;
    // While the last entry is still called "New", no other can be added; it must first be renamed,
    // moved or deleted.
    m_new->setEnabled(count == 0 || m_list->item(count - 1)->text() != kNewPresetLabel);
    m_delete->setEnabled(selected);
    m_up->setEnabled(row > 0 && row < count);
    // With three entries, row 2 cannot go down and row 0 cannot go up. With no selection the row
    // is -1 and both buttons are off.
    m_down->setEnabled(row >= 0 && row < count - 1);
    m_set->setEnabled(selected && IsStorable(FieldsPreset()));
}

void CPnSPresetsDlg::OnNew()
{
    // The method is public, so it checks the same rule that disables its button.
    if (!m_new->isEnabled())
        return;
    m_presets.append(kNewPresetLabel + ",0.5,0.5,1.0,1.0");
    m_list->addItem(kNewPresetLabel);
    Select(m_list->count() - 1);
}

void CPnSPresetsDlg::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_presets.size())
        return;
    // Removed from both lists at the same row. takeItem gives up ownership, so the item is deleted
    // here.
    m_presets.removeAt(row);
    delete m_list->takeItem(row);
    // Selects the entry that moved up into the gap, or the one before it when the last was
    // deleted. Deleting the only entry gives -1, which clears the fields.
    Select(row < m_list->count() ? row : row - 1);
}

// Meant for steps of one: swapping two strings matches taking the item out and inserting it again
// only for neighbours. A step past either end does nothing.
void CPnSPresetsDlg::Move(int by)
{
    const int row = m_list->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_presets.size())
        return;
    m_presets.swapItemsAt(row, to);
    {
        // Taking the item out moves the current row, which would otherwise show another preset
        // halfway through.
        const QSignalBlocker quiet(m_list);
        QListWidgetItem* item = m_list->takeItem(row);
        m_list->insertItem(to, item);
    }
    Select(to);
}

void CPnSPresetsDlg::OnUp()
{
    Move(-1);
}

void CPnSPresetsDlg::OnDown()
{
    Move(1);
}

void CPnSPresetsDlg::OnSet()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_presets.size())
        return;
    Preset preset = FieldsPreset();
    // Commas are dropped rather than refused, so "a,b" becomes "ab" and the field shows it. Set is
    // disabled for such a label, so this matters when Save calls in.
    if (preset.label.contains(u',')) {
        preset.label.remove(u',');
        m_fields[0]->setText(preset.label);
    }
    // What "&Set" refuses is stored by no button: a zoom of 0 or a label of nothing would make a preset that
    // applying, or reading back, cannot use.
    if (!IsStorable(preset))
        return;
    m_presets[row] = WritePreset(preset);
    m_list->item(row)->setText(preset.label);
    // Renaming the last entry may allow New again, and no field changed here to trigger the check.
    UpdateButtons();
}

void CPnSPresetsDlg::OnSave()
{
    // Takes over values typed but not yet set. If they cannot be stored, the selected preset keeps
    // its former text and the dialog still closes as accepted.
    OnSet();
    accept();
}
