#include "platform/stock/capture/ChosenFormat.h"

std::optional<CMediaType> ChosenCaptureFormat::Get() const
{
    const std::scoped_lock lock(m_mutex);
    return m_chosen;
}

HRESULT ChosenCaptureFormat::Choose(CSourceStream& pin, const CMediaType& type)
{
    const ComPtr<IPin> peer = pin.ConnectedTo();
    if (peer && peer->QueryAccept(type) != S_OK)
        return VFW_E_INVALIDMEDIATYPE;
    {
        const std::scoped_lock lock(m_mutex);
        m_chosen = type;
    }
    return peer && pin.Filter().Graph() ? pin.Filter().ReconnectPin(pin, &type) : S_OK;
}

CMediaType ChosenCaptureFormat::Current(CSourceStream& pin, const CMediaType& fallback) const
{
    if (pin.IsConnected())
        return pin.CurrentMediaType();
    return Get().value_or(fallback);
}

std::vector<CMediaType> ChosenCaptureFormat::ChosenFirst(std::vector<CMediaType> offered) const
{
    if (const std::optional<CMediaType> chosen = Get())
        offered.insert(offered.begin(), *chosen);
    return offered;
}
