#pragma once

// The choices that settings can hold. They are stored as these numbers and loaded unchecked, so a setting may hold a
// number that has no name.

#include <cstdint>

/// Bits of `SrcFilters`: our own sources and their splitters.
enum class InternalSource : uint32_t {
    Cdda = 0x1,
    Vts = 0x4,
    Flic = 0x8,
    D2v = 0x10,
    DtsAc3 = 0x20,
    Matroska = 0x40,
    Shoutcast = 0x80,
    RealMedia = 0x100,
    Roq = 0x800,
    Ogg = 0x1000,
    Mpeg = 0x4000,
    MpegAudio = 0x10000,
    Dsm = 0x20000,
    Mp4 = 0x80000,
    Flv = 0x100000,
};

/// Bits of `TraFilters`: our own decoders.
enum class InternalDecoder : uint32_t {
    Mpeg1Video = 0x1,
    Mpeg2Video = 0x2,
    RealVideo = 0x4, ///< RoQ video too.
    RealAudio = 0x8, ///< RoQ audio too.
    MpegAudio = 0x10,
    Lpcm = 0x20,
    Ac3 = 0x40,
    Dts = 0x80,
    Aac = 0x100,
    Ps2Audio = 0x200,
    Vorbis = 0x800,
};

/// Bits of `FFmpegFilters`: the formats of the software video decoder.
enum class SoftwareVideoFormat : uint32_t {
    Flv = 0x4,
    Vp6 = 0x8,
    Xvid = 0x10,
    DivX = 0x20,
    Svq = 0x100,
    H263 = 0x200,
    Theora = 0x400,
    Amv = 0x800,
};

enum class VideoRendererKind {
    Default = 0,
    Old = 1,
    OverlayMixer = 2,
    Vmr7Windowed = 3,
    Vmr9Windowed = 4,
    Vmr7Renderless = 5,
    Vmr9Renderless = 6,
    Dxr = 7,
    NullAny = 8,
    NullUncompressed = 9,
    Evr = 10,
    EvrCustom = 11,
};

/// The renderer of the RealMedia and QuickTime engines.
enum class EngineRendererKind { Default, Dx7, Dx9 };

enum class SurfaceUsage { Offscreen, Texture2D, Texture3D };

/// The bicubic ones are named after their sharpness: A = -0.60, -0.75 and -1.00.
enum class ResizerKind { Nearest, Bilinear, BilinearShader, Bicubic60, Bicubic75, Bicubic100 };

enum class SubPicResolution { Desktop, Max1024x768, Max800x600, Max640x480, Max512x384, Max384x288 };

enum class VideoFrameMode { Half, Normal, Double, Stretch, TouchInside, TouchOutside };

enum class TitleBarStyle { FullPath, FileName, NoPrefix };

enum class OnTopMode { Never, Always, WhilePlaying };

enum class WindowShowState { Normal, Minimized, Maximized };

enum class ProcessPriority : uint32_t { Normal = 0x20, AboveNormal = 0x8000 };

/// Bits of `CmdLineFlags`, one for each switch of the command line.
enum CommandLineFlag : uint32_t {
    CL_OPEN = 0x1,
    CL_PLAY = 0x2,
    CL_CLOSE = 0x4,
    CL_STANDBY = 0x8,
    CL_HIBERNATE = 0x10,
    CL_SHUTDOWN = 0x20,
    CL_LOGOFF = 0x40,
    CL_FULLSCREEN = 0x80,
    CL_NEW = 0x100,
    CL_HELP = 0x200,
    CL_DVD = 0x400,
    CL_CD = 0x800,
    CL_ADD = 0x1000,
    CL_MINIMIZED = 0x2000,
    CL_REGVID = 0x4000,
    CL_REGAUD = 0x8000,
    CL_UNREGALL = 0x10000,
    CL_STARTVALID = 0x40000,
    CL_NOFOCUS = 0x80000,
    CL_FIXEDSIZE = 0x100000,
    CL_MONITOR = 0x200000,
    CL_INSTALLRX17 = 0x400000,
    CL_UNINSTALLRX17 = 0x800000,
    CL_D3DFS = 0x1000000,
    CL_ADMINOPTION = 0x2000000,
    CL_SLAVE = 0x4000000,
    CL_INIT = 0x8000000,
    CL_SETUP = 0x10000000,
    CL_REMOVE = 0x20000000,
    CL_DEVICE = 0x40000000,
    CL_RUNNOW = 0x80000000,
};
