#pragma once

#include "filters/decoders/pages/InternalPropertyPage.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/ui/UiString.h"

/// The page that tells, for any filter, what each of its pins is connected to and what it can carry.
class CPinInfoWnd final : public CInternalPropertyPageWnd {
public:
    static constexpr UiString kTitle{"Pin Info", "引脚信息", "接腳資訊"};
    static PropertyPageInfo PageInfo() { return {Tr(kTitle), {500, 300}}; }

    bool ConnectObjects(const Objects& objects) override;
    void DisconnectObjects() override { m_filter = nullptr; }
    bool BuildControls() override;

private:
    ComPtr<IBaseFilter> m_filter;
};
