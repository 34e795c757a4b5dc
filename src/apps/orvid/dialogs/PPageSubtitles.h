#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

/// Where the built-in renderer places subtitles, the delay step, and how far it draws ahead.
class CPPageSubtitles : public CPPageBase {
    Q_OBJECT

public:
    CPPageSubtitles();
    void OnInitDialog() override;
    bool OnApply() override;

    /// Hands the current subtitle to the renderer again, with the default style.
    std::function<void()> reapply;

private:
    void UpdateEnabled();

    QCheckBox *m_override, *m_pow2;
    QSpinBox *m_horizontal, *m_vertical, *m_ahead;
    QLineEdit* m_delay;
    QComboBox* m_maxRes;
    QWidget* m_placement = nullptr;
    int m_delayAccepted = 0;
};
