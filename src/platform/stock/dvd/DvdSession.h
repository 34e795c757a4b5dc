#pragma once

// One opened disc and the virtual machine that plays it (libdvdnav). Not thread-safe: the navigator guards it with
// a lock, and its reading thread alone calls `Next`.
//
// `Next` hands out the packs to deliver, one at a time, and keeps what changed on the way (domain, title, chapter,
// buttons, streams, palette, highlight, a jump) as notices that the caller takes with `TakeNotices`.

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"
#include "platform/graph/Dvd.h"
#include "platform/graph/DvdState.h"
#include "platform/stock/dvd/DvdCommands.h"
#include "platform/stock/dvd/DvdPacks.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct dvdnav_s;
struct dvd_reader_s;

struct DvdNotice {
    enum class Kind {
        Jump, ///< What was delivered before no longer leads on: flush, and start the times again.
        Domain,
        Title,
        Chapter,
        Buttons,          ///< `value` buttons, `value2` highlighted.
        Operations,       ///< `value` forbidden (`kDvdUop...`).
        Unit,             ///< A unit of presentation starts: `value` and `value2` its first and last time, 90 kHz.
        AudioStream,      ///< `value` the stream as the packs number it, `value2` as the disc counts it.
        SubpictureStream, ///< `value` as the packs number it; `value2` 1 when shown; `value3` as the disc counts.
        Palette,
        Highlight,
        Angle,  ///< `value` angles, `value2` the current one.
        Warning ///< `value` a `DvdWarning`; the text is the last of `ReadFailures`.
    };
    Kind kind;
    int64_t value = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
};

struct DvdTitleTimes {
    int64_t duration = 0;               ///< 90 kHz.
    std::vector<int64_t> chapterStarts; ///< From the start of the title's program chain.
};

/// What the disc's title sets hold, read from the IFO files when the disc is opened.
struct DvdDiscLayout {
    std::vector<DvdTitleTimes> titles; ///< In the disc's order of titles.
    uint64_t discId = 0;
    DvdVideoAttributes video;
    DvdAudioFormat audioFormat = DvdAudioFormat::Ac3; ///< Of the first title set's first stream.
    DvdAudioAttributes audio;
};

class DvdSession {
public:
    /// A step of the reading.
    struct Step {
        enum class Kind {
            Pack,  ///< `pack` holds one pack to deliver.
            Still, ///< The picture stays for `stillSeconds` (255: until a command); then `SkipStill`.
            End,   ///< The disc's program has ended.
            Failed ///< Nothing more can be read; `error` says how it counts.
        };
        Kind kind = Kind::Pack;
        ByteSpan pack;
        int stillSeconds = 0;
        DvdError error = DvdError::Unexpected;
    };

    /// A VIDEO_TS folder, the folder above one, an image or a device. An image without UDF is unpacked first (see
    /// DiscImage.h). Fails with the reason as a sentence.
    static Result<std::unique_ptr<DvdSession>> Open(const QString& path, QString* reason = nullptr);
    ~DvdSession();

    const DvdDiscLayout& Layout() const { return m_layout; }

    Step Next();
    void SkipStill();
    std::vector<DvdNotice> TakeNotices() { return std::exchange(m_notices, {}); }

    /// The latest few hundred sentences, and the count of all since the open.
    DvdReadFailures ReadFailures() const { return {m_failures, m_failureCount}; }

    // Commands. Each fails with VFW_E_DVD_OPERATION_INHIBITED when the disc forbids it here.
    HRESULT PlayTitle(int title);
    HRESULT PlayChapterInTitle(int title, int chapter);
    HRESULT PlayChapter(int chapter);
    HRESULT PlayPrevChapter();
    HRESULT PlayNextChapter();
    /// From the start of the current title, in 90 kHz ticks.
    HRESULT PlayAtTime(int64_t ticks);
    HRESULT ShowMenu(DvdMenuId menu);
    HRESULT ReturnFromSubmenu();
    HRESULT Resume();
    HRESULT SelectRelativeButton(DvdRelativeButton direction);
    HRESULT ActivateButton();
    HRESULT SelectAtPosition(int x, int y);
    HRESULT ActivateAtPosition(int x, int y);
    HRESULT SelectAudioStream(int stream);
    HRESULT SelectSubpictureStream(int stream);
    /// In the title domain; menus show their own sub-pictures always.
    HRESULT ShowSubpictures(bool on);
    HRESULT SelectAngle(int angle);
    HRESULT SetDefaultMenuLanguage(const QString& language);
    HRESULT SetDefaultAudioLanguage(const QString& language);
    HRESULT SetDefaultSubpictureLanguage(const QString& language);
    /// Jumps to a menu's program chain, from 1: one of the disc's own menus with `titleSet` 0. E_INVALIDARG for a chain
    /// that the disc has not.
    HRESULT PlayMenuChain(int titleSet, int chain);
    HRESULT SetGeneralRegisters(const std::array<uint16_t, 16>& values);
    /// Goes to the place that a saved state names, with the disc's machine where the state holds it. Whether the state
    /// is of this disc is the caller's to check.
    HRESULT RestoreState(const DvdStateFields& fields);
    QString DefaultAudioLanguage() const { return m_defaultAudio; }
    QString DefaultSubpictureLanguage() const { return m_defaultSubpicture; }

    // What can be read.
    DvdDomain Domain() const;
    /// The machine's general registers, and in a menu the menu's program chain. libdvdnav shows neither: a copy of the
    /// machine reads on to the chain's first navigation pack, whose sector names the chain, and is told to highlight
    /// each register's value as a button, six bits at a time. Empty when the machine cannot be copied.
    std::optional<DvdMachineState> MachineState();
    int Titles() const;
    /// 0 for a title that the disc does not have.
    int Chapters(int title) const;
    int Title() const;
    int Chapter() const;
    /// From the start of the current title, in 90 kHz ticks.
    int64_t TitleTime() const;
    /// Of the current title; 0 when unknown.
    int64_t TitleDuration() const;
    /// Of `title`'s chapters, from its start; empty when unknown.
    std::vector<int64_t> ChapterStarts(int title) const;
    uint32_t ForbiddenOperations() const;
    DvdButtons Buttons() const;
    /// Logical streams: what the disc and the menus count; -1 when none is chosen. The counts run to the highest
    /// stream that plays: a number below it may be a hole, which has no attributes and cannot be chosen.
    int AudioStreams() const;
    int AudioStream() const;
    int SubpictureStreams() const;
    int SubpictureStream() const;
    bool AudioPlays(int stream) const;
    bool SubpicturePlays(int stream) const;
    std::optional<DvdAudioAttributes> AudioAttributes(int stream) const;
    std::optional<DvdSubpictureAttributes> SubpictureAttributes(int stream) const;
    DvdStreamChoice Angles() const;
    DvdVideoAttributes VideoAttributes() const;
    /// The pack numbers of the streams that play now; -1 when none.
    int PhysicalAudio() const;
    int PhysicalSubpicture() const;
    bool SubpictureShown() const;

    /// The highlight of the current button, with the current program chain's palette.
    std::optional<DvdButtonArea> HighlightArea() const;
    const std::array<uint32_t, 16>& Clut() const { return m_clut; }

private:
    /// What a program chain of a title set holds, for the skips that libdvdnav makes without looking.
    struct ChainShape {
        int cells = 0;
        int programs = 0;
        int previous = 0; ///< The previous chain; 0 when it has none.
        int next = 0;
        int up = 0;
    };

    DvdSession() = default;
    static Result<std::unique_ptr<DvdSession>> Finish(std::unique_ptr<DvdSession> session, QString* reason);

    void HandleEvent(int event, const uint8_t* data);
    void OnNavPacket();
    void Notice(DvdNotice::Kind kind, int64_t value = 0, int64_t value2 = 0, int64_t value3 = 0);
    void Fail(const QString& sentence, DvdWarning kind);
    HRESULT Answer(int status);
    /// Ends a still that waits for a command before a jump: libdvdnav keeps the still of the old place and holds the
    /// new one in it, without its pictures, its time, or a search in it.
    void LeaveStill();
    /// libdvdnav enters the place of a title or chapter jump only as it reads on: a time search before then is lost
    /// to the start of the jump's cell, so it waits for the new cell's first navigation packet.
    bool SearchAfterJump();
    /// Whether the title set's tables lead to the title, which libdvdnav does not look at before it jumps there.
    bool TitleReadable(int title);
    /// False when the manager's information is damaged. `names` holds the upper-case names of the files that the
    /// reader may find for a disc in a folder; every title set is looked for in an image or on a device.
    bool ReadLayout(dvd_reader_s& reader, const std::optional<QSet<QString>>& names);
    /// False when the information file of the title set (0: the manager), or its backup, points beyond itself. With
    /// `present`, a missing file is looked for quietly, and `present` tells whether either was found.
    bool CheckInformationFile(dvd_reader_s& reader, int titleSet, bool* present = nullptr);
    void CheckPlace();
    /// Whether the button's command may run from here; the disc's machine stops the program on one that may not.
    bool ButtonSound(int button);
    /// The chain that plays now, as far as the disc's tables tell it; all unknown where they do not.
    DvdChainPlace CurrentChainPlace() const;
    /// Whether a title plays in a program of a chain that has cells: libdvdnav skips to the next program, or cell,
    /// from the cell it takes to be current, and reads outside the chain's cells when it has none.
    bool InCellOfTitle() const;
    /// The chain that plays the current title, and the program in it; null outside a title's chain.
    const ChainShape* TitleChain(int* program = nullptr) const;
    /// Runs one command of the disc's machine as a button's, keeping the highlighted button.
    bool RunMachineCommand(std::span<const uint8_t, 8> command);
    /// The chain of the title set's menus (0: the disc's own) whose cells hold the sector; 0 for none.
    int MenuChainAt(int titleSet, uint32_t sector) const;
    /// The place of a saved state, without the registers.
    HRESULT RestorePlace(const DvdStateFields& fields);

public:
    /// For libdvdnav's and libdvdread's loggers.
    void Log(int level, const QString& text);

private:
    dvdnav_s* m_nav = nullptr;
    DvdDiscLayout m_layout;
    DvdProgramBounds m_bounds;
    /// For each title, the program chains of its title set.
    std::vector<std::vector<ChainShape>> m_titleChains;
    /// The first and last sector of each menu chain's cells, in its domain's first language unit, and the menu id of
    /// the first chain that one enters (0: none); for the disc's own menus and then each title set's.
    struct MenuChains {
        std::vector<std::pair<uint32_t, uint32_t>> sectors;
        int entryMenu = 0;
        /// Each chain's cells, programs and neighbours, for the commands of its buttons.
        std::vector<DvdChainPlace> places;
    };
    std::vector<MenuChains> m_menuChains;
    /// The first play's cells and programs; it has no table of chains of its own.
    DvdChainPlace m_firstPlayPlace;
    int m_titleSet = 0;
    /// libdvdnav decodes a navigation pack where it read it, by the lengths of its packets as they stand: a damaged
    /// pack leads it as far as two packets of the largest length beyond its start, which stay within this buffer.
    static constexpr size_t kBlockSlack = 2 * (0xFFFF + 6) + kDvdPackSize;
    std::array<uint8_t, kDvdPackSize + kBlockSlack> m_block{};
    std::vector<DvdNotice> m_notices;
    QStringList m_failures;
    int64_t m_failureCount = 0;
    /// The folder that an image without a UDF file system was unpacked into, while it is read.
    std::shared_ptr<void> m_unpacked;
    int m_readErrors = 0;
    bool m_quiet = false; ///< The libraries' messages are not failures while set.

    bool m_started = false;
    bool m_inStill = false;
    bool m_jumpPending = false;
    std::optional<int64_t> m_timeAfterJump;
    DvdDomain m_domain = DvdDomain::Stop;
    int m_title = -1;
    int m_chapter = -1;
    DvdButtons m_buttons;
    uint32_t m_forbidden = 0;
    int m_physicalAudio = -1;
    int m_physicalSubpicture = -1;
    bool m_subpictureShown = false;
    std::optional<int> m_audioChoice; ///< Logical streams that the user chose.
    std::optional<int> m_subpictureChoice;
    std::optional<bool> m_shownChoice;
    QString m_defaultAudio;
    QString m_defaultSubpicture;
    DvdStreamChoice m_angles;
    std::array<uint32_t, 16> m_clut{};
    std::optional<std::pair<int64_t, int64_t>> m_unitTimes;
    std::optional<AM_PROPERTY_SPHLI> m_lastHighlight;
};
