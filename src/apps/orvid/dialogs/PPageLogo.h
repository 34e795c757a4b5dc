#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;

/// The picture shown while nothing plays: one of the built-in logos, or an image file.
class CPPageLogo : public CPPageBase {
    Q_OBJECT

public:
    CPPageLogo();
    void OnInitDialog() override;
    bool OnApply() override;

    /// Steps through the built-in logos: a negative step to the next one, a positive to the one before, round.
    void Step(int delta);
    void ShowInternal();
    void ShowExternal();
    int CurrentId() const;
    const QLabel& Preview() const { return *m_preview; }
    const QLabel& Credit() const { return *m_credit; }

    /// Asks the view to show the logo that Apply stored.
    std::function<void()> reloadLogo;

private:
    QButtonGroup* m_kind;
    QLabel *m_preview, *m_credit;
    QLineEdit* m_file;
    size_t m_current = 0;
};
