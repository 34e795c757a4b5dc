#pragma once

#include "platform/graph/BasePin.h"
#include "platform/stock/ffmpeg/Container.h"

#include <thread>

/// Splits the formats that have no splitter of their own: AVI, ASF, WAV, FLAC, AIFF and the like.
///
/// One thread reads, and each output delivers on a thread of its own. Reading goes on for as long as any output runs
/// short, so a stream that is held up or not connected does not starve the others.
class CStockDemultiplexer final : public CBaseFilter {
public:
    CStockDemultiplexer();
    ~CStockDemultiplexer() override;

    std::vector<CBasePin*> Pins() override;
    HRESULT Stop() override;
    HRESULT Pause() override;

private:
    class InputPin;
    class OutputPin;

    void FinalRelease() override { Stop(); }

    HRESULT Open(IPin& source);
    void Close();
    std::vector<OutputPin*> ConnectedOutputs();

    Segment RequestedSegment() const;
    HRESULT Seek(const OutputPin& caller, SeekPosition current, SeekPosition stop);
    HRESULT SetRate(double rate);

    void StartReading();
    void StopReading();
    void ReadSegment(std::stop_token stop, Segment segment, std::vector<OutputPin*> outputs);
    static bool WantsMore(const std::vector<OutputPin*>& outputs);

    const std::unique_ptr<InputPin> m_input;
    ComPtr<IAsyncReader> m_reader;
    std::unique_ptr<ffmpeg::Container> m_container; ///< The reading thread's, while there is one.
    std::atomic<REFERENCE_TIME> m_duration = 0;     ///< 0 when unknown.
    SeekEchoFilter m_seekEchoes;
    CAMEvent m_wake; ///< Set when an output has made room, or reading is to stop.
    std::jthread m_thread;

    mutable std::mutex m_mutex; ///< Innermost; guards the members below.
    Segment m_requested;
    std::vector<std::unique_ptr<OutputPin>> m_outputs;
    std::vector<std::unique_ptr<OutputPin>> m_retired; ///< Of earlier files; others may still point at them.
};
