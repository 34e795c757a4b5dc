#pragma once

// What a DVD navigator offers: the commands that move on a disc, what can be read of the disc and of the place
// played, and the saved place that a later session restores. Titles, chapters and angles count from 1; audio and
// sub-picture streams from 0. Languages are the two lower-case letters of ISO 639-1, as a disc stores them; empty
// when the disc names none.
//
// Commands may be called from any thread but the navigator's own. They act on the disc at once; with `kDvdCmdBlock`
// they return only when the navigator has begun playing the new place.

#include "platform/base/Com.h"
#include "platform/base/Time.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The disc forbids the command where it is played, or it needs another domain.
inline constexpr HRESULT VFW_E_DVD_OPERATION_INHIBITED = HRESULT(0x80040276);
inline constexpr HRESULT VFW_E_DVD_INVALIDDOMAIN = HRESULT(0x80040277);

enum class DvdOption {
    ResetOnStop,
    HmsfTimeCodeEvents,
};

/// Flags of a command, added up.
inline constexpr uint32_t kDvdCmdFlush = 0x1; ///< What is queued downstream is thrown away first.
inline constexpr uint32_t kDvdCmdBlock = 0x4;

/// The numbers are those that the events carry.
enum class DvdDomain : int32_t {
    FirstPlay = 1,
    VideoManagerMenu = 2, ///< The root menu and the title menu.
    VideoTitleSetMenu = 3,
    Title = 4,
    Stop = 5,
};

enum class DvdMenuId : int32_t {
    Title = 2,
    Root = 3,
    Subpicture = 4,
    Audio = 5,
    Angle = 6,
    Chapter = 7,
};

enum class DvdRelativeButton : int32_t {
    Upper = 1,
    Lower = 2,
    Left = 3,
    Right = 4,
};

/// User operations that the disc forbids where it is played: a set bit forbids.
inline constexpr uint32_t kDvdUopPlayChapter = 0x2;
inline constexpr uint32_t kDvdUopPlayTitle = 0x4;
inline constexpr uint32_t kDvdUopShowTitleMenu = 0x400;
inline constexpr uint32_t kDvdUopShowRootMenu = 0x800;
inline constexpr uint32_t kDvdUopShowSubpictureMenu = 0x1000;
inline constexpr uint32_t kDvdUopShowAudioMenu = 0x2000;
inline constexpr uint32_t kDvdUopShowAngleMenu = 0x4000;
inline constexpr uint32_t kDvdUopShowChapterMenu = 0x8000;

/// Hours, minutes, seconds and frames, in that order in memory; the same layout as the frame's `Timecode`.
struct DvdHmsfTimecode {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;

    bool operator==(const DvdHmsfTimecode&) const = default;
};
static_assert(sizeof(DvdHmsfTimecode) == 4);

/// What the frames of a time code count, added up; the second parameter of EC_DVD_CURRENT_HMSF_TIME.
inline constexpr uint32_t kDvdTimecode25Fps = 0x1;
inline constexpr uint32_t kDvdTimecode30Fps = 0x2;
inline constexpr uint32_t kDvdTimecodeDropFrame = 0x4;
inline constexpr uint32_t kDvdTimecodeInterpolated = 0x8;

/// The first parameter of EC_DVD_ERROR. The frame shows one text for each of 2 to 8.
enum class DvdError : int32_t {
    Unexpected = 1,      ///< Also a disc whose menus or titles cannot be read at all.
    CopyProtectFail = 2, ///< An encrypted disc, and nothing on this machine to read it with.
    InvalidDvd1_0Disc = 3,
    InvalidDiscRegion = 4,
    LowParentalLevel = 5,
    MacrovisionFail = 6,
    IncompatibleSystemAndDecoderRegions = 7,
    IncompatibleDiscAndDecoderRegions = 8,
};

/// The first parameter of EC_DVD_WARNING; the navigator plays on. `IDvdInfo2::GetReadFailures` says what it was.
enum class DvdWarning : int32_t {
    InvalidDvd1_0Disc = 1,
    FormatNotSupported = 2,
    IllegalNavCommand = 3,
    Open = 4,
    Seek = 5,
    Read = 6,
};

/// What could not be read of a disc: the latest sentences, the oldest first, such as "VTS_01_1.VOB: the sectors 1024
/// to 1279 cannot be read", and how many there were since it opened, of which older ones are no longer kept.
struct DvdReadFailures {
    QStringList latest;
    int64_t count = 0;
};

struct DvdPlaybackLocation {
    int32_t title = 0; ///< 0 in a menu.
    int32_t chapter = 0;
    DvdHmsfTimecode time; ///< From the start of the title.
    uint32_t timecodeFlags = kDvdTimecode25Fps;
};

struct DvdTitleTime {
    DvdHmsfTimecode time;
    uint32_t timecodeFlags = kDvdTimecode25Fps;
};

struct DvdVolumeInfo {
    int32_t volumes = 1;
    int32_t volume = 1;
    int32_t side = 1;
    int32_t titles = 0;
};

/// A stream kind's count and the one chosen.
struct DvdStreamChoice {
    int32_t count = 0;
    int32_t current = 0;
    bool disabled = false; ///< Sub-pictures only: whether they are hidden.
};

struct DvdButtons {
    int32_t count = 0;
    int32_t current = 0; ///< From 1; 0 when none is highlighted.
};

/// The numbers are those of `GetDvdAudioFormatName`.
enum class DvdAudioFormat : int32_t {
    Ac3 = 0,
    Mpeg1 = 1,
    Mpeg1Drc = 2,
    Mpeg2 = 3,
    Mpeg2Drc = 4,
    Lpcm = 5,
    Dts = 6,
    Sdds = 7,
    Other = 8,
};

/// The numbers are those the disc stores.
enum class DvdAudioLanguageExtension : int32_t {
    NotSpecified = 0,
    Captions = 1,
    VisuallyImpaired = 2,
    DirectorComments1 = 3,
    DirectorComments2 = 4,
};

struct DvdAudioAttributes {
    DvdAudioFormat format = DvdAudioFormat::Other;
    int32_t frequency = 48000; ///< Hz.
    int32_t bitsPerSample = 16;
    int32_t channels = 2;
    QString language;
    DvdAudioLanguageExtension languageExtension = DvdAudioLanguageExtension::NotSpecified;
};

/// The number the disc stores: 1 normal, 2 big, 3 children, 5-7 closed captions, 9 forced, 13-15 director's
/// comments; 0 when not given.
using DvdSubpictureLanguageExtension = int32_t;

struct DvdSubpictureAttributes {
    QString language;
    DvdSubpictureLanguageExtension languageExtension = 0;
};

struct DvdVideoAttributes {
    int32_t aspectX = 4;
    int32_t aspectY = 3;
    int32_t width = 720;
    int32_t height = 576;
    int32_t framesPerSecond = 25; ///< 25 or 30.
    bool letterboxed = false;
};

/// A saved place on a disc, taken by `IDvdInfo2::GetState` and given back to `IDvdControl2::SetState`. It keeps no
/// reference to the navigator and outlives it; `SaveDvdState` and `LoadDvdState` (DvdState.h) store it.
struct IDvdState : virtual IUnknown {
    static constexpr IID kIid = "86303D6D-1C4A-4087-AB42-F711167048EF"_guid;

    virtual uint64_t GetDiscID() = 0;
};

struct IDvdControl2 : virtual IUnknown {
    static constexpr IID kIid = "33BC7430-EEC0-11D2-8201-00A0C9D74842"_guid;

    /// A VIDEO_TS folder, the folder above one, an ISO image or a drive's device. Fails while the graph runs.
    virtual HRESULT SetDVDDirectory(const QString& path) = 0;
    virtual HRESULT SetOption(DvdOption option, bool on) = 0;

    /// Speeds are multiples of the normal one; above 1 forwards and any speed backwards show only key pictures.
    virtual HRESULT PlayForwards(double speed, uint32_t flags) = 0;
    virtual HRESULT PlayBackwards(double speed, uint32_t flags) = 0;
    virtual HRESULT Pause(bool on) = 0;

    virtual HRESULT PlayTitle(int32_t title, uint32_t flags) = 0;
    virtual HRESULT PlayChapterInTitle(int32_t title, int32_t chapter, uint32_t flags) = 0;
    /// In the current title.
    virtual HRESULT PlayChapter(int32_t chapter, uint32_t flags) = 0;
    /// At the first chapter the previous one restarts it.
    virtual HRESULT PlayPrevChapter(uint32_t flags) = 0;
    virtual HRESULT PlayNextChapter(uint32_t flags) = 0;
    /// In the current title; frames are ignored.
    virtual HRESULT PlayAtTime(DvdHmsfTimecode time, uint32_t flags) = 0;

    virtual HRESULT ShowMenu(DvdMenuId menu, uint32_t flags) = 0;
    virtual HRESULT ReturnFromSubmenu(uint32_t flags) = 0;
    /// Leaves a menu for the title it was called from.
    virtual HRESULT Resume(uint32_t flags) = 0;
    virtual HRESULT SelectRelativeButton(DvdRelativeButton direction) = 0;
    virtual HRESULT ActivateButton() = 0;
    /// In the coordinates of the video's pictures, 720 x 576 or 720 x 480; S_FALSE when no button is there.
    virtual HRESULT SelectAtPosition(QPoint point) = 0;
    virtual HRESULT ActivateAtPosition(QPoint point) = 0;

    virtual HRESULT SelectAudioStream(int32_t stream, uint32_t flags) = 0;
    virtual HRESULT SelectSubpictureStream(int32_t stream, uint32_t flags) = 0;
    virtual HRESULT SetSubpictureState(bool on, uint32_t flags) = 0;
    virtual HRESULT SelectAngle(int32_t angle, uint32_t flags) = 0;

    /// Take effect when the disc is next opened, and for each title set entered.
    virtual HRESULT SelectDefaultMenuLanguage(const QString& language) = 0;
    virtual HRESULT SelectDefaultAudioLanguage(const QString& language, DvdAudioLanguageExtension extension) = 0;
    virtual HRESULT SelectDefaultSubpictureLanguage(const QString& language,
                                                    DvdSubpictureLanguageExtension extension) = 0;

    /// Fails with E_INVALIDARG for a state of another disc.
    virtual HRESULT SetState(IDvdState& state, uint32_t flags) = 0;
};

struct IDvdInfo2 : virtual IUnknown {
    static constexpr IID kIid = "34151510-EEC0-11D2-8201-00A0C9D74842"_guid;

    /// Empty without a disc.
    virtual QString GetDVDDirectory() = 0;
    /// The same number for the same disc, wherever it is read from.
    virtual Result<uint64_t> GetDiscID() = 0;
    virtual Result<DvdVolumeInfo> GetDVDVolumeInfo() = 0;
    virtual Result<int32_t> GetNumberOfChapters(int32_t title) = 0;

    virtual Result<DvdDomain> GetCurrentDomain() = 0;
    virtual Result<DvdPlaybackLocation> GetCurrentLocation() = 0;
    virtual Result<DvdTitleTime> GetTotalTitleTime() = 0;
    virtual Result<uint32_t> GetCurrentUOPS() = 0;
    virtual Result<DvdButtons> GetCurrentButton() = 0;

    virtual Result<DvdStreamChoice> GetCurrentAudio() = 0;
    virtual Result<DvdStreamChoice> GetCurrentSubpicture() = 0;
    virtual Result<DvdStreamChoice> GetCurrentAngle() = 0;
    virtual Result<QString> GetAudioLanguage(int32_t stream) = 0;
    virtual Result<DvdAudioAttributes> GetAudioAttributes(int32_t stream) = 0;
    virtual Result<QString> GetSubpictureLanguage(int32_t stream) = 0;
    virtual Result<DvdSubpictureAttributes> GetSubpictureAttributes(int32_t stream) = 0;
    virtual QString GetDefaultAudioLanguage() = 0;
    virtual QString GetDefaultSubpictureLanguage() = 0;
    virtual Result<DvdVideoAttributes> GetCurrentVideoAttributes() = 0;

    virtual Result<ComPtr<IDvdState>> GetState() = 0;
    /// What could not be read of the disc since it was opened. The navigator plays on past such places.
    virtual DvdReadFailures GetReadFailures() = 0;
};

/// Which domain each picture that a navigator handed out belongs to, by its stream time: the picture on show may lag
/// far behind the place that the navigator reads, and behind its domain change events. Callable from any thread.
struct IDvdDomainTimeline : virtual IUnknown {
    static constexpr IID kIid = "273164DB-A6C9-4BBC-BD24-5BD151705251"_guid;

    /// The domain of the packs stamped with that stream time, 100 ns; empty before the first domain began.
    virtual std::optional<DvdDomain> DomainAt(REFERENCE_TIME streamTime) = 0;
};
