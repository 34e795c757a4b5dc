#pragma once

// How a multiplexer is told which stream leads and how the streams are laid side by side in its file.

#include "platform/base/Com.h"
#include "platform/base/Time.h"

/// An AVI multiplexer's settings.
struct IConfigAviMux : virtual IUnknown {
    static constexpr IID kIid = "5ACD6AA0-F482-11CE-8B67-00AA00A3F1A6"_guid;

    /// The input whose stream's length the others are stretched to; -1 for none.
    virtual HRESULT SetMasterStream(int stream) = 0;
    virtual int GetMasterStream() = 0;
    /// With compatibility, an index of the old kind only, which readers of files below 1 GB alone take.
    virtual HRESULT SetOutputCompatibilityIndex(bool compatible) = 0;
    virtual bool GetOutputCompatibilityIndex() = 0;
};

enum class InterleavingMode {
    None = 0,         ///< Each sample as it comes.
    Capture = 1,      ///< Interleaved, for a live source.
    Full = 2,         ///< Interleaved exactly.
    NoneBuffered = 3, ///< As it comes, in large writes.
};

struct IConfigInterleaving : virtual IUnknown {
    static constexpr IID kIid = "BEE3D220-157B-11D0-BD23-00A0C911CE86"_guid;

    /// E_NOTIMPL for a mode the multiplexer does not have.
    virtual HRESULT SetMode(InterleavingMode mode) = 0;
    virtual InterleavingMode GetMode() = 0;
    virtual HRESULT SetInterleaving(REFERENCE_TIME leave, REFERENCE_TIME preroll) = 0;
};
