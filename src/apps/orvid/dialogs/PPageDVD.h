#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <cstdint>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;

/// Where discs are looked for, the languages the DVD navigator prefers and the speaker set-up.
class CPPageDVD : public CPPageBase {
    Q_OBJECT

public:
    CPPageDVD();
    void OnInitDialog() override;
    bool OnApply() override;

    /// Which language the list edits.
    enum class LanguageFor { Menu, Audio, Subtitles };
    void ChooseLanguageFor(LanguageFor which);
    QListWidget& Languages() const { return *m_languages; }

private:
    uint32_t& Chosen();
    void SelectChosen();
    void UpdateEnabled();

    QButtonGroup *m_location, *m_languageFor;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QListWidget* m_languages;
    uint32_t m_lang[3] = {};
};
