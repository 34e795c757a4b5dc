#pragma once

#include "platform/graph/BasePin.h"
#include "platform/graph/Dvd.h"
#include "platform/graph/OutputQueue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

class DvdSession;

/// Plays a DVD: its menus and titles, by the disc's own program. Its outputs carry the packs of the program stream
/// as they are (MPEG-2 video, the chosen audio stream, the chosen sub-picture stream), stamped with stream times
/// that run on across the disc's jumps; the sub-picture output's peer gets the palette and the button highlight
/// through `IKsPropertySet`.
///
/// One thread reads the disc while the filter is not stopped, and each output delivers on a thread of its own.
/// Lock order: `m_flushMutex`, `m_deliverMutex`, then `m_sessionMutex`, then `m_mutex`; `m_domainsMutex` is the
/// innermost of all.
class CDVDNavigator final : public CBaseFilter, public IDvdControl2, public IDvdInfo2, public IDvdDomainTimeline {
public:
    CDVDNavigator();
    ~CDVDNavigator() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // IDvdControl2
    HRESULT SetDVDDirectory(const QString& path) override;
    HRESULT SetOption(DvdOption option, bool on) override;
    HRESULT PlayForwards(double speed, uint32_t flags) override;
    HRESULT PlayBackwards(double speed, uint32_t flags) override;
    HRESULT Pause(bool on) override;
    HRESULT PlayTitle(int32_t title, uint32_t flags) override;
    HRESULT PlayChapterInTitle(int32_t title, int32_t chapter, uint32_t flags) override;
    HRESULT PlayChapter(int32_t chapter, uint32_t flags) override;
    HRESULT PlayPrevChapter(uint32_t flags) override;
    HRESULT PlayNextChapter(uint32_t flags) override;
    HRESULT PlayAtTime(DvdHmsfTimecode time, uint32_t flags) override;
    HRESULT ShowMenu(DvdMenuId menu, uint32_t flags) override;
    HRESULT ReturnFromSubmenu(uint32_t flags) override;
    HRESULT Resume(uint32_t flags) override;
    HRESULT SelectRelativeButton(DvdRelativeButton direction) override;
    HRESULT ActivateButton() override;
    HRESULT SelectAtPosition(QPoint point) override;
    HRESULT ActivateAtPosition(QPoint point) override;
    HRESULT SelectAudioStream(int32_t stream, uint32_t flags) override;
    HRESULT SelectSubpictureStream(int32_t stream, uint32_t flags) override;
    HRESULT SetSubpictureState(bool on, uint32_t flags) override;
    HRESULT SelectAngle(int32_t angle, uint32_t flags) override;
    HRESULT SelectDefaultMenuLanguage(const QString& language) override;
    HRESULT SelectDefaultAudioLanguage(const QString& language, DvdAudioLanguageExtension extension) override;
    HRESULT SelectDefaultSubpictureLanguage(const QString& language, DvdSubpictureLanguageExtension extension) override;
    HRESULT SetState(IDvdState& state, uint32_t flags) override;

    // IDvdInfo2
    QString GetDVDDirectory() override;
    Result<uint64_t> GetDiscID() override;
    Result<DvdVolumeInfo> GetDVDVolumeInfo() override;
    Result<int32_t> GetNumberOfChapters(int32_t title) override;
    Result<DvdDomain> GetCurrentDomain() override;
    Result<DvdPlaybackLocation> GetCurrentLocation() override;
    Result<DvdTitleTime> GetTotalTitleTime() override;
    Result<uint32_t> GetCurrentUOPS() override;
    Result<DvdButtons> GetCurrentButton() override;
    Result<DvdStreamChoice> GetCurrentAudio() override;
    Result<DvdStreamChoice> GetCurrentSubpicture() override;
    Result<DvdStreamChoice> GetCurrentAngle() override;
    Result<QString> GetAudioLanguage(int32_t stream) override;
    Result<DvdAudioAttributes> GetAudioAttributes(int32_t stream) override;
    Result<QString> GetSubpictureLanguage(int32_t stream) override;
    Result<DvdSubpictureAttributes> GetSubpictureAttributes(int32_t stream) override;
    QString GetDefaultAudioLanguage() override;
    QString GetDefaultSubpictureLanguage() override;
    Result<DvdVideoAttributes> GetCurrentVideoAttributes() override;
    Result<ComPtr<IDvdState>> GetState() override;
    DvdReadFailures GetReadFailures() override;

    // IDvdDomainTimeline
    std::optional<DvdDomain> DomainAt(REFERENCE_TIME streamTime) override;

    class OutputPin;

private:
    enum class Stream { Video, Audio, Subpicture };
    struct Place;

    void FinalRelease() override { Stop(); }

    void StartReading();
    void StopReading();
    void ReadDisc(std::stop_token stop);
    bool Deliver(Stream stream, ByteSpan pack, std::optional<int64_t> pts, uint64_t generation);
    void HandleNotices(uint64_t generation);
    void BeginRun(bool flushFirst);
    void WaitForStill(std::stop_token stop, int seconds);
    /// The stream time of a pack's time, 90 kHz; empty before the first unit of a run.
    std::optional<int64_t> StreamTicksOf(int64_t pts);
    std::optional<REFERENCE_TIME> StreamTimeOf(int64_t pts);
    /// Whether the packs handed out reach far beyond the clock, or beyond where it stands while the graph pauses, and
    /// the sound with them. Under `m_mutex`.
    bool IsFarAhead();
    void OnUnitStart(int64_t start, int64_t end);
    void SendHighlight();
    void SendPalette();
    void SendSubpictureState();
    /// The packs from that stream time on, 100 ns, belong to `domain`; a later start that a jump took back voids.
    void BeginDomain(REFERENCE_TIME from, DvdDomain domain);
    void ForgetDomains();

    /// Runs a command on the disc. With `kDvdCmdFlush` what waits downstream goes first; with `kDvdCmdBlock` it
    /// returns when the new place has begun.
    template <class Command>
    HRESULT Perform(uint32_t flags, Command&& command);
    /// Reads what the session knows; E_UNEXPECTED without a disc.
    template <class Reader>
    auto Query(Reader&& read) -> decltype(read(std::declval<DvdSession&>()));
    void FlushOutputs();
    void Wake();

    const std::unique_ptr<OutputPin> m_video;
    const std::unique_ptr<OutputPin> m_audio;
    const std::unique_ptr<OutputPin> m_subpicture;

    std::mutex m_flushMutex;   ///< Held while the outputs flush; taken first.
    std::mutex m_deliverMutex; ///< Held while one pack is delivered, and by a flushing command.
    std::mutex m_sessionMutex; ///< Guards the session and the place.
    std::unique_ptr<DvdSession> m_session;
    QString m_directory;
    std::unique_ptr<Place> m_place;

    std::jthread m_thread;
    std::mutex m_mutex; ///< Innermost; guards the members below.
    std::condition_variable m_changed;
    uint64_t m_generation = 0;   ///< Counts the flushing commands.
    uint64_t m_begunPlaying = 0; ///< The generation whose first pack has gone out.
    bool m_wake = false;         ///< A command came while the disc held a still.
    bool m_resetOnStop = false;
    bool m_timeCodeEvents = false;
    bool m_paused = false;
    double m_speed = 1;
    bool m_backwards = false;
    bool m_failed = false;

    /// Where each domain began in the stream times handed out, oldest first; only the latest few are kept.
    struct DomainStart {
        REFERENCE_TIME from;
        DvdDomain domain;
    };
    std::mutex m_domainsMutex;
    std::deque<DomainStart> m_domains;
};
