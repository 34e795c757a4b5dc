/*
 * Declares the settings page of the MPEG-2 decoder, which edits a private copy of the settings and
 * hands it to the filter only when changes are applied.
 */
#pragma once

#include "filters/decoders/mpeg2/Mpeg2DecSettings.h"
#include "filters/decoders/pages/InternalPropertyPage.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QSlider;

class CMpeg2DecSettingsWnd final : public CInternalPropertyPageWnd {
public:
    static constexpr CLSID kClsid = "E5FB6957-65E6-491B-BB37-B25C9FE3BEA7"_guid;
    static PropertyPageInfo PageInfo() { return {"Settings", {320, 240}}; }

    bool ConnectObjects(const Objects& objects) override;
    void DisconnectObjects() override { m_filter = nullptr; }
    bool BuildControls() override;
    void TearDownControls() override;
    bool ApplyChanges() override;

private:
    void AddDeinterlaceRow(QGridLayout& grid);
    void AddButtonRow(QGridLayout& grid);
    void ShowColours(const Mpeg2DecSettings& settings);

    /* Set from a successful `ConnectObjects` until `DisconnectObjects`; `ApplyChanges` uses it
       unchecked. */
    ComPtr<IMpeg2DecFilter> m_filter;
    /* The values as last read from the filter or from the controls; they outlast the controls. */
    Mpeg2DecSettings m_edited;

    /* These pointers do not own the controls, which belong to the window through its layout. They
       may be used only between `BuildControls` and the destruction of the controls. */
    QCheckBox* m_planarYuv = nullptr;
    QCheckBox* m_interlaced = nullptr;
    QCheckBox* m_forcedSubtitles = nullptr;
    QComboBox* m_deinterlace = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_contrast = nullptr;
    QSlider* m_hue = nullptr;
    QSlider* m_saturation = nullptr;
};
