/*
 * Passes sound and picture calls to the filters that are in the graph at that moment: a setter
 * goes round the filters until one fails, a getter takes the first answer. No value is stored
 * here, so a filter added later does not get an earlier volume from this class.
 */
#include "platform/graph/GraphControls.h"

namespace {

/// The first answer that is not a failure.
template <class Interface, class Value>
Result<Value> AskFilters(IFilterGraph& graph, Result<Value> (Interface::*question)())
{
    // Stays E_NOINTERFACE if no filter has the interface. If those that have it all fail, the last
    // failure is returned.
    Result<Value> answer = Failure{E_NOINTERFACE};
    for (IBaseFilter* filter : graph.EnumFilters()) {
        if (const auto control = ComQuery<Interface>(filter); control && !answer)
            answer = (*control.*question)();
    }
    return answer;
}

} // namespace

void* GraphControls::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IBasicAudio, IBasicVideo>(this, iid);
}

HRESULT GraphControls::SetOnAll(HRESULT (IBasicAudio::*setter)(int), int value)
{
    HRESULT result = E_NOINTERFACE;
    for (IBaseFilter* filter : m_graph.EnumFilters()) {
        // A failure ends the round: filters already set keep the new value.
        if (const auto audio = ComQuery<IBasicAudio>(filter))
            RETURN_IF_FAILED(result = (*audio.*setter)(value));
    }
    return result;
}

Result<int> GraphControls::GetVolume()
{
    return AskFilters(m_graph, &IBasicAudio::GetVolume);
}

Result<int> GraphControls::GetBalance()
{
    return AskFilters(m_graph, &IBasicAudio::GetBalance);
}

Result<QSize> GraphControls::GetVideoSize()
{
    return AskFilters(m_graph, &IBasicVideo::GetVideoSize);
}

Result<QSize> GraphControls::GetPreferredAspectRatio()
{
    return AskFilters(m_graph, &IBasicVideo::GetPreferredAspectRatio);
}

Result<Bytes> GraphControls::GetCurrentImage()
{
    return AskFilters(m_graph, &IBasicVideo::GetCurrentImage);
}
