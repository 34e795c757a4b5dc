/*
 * Builds the audio decoder's settings page and carries its values between the filter and the
 * controls. ConnectObjects copies the filter's settings into m_values, BuildControls makes the
 * controls from them, TearDownControls reads the controls back, and ApplyChanges writes the result
 * to the filter. Since m_values sits between the two, the choices survive the loss of the
 * controls. Normalizing and boost have no control here and are left untouched.
 */
#include "filters/decoders/audio/MpaDecSettingsWnd.h"

#include "platform/ui/UiString.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

constexpr UiString kTitleText{"Settings", "设置", "設定"};
constexpr UiString kSampleFormatText{"Output sample format:", "输出采样格式:", "輸出取樣格式:"};
constexpr UiString kAc3Text{"AC3 Decoder Settings", "AC3 解码器设置", "AC3 解碼器設定"};
constexpr UiString kDtsText{"DTS Decoder Settings", "DTS 解码器设置", "DTS 解碼器設定"};
constexpr UiString kAacText{"AAC Decoder Settings", "AAC 解码器设置", "AAC 解碼器設定"};
constexpr UiString kDecodeText{"Decode to speakers", "解码到扬声器", "解碼到喇叭"};
constexpr UiString kDynamicRangeText{"Dynamic Range Control", "动态范围控制", "動態範圍控制"};
constexpr UiString kDownmixText{"Downmix to stereo", "缩混为立体声", "降混為立體聲"};

constexpr UiString kMonoText{"Mono", "单声道", "單聲道"};
constexpr UiString kDualMonoText{"Dual Mono", "双单声道", "雙單聲道"};
constexpr UiString kStereoText{"Stereo", "立体声", "立體聲"};
constexpr UiString k3FrontText{"3 Front", "3 前置", "3 前置"};
constexpr UiString k2Front1RearText{"2 Front + 1 Rear", "2 前置 + 1 后置", "2 前置 + 1 後置"};
constexpr UiString k3Front1RearText{"3 Front + 1 Rear", "3 前置 + 1 后置", "3 前置 + 1 後置"};
constexpr UiString k2Front2RearText{"2 Front + 2 Rear", "2 前置 + 2 后置", "2 前置 + 2 後置"};
constexpr UiString k3Front2RearText{"3 Front + 2 Rear", "3 前置 + 2 后置", "3 前置 + 2 後置"};

struct Choice {
    UiString text;
    int value;
};

constexpr Choice kSampleFormats[] = {
    {{"PCM 16 Bit", "PCM 16 位", "PCM 16 位元"}, int(DecoderSampleFormat::Pcm16)},
    {{"PCM 24 Bit", "PCM 24 位", "PCM 24 位元"}, int(DecoderSampleFormat::Pcm24)},
    {{"PCM 32 Bit", "PCM 32 位", "PCM 32 位元"}, int(DecoderSampleFormat::Pcm32)},
    {{"IEEE Float", "IEEE 浮点", "IEEE 浮點"}, int(DecoderSampleFormat::IeeeFloat)},
};

// The values are channel modes, the same numbers that index the decoder's AC-3 maps, but the list
// is in display order: Mono is the first item and has value 1. Code must go by item data, not by
// item index.
constexpr Choice kAc3Modes[] = {
    {kMonoText, 1},
    {kDualMonoText, 0},
    {kStereoText, 2},
    {{"Dolby Stereo", "杜比立体声", "杜比立體聲"}, 10},
    {k3FrontText, 3},
    {k2Front1RearText, 4},
    {k3Front1RearText, 5},
    {k2Front2RearText, 6},
    {k3Front2RearText, 7},
    {{"Channel 1", "声道 1", "聲道 1"}, 8},
    {{"Channel 2", "声道 2", "聲道 2"}, 9},
};

constexpr Choice kDtsModes[] = {
    {kMonoText, 0},        {kDualMonoText, 1},    {kStereoText, 2},      {k3FrontText, 5},
    {k2Front1RearText, 6}, {k3Front1RearText, 7}, {k2Front2RearText, 8}, {k3Front2RearText, 9},
};

enum Column { kIndentColumn, kChoiceColumn, kModeColumn, kLfeColumn };
constexpr int kIndent = 6;

QComboBox* MakeDropDown(std::span<const Choice> choices, int selected, int fallback)
{
    auto* box = new QComboBox;
    for (const Choice& choice : choices)
        box->addItem(Tr(choice.text), choice.value);
    // A value without an item shows the fallback instead of an empty box: DTS mode 3 is not among
    // kDtsModes, so the box shows stereo, 2.
    box->setCurrentIndex(box->findData(box->findData(selected) >= 0 ? selected : fallback));
    return box;
}

template <class Button>
Button* MakeButton(const QString& text, bool checked)
{
    auto* button = new Button(text);
    button->setChecked(checked);
    return button;
}

void AddRow(QGridLayout& grid, QWidget* widget, Column from)
{
    // rowCount() is the index just past the last row, so each call starts a new row. The widget
    // spans from its column to the last: kChoiceColumn gives 3 - 1 + 1 = 3 columns.
    grid.addWidget(widget, grid.rowCount(), from, 1, kLfeColumn - from + 1, Qt::AlignLeft);
}

} // namespace

// What differs between the AC-3 and DTS sections; the mask and the flag take a layout apart into
// mode and LFE.
struct CMpaDecSettingsWnd::Section {
    SurroundFormat format;
    UiString title;
    std::span<const Choice> modes;
    int modeMask;
    int lfeFlag;
};

PropertyPageInfo CMpaDecSettingsWnd::PageInfo()
{
    return {Tr(kTitleText), {320, 240}};
}

bool CMpaDecSettingsWnd::ConnectObjects(const Objects& objects)
{
    m_filter = FirstWith<IMpaDecFilter>(objects);
    if (!m_filter)
        return false;
    m_values.sampleFormat = m_filter->GetOutputSampleFormat();
    for (const SurroundFormat format : {SurroundFormat::Ac3, SurroundFormat::Dts, SurroundFormat::Aac})
        m_values.Of(format) = {m_filter->GetSpeakerLayout(format), m_filter->GetDynamicRangeFlag(format)};
    return true;
}

CMpaDecSettingsWnd::SurroundControls CMpaDecSettingsWnd::AddSection(QGridLayout& grid, const Section& section)
{
    const MpaDecSettings::Surround& values = m_values.Of(section.format);
    // A negated layout still holds the mode and LFE flag for the controls: -23 gives 23, which is
    // mode 7 with flag 0x10. Widening first keeps the absolute value of the lowest int
    // representable.
    const int64_t layout = std::abs(int64_t(values.layout));
    const SurroundControls controls{
        .mode = MakeDropDown(section.modes, int(layout & section.modeMask), kStereoLayout),
        .lfe = MakeButton<QCheckBox>("LFE", layout & section.lfeFlag),
        .spdif = MakeButton<QRadioButton>("SPDIF", values.PassesThrough()),
        .dynamicRange = MakeButton<QCheckBox>(Tr(kDynamicRangeText), values.dynamicRangeFlag),
    };
    auto* decode = MakeButton<QRadioButton>(Tr(kDecodeText), !values.PassesThrough());
    // Radio buttons under one parent exclude each other, so without a group for each section a
    // choice for DTS would clear the one for AC-3.
    auto* group = new QButtonGroup(this);
    group->addButton(decode);
    group->addButton(controls.spdif);

    AddRow(grid, new QLabel(Tr(section.title)), kIndentColumn);
    const int row = grid.rowCount();
    grid.addWidget(decode, row, kChoiceColumn);
    grid.addWidget(controls.mode, row, kModeColumn);
    grid.addWidget(controls.lfe, row, kLfeColumn);
    AddRow(grid, controls.spdif, kChoiceColumn);
    AddRow(grid, controls.dynamicRange, kChoiceColumn);
    return controls;
}

bool CMpaDecSettingsWnd::BuildControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnMinimumWidth(kIndentColumn, kIndent);
    grid->setColumnStretch(kLfeColumn, 1);

    AddRow(*grid, new QLabel(Tr(kSampleFormatText)), kIndentColumn);
    m_sampleFormat = MakeDropDown(kSampleFormats, int(m_values.sampleFormat), int(DecoderSampleFormat::Pcm16));
    AddRow(*grid, m_sampleFormat, kChoiceColumn);

    m_ac3 = AddSection(*grid, {SurroundFormat::Ac3, kAc3Text, kAc3Modes, kAc3ModeMask, kAc3LfeFlag});
    m_dts = AddSection(*grid, {SurroundFormat::Dts, kDtsText, kDtsModes, kDtsModeMask, kDtsLfeFlag});
    // The box is only shown, yet Read still takes its state, so ApplyChanges hands the filter's
    // flag back unchanged.
    m_dts.dynamicRange->setEnabled(false);

    AddRow(*grid, new QLabel(Tr(kAacText)), kIndentColumn);
    m_aacDownmix = MakeButton<QCheckBox>(Tr(kDownmixText), m_values.Of(SurroundFormat::Aac).layout != 0);
    AddRow(*grid, m_aacDownmix, kChoiceColumn);
    grid->setRowStretch(grid->rowCount(), 1);
    return true;
}

MpaDecSettings::Surround CMpaDecSettingsWnd::SurroundControls::Read(int lfeFlag) const
{
    // The mode stays clear of the LFE bit, so the two combine with OR: AC-3 mode 7 with LFE is 7 |
    // 0x10 = 23, and SPDIF makes it -23.
    const int layout = mode->currentData().toInt() | (lfe->isChecked() ? lfeFlag : 0);
    return {spdif->isChecked() ? -layout : layout, dynamicRange->isChecked()};
}

// Only reads the controls and deletes none, which lets ApplyChanges call it while the page is
// still up.
void CMpaDecSettingsWnd::TearDownControls()
{
    m_values.sampleFormat = DecoderSampleFormat(m_sampleFormat->currentData().toInt());
    m_values.Of(SurroundFormat::Ac3) = m_ac3.Read(kAc3LfeFlag);
    m_values.Of(SurroundFormat::Dts) = m_dts.Read(kDtsLfeFlag);
    m_values.Of(SurroundFormat::Aac).layout = m_aacDownmix->isChecked();
}

bool CMpaDecSettingsWnd::ApplyChanges()
{
    // Without controls, m_values already holds what the last teardown or ConnectObjects put there.
    if (HasControls())
        TearDownControls();
    if (!m_filter)
        return true;
    m_filter->SetOutputSampleFormat(m_values.sampleFormat);
    for (const SurroundFormat format : {SurroundFormat::Ac3, SurroundFormat::Dts}) {
        m_filter->SetSpeakerLayout(format, m_values.Of(format).layout);
        m_filter->SetDynamicRangeFlag(format, m_values.Of(format).dynamicRangeFlag);
    }
    // The page has no control for the AAC dynamic-range flag, so only the layout is set.
    m_filter->SetSpeakerLayout(SurroundFormat::Aac, m_values.Of(SurroundFormat::Aac).layout);
    return true;
}
