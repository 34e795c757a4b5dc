/*
 * Declares the audio decoder's settings page, whose m_values stands between the filter and the
 * controls, so that the choices outlast both.
 */
#pragma once

#include "filters/decoders/audio/MpaDecSettings.h"
#include "filters/decoders/pages/InternalPropertyPage.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QRadioButton;

/// The audio decoder's page: the sample format, and what becomes of AC-3, DTS and AAC.
class CMpaDecSettingsWnd final : public CInternalPropertyPageWnd {
public:
    static constexpr CLSID kClsid = "24103041-884B-4772-B0D3-A600E7CBFEC7"_guid;

    static PropertyPageInfo PageInfo();

    bool ConnectObjects(const Objects& objects) override;
    void DisconnectObjects() override { m_filter = nullptr; }
    bool BuildControls() override;
    void TearDownControls() override;
    bool ApplyChanges() override;

private:
    struct Section;

    // The widgets belong to the page through its layout; these pointers do not own them and hold
    // only while the controls exist.
    struct SurroundControls {
        QComboBox* mode = nullptr;
        QCheckBox* lfe = nullptr;
        QRadioButton* spdif = nullptr;
        QCheckBox* dynamicRange = nullptr;

        // Packs the mode, LFE and SPDIF controls into one layout number; lfeFlag is the format's
        // own bit.
        MpaDecSettings::Surround Read(int lfeFlag) const;
    };

    SurroundControls AddSection(QGridLayout& grid, const Section& section);

    ComPtr<IMpaDecFilter> m_filter;
    /// What the controls show; it outlasts them.
    MpaDecSettings m_values;

    QComboBox* m_sampleFormat = nullptr;
    SurroundControls m_ac3;
    SurroundControls m_dts;
    QCheckBox* m_aacDownmix = nullptr;
};
