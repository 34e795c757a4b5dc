#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <array>
#include <functional>
#include <optional>

#include <QStringList>

class QCheckBox;
class QSlider;

/// The limits of one picture property, as the mixer gives them.
struct ColorRange {
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
};

/// Brightness, contrast, hue, saturation: the order of the values handed to `applyColors`.
struct ColorValues {
    float brightness = 0, contrast = 1, hue = 0, saturation = 1;
};

/// Remembered positions, the on-screen display and the picture's colours, previewed on the playing video.
class CPPageQuillon : public CPPageBase {
    Q_OBJECT

public:
    /// `range` gives the limits of property 1 (brightness), 2 (contrast), 4 (hue) or 8 (saturation).
    using RangeOf = std::function<std::optional<ColorRange>(uint32_t property)>;
    explicit CPPageQuillon(RangeOf range);
    void OnInitDialog() override;
    bool OnApply() override;
    /// Puts the stored colours back on the video, undoing the preview.
    void OnCancel() override;
    /// Moves the sliders to the defaults and shows them; the page stays unmodified.
    void Reset();

    ColorValues Values() const { return m_values; }
    QSlider& Slider(size_t property) const { return *m_sliders[property]; }

    /// Shows the colours on the video.
    std::function<void(const ColorValues&)> applyColors;

    /// The program and arguments that run the program's receiver set-up switch (`/installrx17` or `/uninstallrx17`)
    /// as the administrator.
    static QStringList ElevatedCommand(const QString& program, const QString& word);

private:
    void ReadSliders();
    void UpdateEnabled();
    void RunElevated(const QString& word);

    RangeOf m_range;
    QCheckBox *m_dvdPos, *m_filePos, *m_osd;
    std::array<QSlider*, 4> m_sliders{}; ///< In the order of `ColorValues`.
    ColorValues m_values;
};
