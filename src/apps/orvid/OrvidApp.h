#pragma once

#include "apps/orvid/app/AppCore.h"
#include "platform/base/Time.h"

#include <QApplication>

#include <array>
#include <memory>
#include <optional>

class CMainFrame;
class CProductContext;
class PicturePluginWarmStart;
class PortAudioWarmStart;
class RemoteReceiverReader;

/// The range of one picture property, as the renderer reports it when media opens.
struct ColorControlRange {
    uint32_t size = 24;
    uint32_t property = 0; ///< 1 brightness, 2 contrast, 4 hue, 8 saturation.
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
    float step = 0;
};

/// The program: starts the engine and the product's state, makes the main window, and tears both down at the end.
class COrvidApp : public QApplication {
    Q_OBJECT

public:
    COrvidApp(int& argc, char** argv);
    ~COrvidApp() override;

    /// Starts, runs the window until it closes, and ends; the exit code.
    int Run();

    static COrvidApp* Instance();
    CMainFrame* MainFrame() const { return m_frame; }
    QString Version() const { return m_version; }

    /// A clock in 100 ns units.
    static REFERENCE_TIME GetPerfCounter();
    /// For property 1, 2, 4 or 8; null for another.
    ColorControlRange* GetColorControlRange(uint32_t property);

private:
    bool InitInstance();
    void ExitInstance();

    /// The command line, the settings store, the hand-over and the remote controls.
    AppCore m_core;
    std::unique_ptr<CProductContext> m_product;
    /// The remote's receiver, read while the window stands.
    std::unique_ptr<RemoteReceiverReader> m_remote;
    /// The sound library, started once for the sessions that the start makes.
    std::unique_ptr<PortAudioWarmStart> m_soundStart;
    /// The toolkit's picture plug-ins, loaded beside the window's making.
    std::unique_ptr<PicturePluginWarmStart> m_pictureStart;
    CMainFrame* m_frame = nullptr;
    std::array<ColorControlRange, 4> m_colorRanges;
    QString m_version = "0.918";
};
