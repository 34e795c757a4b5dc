/*
 * Declares a page that only displays, so it overrides neither `ApplyChanges` nor
 * `TearDownControls`.
 */
#pragma once

#include "filters/decoders/pages/InternalPropertyPage.h"
#include "filters/decoders/video/ORVVideoDecSettings.h"

/// Shows the state of hardware decoding and the video card.
class CORVVideoDecSettingsWnd final : public CInternalPropertyPageWnd {
public:
    static constexpr CLSID kClsid = "D5AA0389-D274-48E1-BF50-ACB05A56DDE0"_guid;
    static PropertyPageInfo PageInfo() { return {"Settings", {320, 300}}; }

    bool ConnectObjects(const Objects& objects) override;
    void DisconnectObjects() override { m_filter = nullptr; }
    bool BuildControls() override;

private:
    // Set by `ConnectObjects` before `BuildControls` reads from it.
    ComPtr<IORVVideoDecFilter> m_filter;
};
