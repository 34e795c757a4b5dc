#pragma once

// The AVI multiplexer, over libavformat's: any number of inputs (one is always free), and "AVI Out", which writes the
// file through the file writer's `IStream`. Past 1 GB the file goes on in OpenDML's extended chunks. The file is whole
// once the inputs have ended or the graph stops.

#include "platform/graph/BasePin.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/MuxConfig.h"

#include <memory>
#include <mutex>
#include <vector>

inline constexpr CLSID CLSID_AviDest = "E2510970-F137-11CE-8B67-00AA00A3F1A6"_guid;

class CAviMuxFilter final : public CBaseFilter, public IConfigAviMux, public IConfigInterleaving {
public:
    static constexpr CLSID kClsid = CLSID_AviDest;

    CAviMuxFilter();
    ~CAviMuxFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override;

    HRESULT Stop() override;
    HRESULT Pause() override;

    HRESULT SetMasterStream(int stream) override;
    int GetMasterStream() override { return m_master; }
    HRESULT SetOutputCompatibilityIndex(bool compatible) override;
    bool GetOutputCompatibilityIndex() override { return m_compatible; }

    HRESULT SetMode(InterleavingMode mode) override;
    InterleavingMode GetMode() override { return m_mode; }
    HRESULT SetInterleaving(REFERENCE_TIME leave, REFERENCE_TIME preroll) override;

    /// Whether libavformat writes this type into AVI.
    static bool Takes(const CMediaType& type);

private:
    class InputPin;
    class OutputPin;
    struct Writing;
    friend InputPin;

    /// Called when an input is connected: one stays free.
    void AddFreeInput();
    HRESULT Write(InputPin& input, IMediaSample& sample);
    void InputEnded(InputPin& input);
    /// Writes the file's end and lets the file writer know; under the writing lock.
    void Finish(bool tellWriter);

    std::unique_ptr<OutputPin> m_output;
    mutable std::mutex m_pinsMutex; ///< Guards the list of inputs.
    std::vector<std::unique_ptr<InputPin>> m_inputs;

    std::atomic<int> m_master = -1;
    std::atomic<bool> m_compatible = true;
    std::atomic<InterleavingMode> m_mode = InterleavingMode::Capture;
    std::atomic<REFERENCE_TIME> m_leave = 0;

    std::mutex m_writingMutex; ///< Taken by the streaming threads one at a time; after the state lock.
    std::unique_ptr<Writing> m_writing;
};
