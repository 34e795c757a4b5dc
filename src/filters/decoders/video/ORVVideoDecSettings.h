#pragma once

#include "platform/base/Com.h"

#include <thread>

struct ORVVideoDecSettings {
    static constexpr const char* kFilterName = "ORV Video Decoder";

    int threadNumber = int(std::thread::hardware_concurrency());
    int discardMode = 0;      ///< An `AVDiscard`: the pictures whose loop filter is skipped.
    int errorRecognition = 1; ///< 0 none, 1 careful, 2 compliant, 3 and more aggressive.
    int idctAlgo = 0;         ///< One of libavcodec's FF_IDCT values.
    uint32_t activeCodecs = 0x3FFF;
    int arMode = 1; ///< 0 ignores the aspect that the stream gives.

    void ForEach(auto visit)
    {
        visit("ThreadNumber", threadNumber);
        visit("DiscardMode", discardMode);
        visit("ErrorRecognition", errorRecognition);
        visit("IDCTAlgo", idctAlgo);
        visit("ActiveCodecs", activeCodecs);
        visit("ARMode", arMode);
    }
};

/// Callable from any thread. The decoding options hold from the next decoder that is opened; the thread number and the
/// active codecs are only kept.
struct IORVVideoDecFilter : virtual IUnknown {
    static constexpr IID kIid = "CDC3B5B3-A8B0-4C70-A805-9FC80CDEF262"_guid;

    virtual void SaveSettings() = 0;
    virtual void SetThreadNumber(int value) = 0;
    virtual int GetThreadNumber() const = 0;
    virtual void SetDiscardMode(int value) = 0;
    virtual int GetDiscardMode() const = 0;
    virtual void SetErrorRecognition(int value) = 0;
    virtual int GetErrorRecognition() const = 0;
    virtual void SetIDCTAlgo(int value) = 0;
    virtual int GetIDCTAlgo() const = 0;
    virtual void SetActiveCodecs(uint32_t value) = 0;
    virtual uint32_t GetActiveCodecs() const = 0;
    virtual void SetARMode(int value) = 0;
    virtual int GetARMode() const = 0;

    /// Empty outside a graph; else null, since every picture is decoded in software.
    virtual std::optional<GUID> GetDxvaDecoderId() const = 0;
    /// Empty when the machine has no video card.
    virtual QString GetVideoCardText() const = 0;
};
