/*
 * Edits three check boxes and four colour values, the colours being tried out through applyColors
 * before anything is stored. OnInitDialog loads the settings into m_values and the sliders, a
 * slider move rewrites m_values and previews all four, OnApply stores them, and OnCancel previews
 * the stored ones again. The limits come from m_range; a property without limits has its slider
 * disabled and keeps its value. The two receiver buttons stand apart: they run this same program
 * again through pkexec and report what it printed.
 */
#include "apps/orvid/dialogs/PPageMisc.h"

#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr UiString kDvdPosText{"Remember DVD position", "记住 DVD 位置", "記住 DVD 位置"};
constexpr UiString kFilePosText{"Remember File position", "记住文件位置", "記住檔案位置"};
constexpr UiString kOsdText{"Show OSD", "显示屏幕信息", "顯示螢幕資訊"};
constexpr UiString kMovedText{"Direct3D Fullscreen : moved to \"Output\" ", "Direct3D 全屏：已移至“输出”",
                              "Direct3D 全螢幕：已移至「輸出」"};
constexpr UiString kColorGroupText{"Color controls", "颜色控制", "色彩控制"};
constexpr UiString kContrastText{"Contrast", "对比度", "對比"};
constexpr UiString kBrightnessText{"Brightness", "亮度", "亮度"};
constexpr UiString kHueText{"Hue", "色调", "色調"};
constexpr UiString kSaturationText{"Saturation", "饱和度", "飽和度"};
constexpr UiString kResetText{"Reset", "重置", "重設"};
constexpr UiString kReceiverGroupText{" Shuttle RX17 driver ", " Shuttle RX17 驱动程序 ", " Shuttle RX17 驅動程式 "};
constexpr UiString kInstallText{"Install", "安装", "安裝"};
constexpr UiString kUninstallText{"Uninstall", "卸载", "解除安裝"};
constexpr UiString kNoPkexecText{"The administrator's rights cannot be asked for: %1 is missing (package policykit-1).",
                                 "无法请求管理员权限：缺少 %1（软件包 policykit-1）。",
                                 "無法要求管理員權限：缺少 %1（套件 policykit-1）。"};
constexpr UiString kNotAllowedText{"The administrator's rights were not given.", "未获得管理员权限。",
                                   "未取得管理員權限。"};

constexpr const char* kPkexec = "/usr/bin/pkexec";
/// pkexec's status when the user dismissed its prompt; for other failures it says why.
constexpr int kPkexecDismissed = 126;

/// A colour property: its mixer flag, its label, and whether its slider moves in hundredths.
struct ColorRow {
    uint32_t property;
    UiString text;
    bool hundredths;
    // A pointer to member lets the loops below read and write the matching field of a ColorValues
    // by row.
    float ColorValues::*value;
};

/// In the order of the sliders on the page and in `ColorValues`.
const ColorRow kColorRows[] = {
    {1, kBrightnessText, false, &ColorValues::brightness},
    {2, kContrastText, true, &ColorValues::contrast},
    {4, kHueText, false, &ColorValues::hue},
    {8, kSaturationText, true, &ColorValues::saturation},
};

// A hundredths row maps 1.25 to position 125, while the others map 12 to 12. Rounding, where a
// plain cast would cut off, brings a value read from a slider back to the same position.
int Position(const ColorRow& row, float value)
{
    return int(std::lround(row.hundredths ? value * 100 : value));
}

ColorValues Stored(const AppSettings& s)
{
    // Filled by position, so the order must be that of the ColorValues fields.
    return {s.ColorBrightness, s.ColorContrast, s.ColorHue, s.ColorSaturation};
}

} // namespace

CPPageQuillon::CPPageQuillon(RangeOf range)
    : CPPageBase(kPageMiscellaneous, {"Miscellaneous", "杂项", "其他"}), m_range(std::move(range))
{
    auto* layout = new QVBoxLayout(this);
    m_dvdPos = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kDvdPosText);
    m_filePos = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kFilePosText);
    m_osd = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kOsdText);
    for (QCheckBox* box : {m_dvdPos, m_filePos, m_osd}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
    }
    layout->addWidget(m_texts.With(new QLabel(this), &QLabel::setText, kMovedText));
    auto* colors = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kColorGroupText);
    auto* form = new QFormLayout(colors);
    // Contrast first, as the page has always shown them.
    for (const size_t n : {size_t(1), size_t(0), size_t(2), size_t(3)}) {
        auto* slider = new QSlider(Qt::Horizontal, colors);
        slider->setTickPosition(QSlider::TicksBelow);
        m_texts.Set(*slider, &QWidget::setAccessibleName, kColorRows[n].text);
        form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kColorRows[n].text), slider);
        // Only the rows on the page follow the loop's order; m_sliders is filled by the index into
        // kColorRows, which the other loops rely on.
        m_sliders[n] = slider;
        // ReadSliders has to come first, or the preview would show the values from before the
        // move. valueChanged fires for changes made by code too, hence the signal blockers in
        // OnInitDialog and Reset.
        connect(slider, &QSlider::valueChanged, this, [this] {
            ReadSliders();
            SetModified();
            if (applyColors)
                applyColors(m_values);
        });
    }
    auto* reset = m_texts.With(new QPushButton(colors), &QAbstractButton::setText, kResetText);
    form->addRow(QString(), reset);
    layout->addWidget(colors);
    auto* receiver = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kReceiverGroupText);
    auto* receiverRow = new QHBoxLayout(receiver);
    for (const auto& [text, word] :
         {std::pair{kInstallText, "/installrx17"}, std::pair{kUninstallText, "/uninstallrx17"}}) {
        auto* button = m_texts.With(new QPushButton(receiver), &QAbstractButton::setText, text);
        button->setIcon(style()->standardIcon(QStyle::SP_VistaShield));
        receiverRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, word = QString::fromLatin1(word)] { RunElevated(word); });
    }
    receiverRow->addStretch();
    layout->addWidget(receiver);
    layout->addStretch();
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
}

QStringList CPPageQuillon::ElevatedCommand(const QString& program, const QString& word)
{
    return {QString::fromLatin1(kPkexec), program, word};
}

void CPPageQuillon::RunElevated(const QString& word)
{
    const QStringList command = ElevatedCommand(QCoreApplication::applicationFilePath(), word);
    // Tested first, so that a system without pkexec gets a message naming the missing path.
    if (!QFileInfo(command.front()).isExecutable()) {
        QMessageBox::warning(this, window()->windowTitle(), Tr(kNoPkexecText).arg(command.front()));
        return;
    }
    // The switch says what it did, or which step failed, on its error stream; that is what the user is shown.
    auto* run = new QProcess(this);
    // Merged, because the wanted messages come on the error stream while readAll reads standard
    // output.
    run->setProcessChannelMode(QProcess::MergedChannels);
    connect(run, &QProcess::finished, this, [this, run](int code, QProcess::ExitStatus status) {
        // Deleted later and not at once: the process is still emitting this signal, and its output
        // is read below.
        run->deleteLater();
        QStringList said;
        for (const QString& line : QString::fromLocal8Bit(run->readAll()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("QStandardPaths:")))
                said << line.trimmed();
        // An exit code has meaning only after a normal exit, so a crash is not taken for a
        // dismissed prompt.
        const bool refused = status == QProcess::NormalExit && code == kPkexecDismissed;
        const QString text = refused || said.isEmpty() ? Tr(kNotAllowedText) : said.join(QLatin1Char('\n'));
        if (status == QProcess::NormalExit && code == 0)
            QMessageBox::information(this, window()->windowTitle(), text);
        else
            QMessageBox::warning(this, window()->windowTitle(), text);
    });
    run->start(command.front(), command.mid(1));
}

void CPPageQuillon::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_dvdPos->setChecked(s.RememberDVDPos);
    m_filePos->setChecked(s.RememberFilePos);
    m_osd->setChecked(s.ShowOSD);
    m_values = Stored(s);
    for (size_t n = 0; n < std::size(kColorRows); ++n) {
        const ColorRow& row = kColorRows[n];
        QSlider* slider = m_sliders[n];
        // Without the block, setRange and setValue could emit valueChanged, and ReadSliders would
        // overwrite m_values from sliders that are not set yet.
        const QSignalBlocker block(slider);
        const std::optional<ColorRange> range = m_range ? m_range(row.property) : std::nullopt;
        slider->setEnabled(range.has_value());
        // m_values keeps the stored colour of this property. ReadSliders passes over disabled
        // sliders, so moving another one doesn't disturb it.
        if (!range)
            continue;
        slider->setRange(Position(row, range->minimum), Position(row, range->maximum));
        const float span = range->maximum - range->minimum;
        // Puts a tick at every tenth of the range, counted in slider steps. A contrast from 0 to 2
        // covers 200 positions, so 2 * 10 gives 20; a hue span of 360 gives 36. A hue span of 4
        // would round to 0, hence the floor of 1.
        slider->setTickInterval(std::max(1, int(std::lround(row.hundredths ? span * 10 : span / 10))));
        slider->setValue(Position(row, m_values.*row.value));
    }
    UpdateEnabled();
}

void CPPageQuillon::UpdateEnabled()
{
    // The boxes are greyed without the history but keep their check marks, which OnApply stores
    // all the same.
    const bool history = CurrentSettings().KeepHistory;
    m_dvdPos->setEnabled(history);
    m_filePos->setEnabled(history);
}

void CPPageQuillon::ReadSliders()
{
    for (size_t n = 0; n < std::size(kColorRows); ++n) {
        const ColorRow& row = kColorRows[n];
        // All enabled sliders are read, not just the moved one, so a colour takes on its slider's
        // precision: a stored contrast of 1.234 becomes 1.23 at the first move of any slider.
        if (m_sliders[n]->isEnabled())
            m_values.*row.value = row.hundredths ? float(m_sliders[n]->value()) / 100 : float(m_sliders[n]->value());
    }
}

void CPPageQuillon::Reset()
{
    for (size_t n = 0; n < std::size(kColorRows); ++n) {
        const ColorRow& row = kColorRows[n];
        const std::optional<ColorRange> range = m_range ? m_range(row.property) : std::nullopt;
        if (!range)
            continue;
        m_values.*row.value = range->defaultValue;
        // Blocked so that the values reach the video in the one call below and the page isn't
        // marked as modified.
        const QSignalBlocker block(m_sliders[n]);
        m_sliders[n]->setValue(Position(row, range->defaultValue));
    }
    if (applyColors)
        applyColors(m_values);
}

void CPPageQuillon::OnCancel()
{
    // After an earlier Apply the settings already hold the applied colours, so cancelling goes
    // back to those and not to the ones the page was opened with.
    if (applyColors)
        applyColors(Stored(CurrentSettings()));
}

bool CPPageQuillon::OnApply()
{
    UpdateEnabled();
    AppSettings& s = CurrentSettings();
    s.ColorBrightness = m_values.brightness;
    s.ColorContrast = m_values.contrast;
    s.ColorHue = m_values.hue;
    s.ColorSaturation = m_values.saturation;
    s.RememberDVDPos = m_dvdPos->isChecked();
    s.RememberFilePos = m_filePos->isChecked();
    s.ShowOSD = m_osd->isChecked();
    return true;
}
