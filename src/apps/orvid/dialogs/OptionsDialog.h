#pragma once

#include "apps/orvid/dialogs/OptionPage.h"
#include "platform/ui/UiString.h"

#include <QDialog>

inline constexpr UiString kOptionsTitleText{"Options", "选项", "選項"};
inline constexpr UiString kOptionsNotSavedText{"The options could not be saved.", "无法保存选项。", "無法儲存選項。"};

/// The options window: the product's page above OK, Apply and Cancel. OK and Apply store what changed on the page,
/// which hands it to the program through its `beforeApply` and `applied`.
class COptionsDialog : public QDialog {
    Q_OBJECT

public:
    COptionsDialog(Profile settings, QWidget* parent);

    QuelvoPPOption& Page() const { return *m_page; }

    /// Shows the window until it is closed; OK applies the page.
    void Run();

private:
    /// A write that fails (a read-only settings file, a full disk) is told, not passed over.
    void Apply();

    QuelvoPPOption* m_page = nullptr;
};
