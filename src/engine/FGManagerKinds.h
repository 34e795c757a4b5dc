#pragma once

// The graph managers that the program makes. Each reads the settings once, when it is made.

#include "engine/FGManager.h"

/// Values of the setting "AudioRendererType" that name no device.
inline constexpr QStringView kNullAudioRendererName = u"Null Audio Renderer (Any)";
inline constexpr QStringView kNullUncompressedAudioRendererName = u"Null Audio Renderer (Uncompressed)";

/// Knows our own filters and the user's outside ones.
class CFGManagerCustom : public CFGManager {
public:
    CFGManagerCustom();

    HRESULT AddFilter(IBaseFilter& filter, const QString& name) override;

protected:
    const std::shared_ptr<const AppSettings> m_settings;
};

/// Adds the user's renderers, at merits above those of all registered ones.
class CFGManagerPlayer : public CFGManagerCustom {
public:
    explicit CFGManagerPlayer(QWidget* videoWindow = nullptr);

    HRESULT ConnectDirect(IPin& output, IPin& input, const CMediaType* type) override;

protected:
    QWidget* const m_videoWindow;
    const Merit64 m_videoMerit;
    const Merit64 m_audioMerit;

private:
    DescriptorPtr ChosenVideoRenderer() const;
    DescriptorPtr ChosenAudioRenderer() const;
};

/// Its one source is a DVD navigator. The name is the disc's folder, or empty to let the navigator find a disc.
class CFGManagerDVD final : public CFGManagerPlayer {
public:
    explicit CFGManagerDVD(QWidget* videoWindow);

    HRESULT RenderFile(const QString& fileName) override;
    Result<ComPtr<IBaseFilter>> AddSourceFilter(const QString& fileName, const QString& filterName) override;
};

class CFGManagerCapture final : public CFGManagerPlayer {
public:
    using CFGManagerPlayer::CFGManagerPlayer;
};

/// For graphs that end in a multiplexer, and so need no renderers. Subtitle files open as sources of their own.
class CFGManagerMuxer final : public CFGManagerCustom {
public:
    CFGManagerMuxer();
};
