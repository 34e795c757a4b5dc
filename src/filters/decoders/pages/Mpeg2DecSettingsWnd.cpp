/*
 * Moves the settings of an `IMpeg2DecFilter` between the filter and a grid of Qt controls, with
 * `m_edited` as the copy in between. `ConnectObjects` fills that copy from the filter,
 * `BuildControls` shows it, `TearDownControls` reads the controls back into it, and `ApplyChanges`
 * writes it to the filter. Because the copy outlives the controls, unsaved edits are still there
 * when the page is built again. Moving a control or pressing a button therefore changes nothing in
 * the filter until `ApplyChanges` runs.
 */
#include "filters/decoders/pages/Mpeg2DecSettingsWnd.h"

#include "platform/ui/UiString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

constexpr UiString kPlanarYuvText{"Enable planar YUV media types (VY12, I420, IYUY)"};
constexpr UiString kInterlacedText{"Set interlaced flag in output media type"};
constexpr UiString kForcedSubtitlesText{"Always display forced subtitles"};
constexpr UiString kDeinterlacingText{"Deinterlacing"};
constexpr UiString kBrightnessText{"Brightness"};
constexpr UiString kContrastText{"Contrast"};
constexpr UiString kHueText{"Hue"};
constexpr UiString kSaturationText{"Saturation"};
constexpr UiString kResetText{"Reset"};
constexpr UiString kNoteText{"Note: Using a non-planar output format, bob deinterlacer, or adjusting color properies "
                             "can degrade performance. \"Auto\" deinterlacer will switch to \"Blend\" when necessary."};

// The columns of the grid; `kColumnCount` is also the span of a row that fills the whole width.
enum Column { kLabelColumn, kControlColumn, kValueColumn, kColumnCount };

constexpr int kPercent = 100;
constexpr int kBrightnessRange = 128;
constexpr int kHueRange = 180;
// Both presets are in slider units, so a contrast of 116 percent reaches the filter as 1.16.
constexpr int kTvToPcBrightness = -16;
constexpr int kTvToPcContrast = 116;

void AddWideRow(QGridLayout& grid, QWidget* widget)
{
    // `rowCount` is one past the last row, so each call opens a new row below the others.
    grid.addWidget(widget, grid.rowCount(), kLabelColumn, 1, kColumnCount);
}

QCheckBox* AddCheckBox(QGridLayout& grid, const UiString& text, bool checked)
{
    auto* box = new QCheckBox(Tr(text));
    box->setChecked(checked);
    AddWideRow(grid, box);
    return box;
}

/// The slider reaches equally far to both sides of `middle`.
QSlider* AddSlider(QGridLayout& grid, const UiString& text, int middle, int reach, const QString& unit = {})
{
    auto* slider = new QSlider(Qt::Horizontal);
    // A middle of 100 and a reach of 100 give 0 to 200; a middle of 0 and a reach of 128 give -128
    // to 128.
    slider->setRange(middle - reach, middle + reach);
    slider->setTickPosition(QSlider::TicksBelow);
    // With the reach as interval, the ticks stand at the two ends and in the middle.
    slider->setTickInterval(reach);

    auto* value = new QLabel;
    // Room for the widest text is reserved up front, so the sliders keep their width while the
    // numbers change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance("-200%"));
    const auto showValue = [=] { value->setText(QString::number(slider->value()) + unit); };
    QObject::connect(slider, &QSlider::valueChanged, value, showValue);
    // The signal comes only when the value changes, so a slider that stays at its initial 0 would
    // otherwise have an empty label.
    showValue();

    const int row = grid.rowCount();
    grid.addWidget(new QLabel(Tr(text)), row, kLabelColumn);
    grid.addWidget(slider, row, kControlColumn);
    grid.addWidget(value, row, kValueColumn);
    return slider;
}

} // namespace

bool CMpeg2DecSettingsWnd::ConnectObjects(const Objects& objects)
{
    m_filter = FirstWith<IMpeg2DecFilter>(objects);
    if (!m_filter)
        return false;
    // The values are read from the filter only here; from now on `m_edited` is what the page shows
    // and applies.
    m_edited = {.deinterlaceMethod = m_filter->GetDeinterlaceMethod(),
                .brightness = m_filter->GetBrightness(),
                .contrast = m_filter->GetContrast(),
                .hue = m_filter->GetHue(),
                .saturation = m_filter->GetSaturation(),
                .forcedSubtitles = m_filter->GetForcedSubtitles(),
                .planarYuv = m_filter->GetPlanarYUV(),
                .interlaced = m_filter->GetInterlaced()};
    return true;
}

bool CMpeg2DecSettingsWnd::BuildControls()
{
    QGridLayout& grid = *new QGridLayout(this);
    m_planarYuv = AddCheckBox(grid, kPlanarYuvText, m_edited.planarYuv);
    m_interlaced = AddCheckBox(grid, kInterlacedText, m_edited.interlaced);
    m_forcedSubtitles = AddCheckBox(grid, kForcedSubtitlesText, m_edited.forcedSubtitles);
    // This needs `m_interlaced`, so the check boxes have to be created first.
    AddDeinterlaceRow(grid);

    m_brightness = AddSlider(grid, kBrightnessText, 0, kBrightnessRange);
    m_contrast = AddSlider(grid, kContrastText, kPercent, kPercent, "%");
    m_hue = AddSlider(grid, kHueText, 0, kHueRange);
    m_saturation = AddSlider(grid, kSaturationText, kPercent, kPercent, "%");
    // Sets all four sliders, so it can run only after the last of them exists.
    ShowColours(m_edited);
    AddButtonRow(grid);

    auto* note = new QLabel(Tr(kNoteText));
    note->setWordWrap(true);
    AddWideRow(grid, note);
    // The empty row after the last one takes the spare height and keeps the controls together at
    // the top.
    grid.setRowStretch(grid.rowCount(), 1);
    return true;
}

void CMpeg2DecSettingsWnd::AddDeinterlaceRow(QGridLayout& grid)
{
    m_deinterlace = new QComboBox;
    // The index of an entry is cast to and from `DeinterlaceMethod`, so the order here has to
    // follow the values of that enumeration.
    m_deinterlace->addItems({"Auto", "Weave", "Blend", "Bob", "Field Shift"});
    // A method beyond the last entry leaves the list on its first one.
    if (m_edited.deinterlaceMethod <= DeinterlaceMethod::FieldShift)
        m_deinterlace->setCurrentIndex(int(m_edited.deinterlaceMethod));
    // `toggled` reports only later changes, so the initial state is set by hand.
    m_deinterlace->setDisabled(m_edited.interlaced);
    connect(m_interlaced, &QCheckBox::toggled, m_deinterlace, &QWidget::setDisabled);

    const int row = grid.rowCount();
    grid.addWidget(new QLabel(Tr(kDeinterlacingText)), row, kLabelColumn);
    grid.addWidget(m_deinterlace, row, kControlColumn, Qt::AlignLeft);
}

void CMpeg2DecSettingsWnd::AddButtonRow(QGridLayout& grid)
{
    auto* expand = new QPushButton("TV->PC");
    connect(expand, &QPushButton::clicked, this, [this] {
        // Only these two sliders move; hue and saturation keep their values.
        m_brightness->setValue(kTvToPcBrightness);
        m_contrast->setValue(kTvToPcContrast);
    });
    auto* reset = new QPushButton(Tr(kResetText));
    // Default settings go to the four colour sliders alone; the check boxes and the deinterlacing
    // method stay as they are.
    connect(reset, &QPushButton::clicked, this, [this] { ShowColours({}); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {expand, reset}) {
        // Otherwise Enter in a surrounding dialog could press one of these buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    grid.addLayout(buttons, grid.rowCount(), kControlColumn, Qt::AlignCenter);
}

void CMpeg2DecSettingsWnd::ShowColours(const Mpeg2DecSettings& settings)
{
    // Contrast and saturation are factors in the settings and percentages on the sliders, so 1.0
    // shows as 100. Rounding keeps a product just below 116 from being cut to 115. The sliders
    // limit whatever lies outside their range.
    m_brightness->setValue(int(std::lround(settings.brightness)));
    m_contrast->setValue(int(std::lround(settings.contrast * kPercent)));
    m_hue->setValue(int(std::lround(settings.hue)));
    m_saturation->setValue(int(std::lround(settings.saturation * kPercent)));
}

void CMpeg2DecSettingsWnd::TearDownControls()
{
    // The reverse of `ShowColours`, plus the list and the check boxes: 116 on the contrast slider
    // becomes 1.16. It reads through the control pointers, so it may run only while the controls
    // exist.
    m_edited = {.deinterlaceMethod = DeinterlaceMethod(m_deinterlace->currentIndex()),
                .brightness = float(m_brightness->value()),
                .contrast = float(m_contrast->value()) / kPercent,
                .hue = float(m_hue->value()),
                .saturation = float(m_saturation->value()) / kPercent,
                .forcedSubtitles = m_forcedSubtitles->isChecked(),
                .planarYuv = m_planarYuv->isChecked(),
                .interlaced = m_interlaced->isChecked()};
}

bool CMpeg2DecSettingsWnd::ApplyChanges()
{
    // `TearDownControls` only reads the controls and destroys nothing, so it also serves to fetch
    // the latest values while the page stays open. Without controls, `m_edited` already holds the
    // values from the last teardown or from `ConnectObjects`.
    if (HasControls())
        TearDownControls();
    m_filter->SetDeinterlaceMethod(m_edited.deinterlaceMethod);
    m_filter->SetBrightness(m_edited.brightness);
    m_filter->SetContrast(m_edited.contrast);
    m_filter->SetHue(m_edited.hue);
    m_filter->SetSaturation(m_edited.saturation);
    m_filter->SetForcedSubtitles(m_edited.forcedSubtitles);
    m_filter->SetPlanarYUV(m_edited.planarYuv);
    m_filter->SetInterlaced(m_edited.interlaced);
    return true;
}
