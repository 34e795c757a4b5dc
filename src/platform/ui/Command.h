/*
 * Names commands by number and lets a block of consecutive numbers be handled as one range with
 * indexes from 0. Some blocks fill gaps in the enumeration and have no enumerators, so their
 * commands are made by a cast, which is valid because the underlying type is fixed. A new number
 * must therefore avoid the ranges at the end as well as the enumerators.
 */
#pragma once

#include <cstdint>

/// What the user can ask of the player. The numbers leave the process, in the stored key table, the web remote's pages
/// and the remote controls' buttons, so they never change.
enum class Command : uint16_t {
    // Must stay 0: a menu item without a command property reads as 0, and
    // `CommandRouter::CommandOf` turns that into `None`.
    None = 0,

    OpenFile = 800,
    OpenDvd = 801,
    OpenDevice = 802,
    CloseMedia = 803,
    Close = 804,
    SaveImage = 806,
    SaveImageWithoutAsking = 807,
    SaveThumbnails = 808,
    LoadSubtitles = 809,
    SaveSubtitles = 810,
    Properties = 814,
    Convert = 815,
    Exit = 816,

    ToggleCaptionAndMenu = 817,
    // 818 to 822, skipped here, belong to `kControlBarToggles`. The range is hemmed in by 817 and
    // 823, so it cannot grow at either end without taking a number in use.
    ToggleSubresyncBar = 823,
    ToggleCaptureBar = 825,
    ToggleShaderEditorBar = 826,
    HideCaptionAndControls = 827,
    ShowCaptionAndSeekBar = 828,
    ShowCaptionAndAllControls = 829,
    Fullscreen = 830,
    FullscreenKeepingResolution = 831,
    Zoom50 = 832,
    Zoom100 = 833,
    Zoom200 = 834,
    VideoFrameHalf = 835,
    VideoFrameNormal = 836,
    VideoFrameDouble = 837,
    VideoFrameStretch = 838,
    VideoFrameInside = 839,
    VideoFrameOutside = 840,
    KeepAspectRatio = 841,
    CorrectMonitorDesktopAspectRatio = 842,
    // Follows directly on `kAspectRatioCommands`, which ends at 859, so that range cannot be
    // extended upwards.
    NextAspectRatio = 860,
    PanScanReset = 861,
    PanScanIncreaseSize = 862,
    PanScanDecreaseSize = 863,
    PanScanIncreaseWidth = 864,
    PanScanDecreaseWidth = 865,
    PanScanIncreaseHeight = 866,
    PanScanDecreaseHeight = 867,
    PanScanMoveLeft = 868,
    PanScanMoveRight = 869,
    PanScanMoveUp = 870,
    PanScanMoveDown = 871,
    PanScanMoveUpLeft = 872,
    PanScanMoveUpRight = 873,
    PanScanMoveDownLeft = 874,
    PanScanMoveDownRight = 875,
    PanScanCenter = 876,
    RotateAddX = 877,
    RotateSubtractX = 878,
    RotateAddY = 879,
    RotateSubtractY = 880,
    RotateAddZ = 881,
    RotateSubtractZ = 882,
    OnTopNever = 883,
    OnTopAlways = 884,
    OnTopWhilePlaying = 885,
    Options = 886,

    Play = 887,
    Pause = 888,
    PlayPause = 889,
    Stop = 890,
    FrameStep = 891,
    FrameStepBack = 892,
    GoTo = 893,
    DecreaseRate = 894,
    IncreaseRate = 895,
    ResetRate = 896,
    JumpBackwardKeyFrame = 897,
    JumpForwardKeyFrame = 898,
    JumpBackwardSmall = 899,
    JumpForwardSmall = 900,
    JumpBackwardMedium = 901,
    JumpForwardMedium = 902,
    JumpBackwardLarge = 903,
    JumpForwardLarge = 904,
    IncreaseAudioDelay = 905,
    DecreaseAudioDelay = 906,
    VolumeUp = 907,
    VolumeDown = 908,
    VolumeMute = 909,

    PreviousPlaylistItem = 918,
    NextPlaylistItem = 919,
    SkipBack = 920,
    SkipForward = 921,
    DvdTitleMenu = 922,
    DvdRootMenu = 923,
    DvdSubtitleMenu = 924,
    DvdAudioMenu = 925,
    DvdAngleMenu = 926,
    DvdChapterMenu = 927,
    DvdMenuLeft = 928,
    DvdMenuRight = 929,
    DvdMenuUp = 930,
    DvdMenuDown = 931,
    DvdMenuActivate = 932,
    DvdMenuBack = 933,
    DvdMenuLeave = 934,
    ShowUsage = 940,

    About = 942,
    PostOpenMedia = 946,
    PostCloseMedia = 947,
    ShortPlayerMenu = 948,
    LongPlayerMenu = 949,
    FiltersMenu = 950,
    ToggleSubtitles = 955,
    NextOgmAudio = 956,
    PreviousOgmAudio = 957,
    NextOgmSubtitle = 958,
    PreviousOgmSubtitle = 959,
    NextDvdAngle = 960,
    PreviousDvdAngle = 961,
    NextDvdAudio = 962,
    PreviousDvdAudio = 963,
    NextDvdSubtitle = 964,
    PreviousDvdSubtitle = 965,
    ToggleDvdSubtitles = 966,

    ZoomAutoFit = 967,
    QuickOpenFile = 968,
    IncreaseVolumeBoost = 969,
    DecreaseVolumeBoost = 970,
    MinimumVolumeBoost = 971,
    MaximumVolumeBoost = 972,

    // `kPanScanPresetCommands` lies between this number and the next enumerator, at 4100 to 4199,
    // which gives it 100 places.
    ReloadSubtitles = 2302,

    // The block from 24600 to 24699, above these two, is taken by `kMusicAddToCommands`.
    DecreaseSubtitleDelay = 24000,
    IncreaseSubtitleDelay = 24001,
    // From here on the numbers exceed 32767, so a signed 16-bit variable cannot hold them; the
    // unsigned type reaches 65535.
    ToggleD3DFullscreen = 32779,

    OpenDirectory = 33208,
    TopbarOpenFile = 33254,
    PlaySkin = 33286,
    VolumeOn = 33287,
    VolumeOff = 33288,
    VideoRepeat = 33289,
    AudioChannel = 33290,

    PreviewPhoto = 33399,
    PreviewRecordStart = 33400,
    PreviewRecordPause = 33401,
    PreviewRecordStop = 33402,
    PreviewCancelEffect = 33403,
    PreviewEnlarge = 33404,
    PreviewDecrease = 33405,
    PreviewNormalSize = 33406,
    PreviewCancel3D = 33407,
    PreviewCancelCapture = 33408,
    PreviewCancelPip = 33409,
    PreviewPauseCamera = 33410,

    MusicItemCheckAll = 33417,
    MusicItemRemove = 33418,
    MusicItemAddTo = 33419,
    MusicItemEmpty = 33422,
    MusicItemAdd = 33423,
    MusicItemShowLyrics = 33426,
    MusicButtonPlay = 33429,
    MusicButtonSearch = 33430,
    MusicCloseGroupItem = 33432,
    MusicRenameGroupItem = 33434,
    MusicCopyName = 33444,
    MusicCopyArtist = 33445,
    MusicItemDownloadPause = 33448,
    MusicItemClose = 33456,
    // Out of numeric order: 24728 lies just above the end of `kMusicAddToCommands`, so that range
    // has room to grow only up to 24727.
    MusicButtonRecord = 24728,
};

/// Consecutive commands that share their handlers, such as the items of a menu that is built at run time.
struct CommandRange {
    // Both ends belong to the range, and `first` must not be above `last`. A single command is a
    // range whose ends are equal, which is how `CommandRouter` stores one.
    Command first;
    Command last;

    // For 818 to 822 this is (822 - 818) + 1 = 5.
    constexpr int Size() const { return IndexOf(last) + 1; }
    constexpr bool Contains(Command command) const { return command >= first && command <= last; }
    // Counts from 0: 853 in the range 850 to 859 gives 3, and `At(3)` gives 853 back. Nothing is
    // checked, so ask `Contains` first: 849 would give -1. Likewise `At(5)` on the five control
    // bar toggles would give 823, which is `ToggleSubresyncBar`.
    constexpr int IndexOf(Command command) const { return int(command) - int(first); }
    /// `index` must be below `Size()`.
    constexpr Command At(int index) const { return Command(int(first) + index); }
};

/// The favourite lists of the music box, by their place in the favourites group.
inline constexpr CommandRange kMusicAddToCommands{Command(24600), Command(24699)};
/// Bit (index) of the visible control bars.
inline constexpr CommandRange kControlBarToggles{Command(818), Command(822)};
/// The aspect-ratio overrides; only the first six have a ratio.
inline constexpr CommandRange kAspectRatioCommands{Command(850), Command(859)};
/// The stored pan-and-scan presets, then one that edits them.
inline constexpr CommandRange kPanScanPresetCommands{Command(4100), Command(4199)};
