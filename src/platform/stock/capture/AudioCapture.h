#pragma once

// The sound input devices as capture filters: each device offers interleaved 16-bit PCM, 44 100 Hz stereo first.

#include "platform/graph/ClassIds.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/graph/SourceFilter.h"

#include <QStringList>

#include <string>
#include <vector>

/// The input lines of a capture device, of which one is enabled.
struct IAudioInputLines : virtual IUnknown {
    static constexpr IID kIid = "54C39221-8380-11D0-B3F0-00AA003761C5"_guid;

    virtual QStringList Lines() = 0;
    virtual QString EnabledLine() = 0;
    /// E_INVALIDARG for a name that is not one of the lines.
    virtual HRESULT EnableLine(const QString& line) = 0;
};

/// Where a capture device's sound comes from.
struct IAudioInputSource : virtual IUnknown {
    static constexpr IID kIid = "453AA9EB-A67F-414B-B287-ED905CAEB692"_guid;

    /// Whether the device is the sound server's default source, whichever that is now, rather than a card of its own.
    virtual bool ReadsServerDefault() = 0;
};

class CAudioCaptureStream;

class CAudioCaptureFilter final : public CSource,
                                  public IAudioInputLines,
                                  public IAudioInputSource,
                                  public IAMFilterMiscFlags {
public:
    static constexpr CLSID kClsid = CLSID_AudioRecord;
    /// Every device has it; the system does not tell its inputs apart.
    static constexpr char16_t kCaptureLine[] = u"Capture";

    /// `device` is the sound library's name for the device; a `serverSource` names one of the sound server's inputs,
    /// read through the server, in its place.
    explicit CAudioCaptureFilter(QString device, std::string serverSource = {});
    ~CAudioCaptureFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    QStringList Lines() override { return {QString::fromUtf16(kCaptureLine)}; }
    QString EnabledLine() override { return QString::fromUtf16(kCaptureLine); }
    HRESULT EnableLine(const QString& line) override;

    bool ReadsServerDefault() override;
    /// A live source, which a graph keeps while nothing is connected to it yet.
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

private:
    const QString m_device;
    const bool m_serverSource;
    std::unique_ptr<CAudioCaptureStream> m_stream;
};

/// A sound input that can be opened.
struct AudioInputDevice {
    /// The name that the lists show.
    QString name;
    /// The sound server's name of the input, read through the server; empty for a device of the sound library.
    std::string serverSource;
};

/// The sound inputs that can be opened now: beside a sound server, its default and each of its inputs (never the raw
/// cards, which it holds); without one, the sound library's devices.
std::vector<AudioInputDevice> AudioInputDevices();

/// Lists the sound inputs in the audio input category.
void RegisterAudioCaptureDevices();
