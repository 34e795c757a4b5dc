#pragma once

#include "content/VCamConfig.h"
#include "platform/base/Profile.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/PropertyGrid.h"

#include <functional>

/// What the product's options show, as stored in "Settings" and in the camera's record.
struct ProductOptions {
    VCamConfig output;
    int aspectMode = 0; ///< "RatioID2": 0 output size, 1 source size, 2 to 10 fixed ratios.
    QString workFolder;
    QString idleImage;
    bool closeToTray = false;
    bool blackWhenClosed = true;
    bool blackAtExit = true;
    bool pauseWhenSeekMovie = true;
    bool horizontalFix = false;

    static ProductOptions Load(const Profile& settings);
    /// Writes every value, the work folder only when it exists; false when one could not be written.
    bool Save(Profile& settings) const;
    /// Whether the work folder is set and exists; a recording goes elsewhere otherwise.
    bool HasWorkFolder() const;
};

/// The product's page of the options: the size and rate of the mixed picture, its shape, the work folder, the idle
/// picture, and the main window's flags.
class QuelvoPPOption : public QWidget {
    Q_OBJECT

public:
    QuelvoPPOption(Profile settings, QWidget* parent = nullptr);

    const ProductOptions& Options() const { return m_options; }
    CPropertyGrid& Grid() { return m_grid; }
    /// Runs before the values are applied: the application closes the media there.
    std::function<void()> beforeApply;
    /// Hands the applied values to the running program.
    std::function<void(const ProductOptions&)> applied;

    bool IsModified() const { return m_modified; }
    /// Stores the values and hands them on. False when they could not be stored.
    bool OnApply();

private:
    void Build();
    void Read(CPropertyGridItem& item);

    Profile m_settings;
    ProductOptions m_options;
    CPropertyGrid m_grid;
    bool m_modified = false;
    LanguageTexts m_texts{*this};
};

/// Puts the stored values into the running product. The recording folder stays as it was unless `HasWorkFolder`.
void ApplyProductOptions(const ProductOptions& options);
