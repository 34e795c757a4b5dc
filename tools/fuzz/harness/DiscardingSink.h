#pragma once

#include "platform/graph/BaseFilter.h"
#include "platform/graph/BasePin.h"

/// Takes any stream and drops it. Not a renderer: the graph neither waits for it to cue nor for its end, so it suits
/// a stream that may never carry a sample, such as closed captions.
class CDiscardingSink final : public CBaseFilter {
public:
    CDiscardingSink() : CBaseFilter({}), m_input(*this) {}

    std::vector<CBasePin*> Pins() override { return {&m_input}; }
    IPin& Input() { return m_input; }

private:
    struct InputPin final : CBaseInputPin {
        explicit InputPin(CBaseFilter& filter) : CBaseInputPin(filter, "In") {}
        HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
    } m_input;
};
