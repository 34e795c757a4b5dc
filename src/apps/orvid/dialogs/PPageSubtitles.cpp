/*
 * Builds a settings page whose controls OnInitDialog fills from the application settings and
 * OnApply writes back. The constructor wires edits to SetModified; OnInitDialog clears that mark
 * as its last step, because filling the spin boxes can set it too. The delay is not read from its
 * box on apply: each edit that parses goes into m_delayAccepted, and OnApply stores that number.
 * OnApply compares before it writes, so reapply runs only when at least one setting differs.
 */
#include "apps/orvid/dialogs/PPageSubtitles.h"

#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Each text is given in English, Simplified Chinese and Traditional Chinese, in that order.
constexpr UiString kOverrideText{"Override placement", "覆盖位置", "覆寫位置"};
constexpr UiString kHorizontalText{"Horizontal:", "水平：", "水平："};
constexpr UiString kVerticalText{"Vertical:", "垂直：", "垂直："};
constexpr UiString kDelayGroupText{"Delay interval", "延迟间隔", "延遲間隔"};
constexpr UiString kAheadText{"Number of subpictures to buffer ahead:", "预先缓冲的子图片数目：",
                              "預先緩衝的子圖片數目："};
constexpr UiString kAheadNoteText{"Set 0 to disable buffering\n(not recommended)", "设为 0 以停用缓冲\n（不推荐）",
                                  "設為 0 以停用緩衝\n（不建議）"};
constexpr UiString kMaxResText{"Maximum texture resolution:", "最大纹理分辨率：", "最大材質解析度："};
constexpr UiString kDesktopText{"Desktop", "桌面", "桌面"};
constexpr UiString kPow2Text{"Round up to power of two", "向上取整到二的幂", "向上取整到二的次方"};
constexpr UiString kPow2TipText{
    "Unchecking this frees up a little video memory and saves bandwidth on local to video memory transfers, but it "
    "may not work with older video cards.",
    "取消勾选可释放少量显存并节省向显存传输的带宽，但可能不适用于较旧的显卡。",
    "取消勾選可釋放少量視訊記憶體並節省傳輸到視訊記憶體的頻寬，但可能不適用於較舊的顯示卡。"};
constexpr UiString kBeforeAskText{"Before you ask", "提问之前", "提問之前"};
constexpr UiString kBeforeAskNoteText{
    "These settings are for the built-in subtitle renderer; its placement overrides the one the subtitle gives.",
    "这些设置用于内置字幕渲染器；覆盖位置会取代字幕本身给出的位置。",
    "這些設定用於內建字幕轉譯器；覆寫位置會取代字幕本身給出的位置。"};
constexpr UiString kWarningText{"Warning", "警告", "警告"};
constexpr UiString kWarningNoteText{"Buffering ahead and large textures take more video memory.",
                                    "预先缓冲和大纹理会占用更多显存。", "預先緩衝和大材質會占用更多視訊記憶體。"};

// Both position boxes show percentages and may go 10 beyond 0 and 100. QSpinBox limits what it is
// given to its range, so a stored position of 200 shows as 110.
constexpr int kPositionLowest = -10;
constexpr int kPositionHighest = 110;
constexpr int kAheadMost = 10;

/// A spin box whose up arrow lowers the value: a vertical position, 110 at the bottom and -10 at the top.
class ReversedSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Arrow buttons, arrow keys and the mouse wheel all step through this virtual, so turning the
    // sign here reverses them together: one step up from 50 gives 49.
    void stepBy(int steps) override { QSpinBox::stepBy(-steps); }

protected:
    // The enabled arrows must be swapped along with the steps. At 110 the base class allows only a
    // step down, yet here it is the up arrow that leads to 109; without the swap that arrow would
    // be dead and the value stuck at its end.
    StepEnabled stepEnabled() const override
    {
        const StepEnabled given = QSpinBox::stepEnabled();
        StepEnabled swapped;
        if (given & StepUpEnabled)
            swapped |= StepDownEnabled;
        if (given & StepDownEnabled)
            swapped |= StepUpEnabled;
        return swapped;
    }
};

// Makes a spin box of type Box but returns it as QSpinBox, which is enough because the reversed
// stepping is virtual. The range is set here, before the constructor connects valueChanged, so it
// does not mark the page as modified.
template <typename Box = QSpinBox>
QSpinBox* Spin(LanguageTexts& texts, int lowest, int highest, const UiString& name, QWidget* parent)
{
    auto* spin = new Box(parent);
    spin->setRange(lowest, highest);
    texts.Set(*spin, &QWidget::setAccessibleName, name);
    return spin;
}

// The group belongs to the parent and the label to the group, so the caller only has to place the
// result in a layout.
QGroupBox* Note(LanguageTexts& texts, const UiString& title, const UiString& text, QWidget* parent)
{
    auto* group = texts.With(new QGroupBox(parent), &QGroupBox::setTitle, title);
    auto* label = texts.With(new QLabel(group), &QLabel::setText, text);
    label->setWordWrap(true);
    (new QVBoxLayout(group))->addWidget(label);
    return group;
}

} // namespace

CPPageSubtitles::CPPageSubtitles() : CPPageBase(kPageSubtitles, {"Subtitles", "字幕", "字幕"})
{
    auto* layout = new QVBoxLayout(this);
    m_override = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kOverrideText);
    layout->addWidget(m_override);
    // Both position boxes sit in one widget, so UpdateEnabled can switch them with a single call.
    // The left margin of 20 indents them under the check box they depend on.
    m_placement = new QWidget(this);
    auto* placement = new QFormLayout(m_placement);
    placement->setContentsMargins(20, 0, 0, 0);
    m_horizontal = Spin(m_texts, kPositionLowest, kPositionHighest, kHorizontalText, m_placement);
    m_horizontal->setSuffix(QStringLiteral(" %"));
    // The up arrow moves the text up, towards the lower percentage.
    m_vertical = Spin<ReversedSpinBox>(m_texts, kPositionLowest, kPositionHighest, kVerticalText, m_placement);
    m_vertical->setSuffix(QStringLiteral(" %"));
    // The labels are created on the page, but addRow moves them into m_placement, which owns this
    // layout. They are therefore greyed together with their boxes.
    placement->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kHorizontalText), m_horizontal);
    placement->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kVerticalText), m_vertical);
    layout->addWidget(m_placement);

    auto* delayGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kDelayGroupText);
    auto* delayRow = new QHBoxLayout(delayGroup);
    m_delay = new QLineEdit(delayGroup);
    m_delay->setValidator(new QIntValidator(0, INT_MAX, m_delay));
    m_texts.Set(*m_delay, &QWidget::setAccessibleName, kDelayGroupText);
    m_delay->setMaximumWidth(90);
    delayRow->addWidget(m_delay);
    delayRow->addWidget(new QLabel(QStringLiteral("ms"), delayGroup));
    delayRow->addStretch();
    layout->addWidget(delayGroup);

    auto* form = new QFormLayout;
    m_ahead = Spin(m_texts, 0, kAheadMost, kAheadText, this);
    form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kAheadText), m_ahead);
    form->addRow(QString(), m_texts.With(new QLabel(this), &QLabel::setText, kAheadNoteText));
    m_maxRes = new QComboBox(this);
    // The position in this list is the stored value: OnApply casts the index to SubPicResolution
    // and OnInitDialog casts it back. Reordering or inserting entries would change the meaning of
    // saved settings. The first entry starts empty and is given the desktop text below.
    m_maxRes->addItems({QString(), QStringLiteral("1024x768"), QStringLiteral("800x600"), QStringLiteral("640x480"),
                        QStringLiteral("512x384"), QStringLiteral("384x288")});
    FollowChoice(m_texts, *m_maxRes, 0, kDesktopText);
    m_texts.Set(*m_maxRes, &QWidget::setAccessibleName, kMaxResText);
    form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kMaxResText), m_maxRes);
    layout->addLayout(form);
    m_pow2 = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kPow2Text);
    m_texts.Set(*m_pow2, &QWidget::setToolTip, kPow2TipText);
    layout->addWidget(m_pow2);
    layout->addWidget(Note(m_texts, kBeforeAskText, kBeforeAskNoteText, this));
    layout->addWidget(Note(m_texts, kWarningText, kWarningNoteText, this));
    layout->addStretch();

    // The signal is toggled, so the position boxes also follow a change made by setChecked.
    // SetModified hangs on clicked instead, which only a user's action or a click() call emits.
    connect(m_override, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    for (QCheckBox* box : {m_override, m_pow2})
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
    for (QSpinBox* spin : {m_horizontal, m_vertical, m_ahead})
        connect(spin, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    connect(m_maxRes, &QComboBox::activated, this, [this] { SetModified(); });
    // A delay that is no number gives way to the one accepted last.
    connect(m_delay, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The validator keeps letters out, so this fails chiefly when the box is emptied: with 500
        // accepted, deleting the last digit brings 500 back. setText does not emit textEdited, so
        // the handler does not call itself.
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok)
            m_delayAccepted = value;
        else
            m_delay->setText(QString::number(m_delayAccepted));
        SetModified();
    });
}

void CPPageSubtitles::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_override->setChecked(s.SPOverridePlacement);
    m_horizontal->setValue(s.SPHorPos);
    m_vertical->setValue(s.SPVerPos);
    m_delayAccepted = s.SubDelayInterval;
    m_delay->setText(QString::number(s.SubDelayInterval));
    m_ahead->setValue(s.SPCSize);
    // A stored value past the end of the list selects the last entry, so 9 becomes 5. The next
    // OnApply then sees a difference and stores the clamped value.
    m_maxRes->setCurrentIndex(std::clamp(int(s.SPCMaxRes), 0, m_maxRes->count() - 1));
    m_pow2->setChecked(s.SPCPow2Tex);
    // Called directly because toggled is not emitted when the stored state equals the one the box
    // already had.
    UpdateEnabled();
    // Must stay last: setValue above emits valueChanged, whose handler marks the page as modified.
    SetModified(false);
}

void CPPageSubtitles::UpdateEnabled()
{
    m_placement->setEnabled(m_override->isChecked());
}

bool CPPageSubtitles::OnApply()
{
    AppSettings& s = CurrentSettings();
    const auto resolution = SubPicResolution(m_maxRes->currentIndex());
    // With nothing changed the page succeeds without writing or handing the subtitle over again. A
    // setting added to this page must join this comparison as well as the assignments, or a change
    // to it alone would be dropped.
    if (s.SPOverridePlacement == m_override->isChecked() && s.SPHorPos == m_horizontal->value() &&
        s.SPVerPos == m_vertical->value() && s.SubDelayInterval == m_delayAccepted && s.SPCSize == m_ahead->value() &&
        s.SPCMaxRes == resolution && s.SPCPow2Tex == m_pow2->isChecked())
        return true;
    s.SPOverridePlacement = m_override->isChecked();
    s.SPHorPos = m_horizontal->value();
    s.SPVerPos = m_vertical->value();
    s.SubDelayInterval = m_delayAccepted;
    s.SPCSize = m_ahead->value();
    s.SPCMaxRes = resolution;
    s.SPCPow2Tex = m_pow2->isChecked();
    // Comes after all the assignments, so the callback finds the new values in the settings. It
    // may be left unset.
    if (reapply)
        reapply();
    return true;
}
