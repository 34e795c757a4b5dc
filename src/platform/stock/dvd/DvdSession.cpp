#include "platform/stock/dvd/DvdSession.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>

#include <QDir>
#include <QFileInfo>

#include <cstdarg>
#include <cstring>
#include <sys/uio.h>

namespace {

constexpr int kMostFailures = 200;
/// Read errors in a row after which the disc counts as unreadable.
constexpr int kMostReadErrors = 32;
constexpr int kMostStreams = 32;
constexpr int kMostAudioStreams = 8;
constexpr uint32_t kAudioStreamChangeForbidden = 1u << 20;
constexpr uint32_t kSubpictureStreamChangeForbidden = 1u << 21;

/// The first of these that holds a disc, when no path is given.
constexpr const char* kDrives[] = {"/dev/dvd", "/dev/sr0", "/dev/cdrom"};

QString LanguageOf(uint16_t code)
{
    const char first = char(code >> 8);
    const char second = char(code & 0xFF);
    if (first < 'a' || first > 'z' || second < 'a' || second > 'z')
        return {};
    return QString(QChar(first)) + QChar(second);
}

QString Formatted(const char* format, va_list arguments)
{
    std::array<char, 512> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    return QString::fromUtf8(text.data()).trimmed();
}

void LogNavigator(void* session, dvdnav_logger_level_t level, const char* format, va_list arguments)
{
    static_cast<DvdSession*>(session)->Log(level == DVDNAV_LOGGER_LEVEL_ERROR ? 1 : 0, Formatted(format, arguments));
}

void LogReader(void* session, dvd_logger_level_t level, const char* format, va_list arguments)
{
    const bool error = level == DVD_LOGGER_LEVEL_ERROR || level == DVD_LOGGER_LEVEL_WARN;
    static_cast<DvdSession*>(session)->Log(error ? 1 : 0, Formatted(format, arguments));
}

const dvdnav_logger_cb kNavigatorLogger{LogNavigator};
const dvd_logger_cb kReaderLogger{LogReader};

// The memory image, read in sectors.

int SeekImage(void* image, uint64_t position)
{
    auto& in = *static_cast<DvdSession::Image*>(image);
    if (position > in.bytes.size())
        return -1;
    in.position = position;
    return 0;
}

int ReadImage(void* image, void* buffer, int size)
{
    auto& in = *static_cast<DvdSession::Image*>(image);
    if (size < 0)
        return -1;
    const size_t count = std::min<size_t>(size_t(size), in.bytes.size() - in.position);
    std::memcpy(buffer, in.bytes.data() + in.position, count);
    in.position += count;
    return int(count);
}

int ReadImageVector(void* image, void* vectors, int count)
{
    int total = 0;
    for (const iovec& vector : std::span(static_cast<iovec*>(vectors), size_t(std::max(count, 0)))) {
        const int read = ReadImage(image, vector.iov_base, int(vector.iov_len));
        if (read < 0)
            return -1;
        total += read;
        if (size_t(read) < vector.iov_len)
            break;
    }
    return total;
}

dvdnav_stream_cb kImageReader{SeekImage, ReadImage, ReadImageVector};

/// The disc that a path names, as libdvdread takes it: a VIDEO_TS folder, its parent, an image or a device.
std::optional<QString> DiscPathOf(const QString& path, QString* reason)
{
    if (path.isEmpty()) {
        for (const char* drive : kDrives) {
            if (QFileInfo::exists(drive))
                return QString(drive);
        }
        *reason = "No DVD drive was found";
        return std::nullopt;
    }
    QString native = QDir::fromNativeSeparators(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const QFileInfo info(native);
    if (!info.exists()) {
        *reason = QString("%1 does not exist").arg(path);
        return std::nullopt;
    }
    if (!info.isDir())
        return native;
    const QDir folder(native);
    const auto holds = [](const QDir& dir, const QString& name) {
        return !dir.entryList({name}, QDir::Files).isEmpty(); // Case does not matter to the filter.
    };
    const bool isTitleFolder = info.fileName().compare("VIDEO_TS", Qt::CaseInsensitive) == 0;
    if (isTitleFolder && holds(folder, "VIDEO_TS.IFO"))
        return native;
    const QStringList inner = folder.entryList({"VIDEO_TS"}, QDir::Dirs);
    if (!inner.isEmpty() && holds(QDir(folder.filePath(inner.first())), "VIDEO_TS.IFO"))
        return native;
    *reason = QString("%1 holds no VIDEO_TS folder with a VIDEO_TS.IFO").arg(path);
    return std::nullopt;
}

DvdAudioFormat AudioFormatOf(int code)
{
    switch (code) {
    case 0:
        return DvdAudioFormat::Ac3;
    case 2:
        return DvdAudioFormat::Mpeg1;
    case 3:
        return DvdAudioFormat::Mpeg2;
    case 4:
        return DvdAudioFormat::Lpcm;
    case 6:
        return DvdAudioFormat::Dts;
    default:
        return DvdAudioFormat::Other;
    }
}

DvdAudioAttributes AudioAttributesOf(const audio_attr_t& attributes)
{
    constexpr int kFrequencies[] = {48000, 96000, 44100, 32000};
    constexpr int kBits[] = {16, 20, 24, 0};
    DvdAudioAttributes out;
    out.format = AudioFormatOf(attributes.audio_format);
    out.frequency = kFrequencies[attributes.sample_frequency & 3];
    out.bitsPerSample = kBits[attributes.quantization & 3];
    out.channels = attributes.channels + 1;
    out.language = LanguageOf(attributes.lang_code);
    if (attributes.code_extension <= int(DvdAudioLanguageExtension::DirectorComments2))
        out.languageExtension = DvdAudioLanguageExtension(attributes.code_extension);
    return out;
}

DvdVideoAttributes VideoAttributesOf(const video_attr_t& attributes)
{
    constexpr int kWidths[] = {720, 704, 352, 352};
    DvdVideoAttributes out;
    const bool pal = attributes.video_format == 1;
    out.framesPerSecond = pal ? 25 : 30;
    out.width = kWidths[attributes.picture_size & 3];
    out.height = (pal ? 576 : 480) / (attributes.picture_size == 3 ? 2 : 1);
    const bool wide = attributes.display_aspect_ratio == 3;
    out.aspectX = wide ? 16 : 4;
    out.aspectY = wide ? 9 : 3;
    out.letterboxed = attributes.letterboxed;
    return out;
}

uint32_t OperationsOf(const user_ops_t& ops)
{
    const unsigned bits[] = {ops.title_or_time_play,
                             ops.chapter_search_or_play,
                             ops.title_play,
                             ops.stop,
                             ops.go_up,
                             ops.time_or_chapter_search,
                             ops.prev_or_top_pg_search,
                             ops.next_pg_search,
                             ops.forward_scan,
                             ops.backward_scan,
                             ops.title_menu_call,
                             ops.root_menu_call,
                             ops.subpic_menu_call,
                             ops.audio_menu_call,
                             ops.angle_menu_call,
                             ops.chapter_menu_call,
                             ops.resume,
                             ops.button_select_or_activate,
                             ops.still_off,
                             ops.pause_on,
                             ops.audio_stream_change,
                             ops.subpic_stream_change,
                             ops.angle_change,
                             ops.karaoke_audio_pres_mode_change,
                             ops.video_pres_mode_change};
    uint32_t mask = 0;
    for (size_t i = 0; i < std::size(bits); ++i)
        mask |= uint32_t(bits[i] != 0) << i;
    return mask;
}

} // namespace

Result<std::unique_ptr<DvdSession>> DvdSession::Open(const QString& path, QString* reason)
{
    QString why;
    reason = reason ? reason : &why;
    const std::optional<QString> disc = DiscPathOf(path, reason);
    if (!disc)
        return Failure{E_INVALIDARG};

    std::unique_ptr<DvdSession> session(new DvdSession);
    const QByteArray local = QFile::encodeName(*disc);
    if (dvd_reader_t* reader = DVDOpen2(session.get(), &kReaderLogger, local.constData())) {
        session->ReadLayout(*reader);
        DVDClose(reader);
    }
    if (dvdnav_open2(&session->m_nav, session.get(), &kNavigatorLogger, local.constData()) != DVDNAV_STATUS_OK)
        session->m_nav = nullptr;
    return Finish(std::move(session), reason);
}

Result<std::unique_ptr<DvdSession>> DvdSession::OpenImage(ByteSpan image, QString* reason)
{
    QString why;
    reason = reason ? reason : &why;
    std::unique_ptr<DvdSession> session(new DvdSession);
    session->m_fromImage = true;
    session->m_image.bytes = image;
    if (dvd_reader_t* reader = DVDOpenStream2(&session->m_image, &kReaderLogger, &kImageReader)) {
        session->ReadLayout(*reader);
        DVDClose(reader);
    }
    session->m_image.position = 0;
    if (dvdnav_open_stream2(&session->m_nav, session.get(), &kNavigatorLogger, &kImageReader) != DVDNAV_STATUS_OK)
        session->m_nav = nullptr;
    return Finish(std::move(session), reason);
}

Result<std::unique_ptr<DvdSession>> DvdSession::Finish(std::unique_ptr<DvdSession> session, QString* reason)
{
    if (!session->m_nav) {
        *reason = session->m_failures.isEmpty() ? QString("The disc's menus and titles cannot be read")
                                                : session->m_failures.last();
        return Failure{VFW_E_INVALID_FILE_FORMAT};
    }
    dvdnav_set_readahead_flag(session->m_nav, 1);
    dvdnav_set_PGC_positioning_flag(session->m_nav, 1);
    return session;
}

DvdSession::~DvdSession()
{
    if (m_nav)
        dvdnav_close(m_nav);
}

void DvdSession::ReadLayout(dvd_reader_t& reader)
{
    std::array<uint8_t, 16> digest{};
    if (DVDDiscID(&reader, digest.data()) == 0)
        std::memcpy(&m_layout.discId, digest.data(), sizeof m_layout.discId);
    ifo_handle_t* titleSet = ifoOpen(&reader, 1);
    if (!titleSet)
        return;
    if (const vtsi_mat_t* info = titleSet->vtsi_mat) {
        m_layout.video = VideoAttributesOf(info->vts_video_attr);
        if (info->nr_of_vts_audio_streams > 0) {
            m_layout.audio = AudioAttributesOf(info->vts_audio_attr[0]);
            m_layout.audioFormat = m_layout.audio.format;
        }
    }
    ifoClose(titleSet);
}

void DvdSession::Log(int level, const QString& text)
{
    if (level == 0 || text.isEmpty())
        return;
    if (m_failures.size() >= kMostFailures)
        m_failures.removeFirst();
    m_failures.append(text);
}

void DvdSession::Fail(const QString& sentence, DvdWarning kind)
{
    Log(1, sentence);
    Notice(DvdNotice::Kind::Warning, int64_t(kind));
}

void DvdSession::Notice(DvdNotice::Kind kind, int64_t value, int64_t value2, int64_t value3)
{
    m_notices.push_back({kind, value, value2, value3});
}

DvdSession::Step DvdSession::Next()
{
    for (;;) {
        int event = DVDNAV_NOP;
        int length = 0;
        uint8_t* block = m_block.data();
        if (dvdnav_get_next_block(m_nav, block, &event, &length) != DVDNAV_STATUS_OK) {
            Fail(QString("The disc cannot be read here: %1").arg(dvdnav_err_to_string(m_nav)), DvdWarning::Read);
            if (++m_readErrors >= kMostReadErrors || dvdnav_next_pg_search(m_nav) != DVDNAV_STATUS_OK)
                return {Step::Kind::Failed};
            continue;
        }
        if (event == DVDNAV_BLOCK_OK) {
            m_readErrors = 0;
            return {Step::Kind::Pack, ByteSpan(block, size_t(std::clamp(length, 0, int(kDvdPackSize))))};
        }
        if (event == DVDNAV_STOP)
            return {Step::Kind::End};
        if (event == DVDNAV_STILL_FRAME) {
            const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
            return {Step::Kind::Still, {}, still->length};
        }
        HandleEvent(event, block);
    }
}

void DvdSession::SkipStill()
{
    dvdnav_still_skip(m_nav);
}

void DvdSession::HandleEvent(int event, const uint8_t* data)
{
    switch (event) {
    case DVDNAV_WAIT:
        dvdnav_wait_skip(m_nav);
        break;
    case DVDNAV_HOP_CHANNEL:
        Notice(DvdNotice::Kind::Jump);
        break;
    case DVDNAV_NAV_PACKET:
        OnNavPacket();
        break;
    case DVDNAV_VTS_CHANGE:
    case DVDNAV_CELL_CHANGE:
        CheckPlace();
        break;
    case DVDNAV_SPU_CLUT_CHANGE:
        std::memcpy(m_clut.data(), data, sizeof m_clut);
        Notice(DvdNotice::Kind::Palette);
        break;
    case DVDNAV_AUDIO_STREAM_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_audio_stream_change_event_t*>(data);
        if (change->physical != m_physicalAudio) {
            m_physicalAudio = change->physical;
            Notice(DvdNotice::Kind::AudioStream, PhysicalAudio(), AudioStream());
        }
        break;
    }
    case DVDNAV_SPU_STREAM_CHANGE: {
        const auto* change = reinterpret_cast<const dvdnav_spu_stream_change_event_t*>(data);
        const int physical = change->physical_wide & 0x1F;
        const bool shown = change->physical_wide >= 0 && !(change->physical_wide & 0x80);
        if (physical != m_physicalSubpicture || shown != m_subpictureShown) {
            m_physicalSubpicture = physical;
            m_subpictureShown = shown;
            Notice(DvdNotice::Kind::SubpictureStream, PhysicalSubpicture(), SubpictureShown(), SubpictureStream());
        }
        break;
    }
    case DVDNAV_HIGHLIGHT:
        Notice(DvdNotice::Kind::Highlight);
        break;
    default:
        break;
    }
}

void DvdSession::OnNavPacket()
{
    CheckPlace();
    if (const pci_t* pci = dvdnav_get_current_nav_pci(m_nav)) {
        m_unitTimes = std::pair<int64_t, int64_t>(pci->pci_gi.vobu_s_ptm, pci->pci_gi.vobu_e_ptm);
        Notice(DvdNotice::Kind::Unit, m_unitTimes->first, m_unitTimes->second);
    }
}

void DvdSession::CheckPlace()
{
    const DvdDomain domain = Domain();
    if (domain != m_domain) {
        m_domain = domain;
        Notice(DvdNotice::Kind::Domain, int64_t(domain));
    }
    const int title = Title();
    if (title != m_title) {
        m_title = title;
        if (domain == DvdDomain::Title)
            Notice(DvdNotice::Kind::Title, title);
    }
    const int chapter = Chapter();
    if (chapter != m_chapter) {
        m_chapter = chapter;
        if (domain == DvdDomain::Title)
            Notice(DvdNotice::Kind::Chapter, chapter);
    }
    const DvdButtons buttons = Buttons();
    if (buttons.count != m_buttons.count || buttons.current != m_buttons.current) {
        m_buttons = buttons;
        Notice(DvdNotice::Kind::Buttons, buttons.count, buttons.current);
        Notice(DvdNotice::Kind::Highlight);
    }
    const uint32_t forbidden = ForbiddenOperations();
    if (forbidden != m_forbidden) {
        m_forbidden = forbidden;
        Notice(DvdNotice::Kind::Operations, forbidden);
    }
    const DvdStreamChoice angles = Angles();
    if (angles.count != m_angles.count || angles.current != m_angles.current) {
        m_angles = angles;
        Notice(DvdNotice::Kind::Angle, angles.count, angles.current);
    }
}

HRESULT DvdSession::Answer(int status)
{
    if (status == DVDNAV_STATUS_OK)
        return S_OK;
    Log(1, QString("A command failed: %1").arg(dvdnav_err_to_string(m_nav)));
    return VFW_E_DVD_OPERATION_INHIBITED;
}

// Commands

HRESULT DvdSession::PlayTitle(int title)
{
    if (title < 1 || title > Titles())
        return E_INVALIDARG;
    if (ForbiddenOperations() & kDvdUopPlayTitle)
        return VFW_E_DVD_OPERATION_INHIBITED;
    return Answer(dvdnav_title_play(m_nav, title));
}

HRESULT DvdSession::PlayChapterInTitle(int title, int chapter)
{
    if (title < 1 || title > Titles() || chapter < 1 || chapter > Chapters(title))
        return E_INVALIDARG;
    if (ForbiddenOperations() & kDvdUopPlayChapter)
        return VFW_E_DVD_OPERATION_INHIBITED;
    return Answer(dvdnav_part_play(m_nav, title, chapter));
}

HRESULT DvdSession::PlayChapter(int chapter)
{
    if (Domain() != DvdDomain::Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    return PlayChapterInTitle(Title(), chapter);
}

HRESULT DvdSession::PlayPrevChapter()
{
    if (Domain() != DvdDomain::Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    return Answer(dvdnav_prev_pg_search(m_nav));
}

HRESULT DvdSession::PlayNextChapter()
{
    if (Domain() != DvdDomain::Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    return Answer(dvdnav_next_pg_search(m_nav));
}

HRESULT DvdSession::PlayAtTime(int64_t ticks)
{
    if (Domain() != DvdDomain::Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    const int64_t duration = TitleDuration();
    if (ticks < 0 || (duration > 0 && ticks >= duration))
        return E_INVALIDARG;
    return Answer(dvdnav_time_search(m_nav, uint64_t(ticks)));
}

HRESULT DvdSession::ShowMenu(DvdMenuId menu)
{
    const uint32_t flag = kDvdUopShowTitleMenu << (int(menu) - int(DvdMenuId::Title));
    if (ForbiddenOperations() & flag)
        return VFW_E_DVD_OPERATION_INHIBITED;
    // A title set without a root menu of its own leads to the disc's.
    if (dvdnav_menu_call(m_nav, DVDMenuID_t(menu)) == DVDNAV_STATUS_OK)
        return S_OK;
    if (menu == DvdMenuId::Root && !(ForbiddenOperations() & kDvdUopShowTitleMenu))
        return Answer(dvdnav_menu_call(m_nav, DVD_MENU_Title));
    return Answer(DVDNAV_STATUS_ERR);
}

HRESULT DvdSession::ReturnFromSubmenu()
{
    const DvdDomain domain = Domain();
    if (domain != DvdDomain::VideoManagerMenu && domain != DvdDomain::VideoTitleSetMenu)
        return VFW_E_DVD_INVALIDDOMAIN;
    return Answer(dvdnav_go_up(m_nav));
}

HRESULT DvdSession::Resume()
{
    const DvdDomain domain = Domain();
    if (domain != DvdDomain::VideoManagerMenu && domain != DvdDomain::VideoTitleSetMenu)
        return VFW_E_DVD_INVALIDDOMAIN;
    return Answer(dvdnav_menu_call(m_nav, DVD_MENU_Escape));
}

HRESULT DvdSession::SelectRelativeButton(DvdRelativeButton direction)
{
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || Buttons().count == 0)
        return VFW_E_DVD_INVALIDDOMAIN;
    switch (direction) {
    case DvdRelativeButton::Upper:
        return Answer(dvdnav_upper_button_select(m_nav, pci));
    case DvdRelativeButton::Lower:
        return Answer(dvdnav_lower_button_select(m_nav, pci));
    case DvdRelativeButton::Left:
        return Answer(dvdnav_left_button_select(m_nav, pci));
    case DvdRelativeButton::Right:
        return Answer(dvdnav_right_button_select(m_nav, pci));
    }
    return E_INVALIDARG;
}

HRESULT DvdSession::ActivateButton()
{
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || Buttons().count == 0)
        return VFW_E_DVD_INVALIDDOMAIN;
    return Answer(dvdnav_button_activate(m_nav, pci));
}

HRESULT DvdSession::SelectAtPosition(int x, int y)
{
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || Buttons().count == 0)
        return VFW_E_DVD_INVALIDDOMAIN;
    const int before = Buttons().current;
    if (dvdnav_mouse_select(m_nav, pci, x, y) != DVDNAV_STATUS_OK)
        return S_FALSE;
    CheckPlace();
    return before == Buttons().current || Buttons().current == 0 ? S_FALSE : S_OK;
}

HRESULT DvdSession::ActivateAtPosition(int x, int y)
{
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || Buttons().count == 0)
        return VFW_E_DVD_INVALIDDOMAIN;
    // The library activates the highlighted button when the point is on none.
    int32_t button = 0;
    dvdnav_get_current_highlight(m_nav, &button);
    if (dvdnav_mouse_select(m_nav, pci, x, y) != DVDNAV_STATUS_OK)
        return S_FALSE;
    int32_t chosen = 0;
    dvdnav_get_current_highlight(m_nav, &chosen);
    dvdnav_highlight_area_t area{};
    const bool inside = dvdnav_get_highlight_area(pci, chosen, 0, &area) == DVDNAV_STATUS_OK && x >= area.sx &&
                        x <= area.ex && y >= area.sy && y <= area.ey;
    if (!inside) {
        dvdnav_button_select(m_nav, pci, button);
        return S_FALSE;
    }
    return Answer(dvdnav_button_activate(m_nav, pci));
}

HRESULT DvdSession::SelectAudioStream(int stream)
{
    if (stream < 0 || stream >= AudioStreams())
        return E_INVALIDARG;
    if (ForbiddenOperations() & kAudioStreamChangeForbidden)
        return VFW_E_DVD_OPERATION_INHIBITED;
    m_audioChoice = stream;
    Notice(DvdNotice::Kind::AudioStream, PhysicalAudio(), stream);
    return S_OK;
}

HRESULT DvdSession::SelectSubpictureStream(int stream)
{
    if (stream < 0 || stream >= SubpictureStreams())
        return E_INVALIDARG;
    if (ForbiddenOperations() & kSubpictureStreamChangeForbidden)
        return VFW_E_DVD_OPERATION_INHIBITED;
    m_subpictureChoice = stream;
    Notice(DvdNotice::Kind::SubpictureStream, PhysicalSubpicture(), SubpictureShown(), stream);
    return S_OK;
}

HRESULT DvdSession::ShowSubpictures(bool on)
{
    m_shownChoice = on;
    Notice(DvdNotice::Kind::SubpictureStream, PhysicalSubpicture(), SubpictureShown(), SubpictureStream());
    return S_OK;
}

int DvdSession::PhysicalAudio() const
{
    if (m_audioChoice && Domain() == DvdDomain::Title) {
        const int physical = dvdnav_get_audio_logical_stream(m_nav, uint8_t(*m_audioChoice));
        if (physical >= 0)
            return physical;
    }
    return m_physicalAudio;
}

int DvdSession::PhysicalSubpicture() const
{
    if (m_subpictureChoice && Domain() == DvdDomain::Title) {
        const int physical = dvdnav_get_spu_logical_stream(m_nav, uint8_t(*m_subpictureChoice));
        if (physical >= 0)
            return physical & 0x1F;
    }
    return m_physicalSubpicture;
}

bool DvdSession::SubpictureShown() const
{
    if (Domain() != DvdDomain::Title)
        return true;
    return m_shownChoice.value_or(m_subpictureShown);
}

HRESULT DvdSession::SelectAngle(int angle)
{
    const DvdStreamChoice angles = Angles();
    if (angle < 1 || angle > angles.count)
        return E_INVALIDARG;
    return Answer(dvdnav_angle_change(m_nav, angle));
}

HRESULT DvdSession::SetDefaultMenuLanguage(const QString& language)
{
    QByteArray code = language.toLower().toLatin1();
    return code.size() == 2 ? Answer(dvdnav_menu_language_select(m_nav, code.data())) : E_INVALIDARG;
}

HRESULT DvdSession::SetDefaultAudioLanguage(const QString& language)
{
    QByteArray code = language.toLower().toLatin1();
    if (code.size() != 2)
        return E_INVALIDARG;
    m_defaultAudio = language.toLower();
    return Answer(dvdnav_audio_language_select(m_nav, code.data()));
}

HRESULT DvdSession::SetDefaultSubpictureLanguage(const QString& language)
{
    QByteArray code = language.toLower().toLatin1();
    if (code.size() != 2)
        return E_INVALIDARG;
    m_defaultSubpicture = language.toLower();
    return Answer(dvdnav_spu_language_select(m_nav, code.data()));
}

// What can be read

DvdDomain DvdSession::Domain() const
{
    if (dvdnav_is_domain_vts(m_nav))
        return DvdDomain::Title;
    if (dvdnav_is_domain_vtsm(m_nav))
        return DvdDomain::VideoTitleSetMenu;
    if (dvdnav_is_domain_vmgm(m_nav))
        return DvdDomain::VideoManagerMenu;
    if (dvdnav_is_domain_fp(m_nav))
        return DvdDomain::FirstPlay;
    return DvdDomain::Stop;
}

int DvdSession::Titles() const
{
    int32_t titles = 0;
    return dvdnav_get_number_of_titles(m_nav, &titles) == DVDNAV_STATUS_OK ? titles : 0;
}

int DvdSession::Chapters(int title) const
{
    int32_t parts = 0;
    if (title < 1 || title > Titles())
        return 0;
    return dvdnav_get_number_of_parts(m_nav, title, &parts) == DVDNAV_STATUS_OK ? parts : 0;
}

int DvdSession::Title() const
{
    int32_t title = 0;
    int32_t part = 0;
    return dvdnav_current_title_info(m_nav, &title, &part) == DVDNAV_STATUS_OK ? title : 0;
}

int DvdSession::Chapter() const
{
    int32_t title = 0;
    int32_t part = 0;
    return dvdnav_current_title_info(m_nav, &title, &part) == DVDNAV_STATUS_OK ? part : 0;
}

int64_t DvdSession::TitleTime() const
{
    return std::max<int64_t>(0, dvdnav_get_current_time(m_nav));
}

std::vector<int64_t> DvdSession::ChapterStarts(int title) const
{
    if (title < 1 || title > Titles())
        return {};
    uint64_t* times = nullptr;
    uint64_t duration = 0;
    const uint32_t count = dvdnav_describe_title_chapters(m_nav, title, &times, &duration);
    std::vector<int64_t> starts;
    if (times && count > 0) {
        starts.push_back(0);
        for (uint32_t i = 0; i + 1 < count; ++i)
            starts.push_back(int64_t(times[i]));
    }
    std::free(times);
    return starts;
}

int64_t DvdSession::TitleDuration() const
{
    const int title = Title();
    if (Domain() != DvdDomain::Title || title < 1)
        return 0;
    uint64_t* times = nullptr;
    uint64_t duration = 0;
    dvdnav_describe_title_chapters(m_nav, title, &times, &duration);
    std::free(times);
    return int64_t(duration);
}

uint32_t DvdSession::ForbiddenOperations() const
{
    return OperationsOf(dvdnav_get_restrictions(m_nav));
}

DvdButtons DvdSession::Buttons() const
{
    DvdButtons buttons;
    const DvdDomain domain = Domain();
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || domain == DvdDomain::Stop)
        return buttons;
    buttons.count = pci->hli.hl_gi.hli_ss ? pci->hli.hl_gi.btn_ns : 0;
    int32_t current = 0;
    if (buttons.count > 0 && dvdnav_get_current_highlight(m_nav, &current) == DVDNAV_STATUS_OK)
        buttons.current = std::clamp(current, 0, buttons.count);
    return buttons;
}

int DvdSession::AudioStreams() const
{
    int count = 0;
    for (uint8_t i = 0; i < kMostAudioStreams; ++i)
        count += dvdnav_get_audio_logical_stream(m_nav, i) >= 0;
    return count;
}

int DvdSession::AudioStream() const
{
    return m_audioChoice.value_or(dvdnav_get_active_audio_stream(m_nav));
}

int DvdSession::SubpictureStreams() const
{
    int count = 0;
    for (uint8_t i = 0; i < kMostStreams; ++i)
        count += dvdnav_get_spu_logical_stream(m_nav, i) >= 0;
    return count;
}

int DvdSession::SubpictureStream() const
{
    return m_subpictureChoice.value_or(dvdnav_get_active_spu_stream(m_nav) & 0x1F);
}

std::optional<DvdAudioAttributes> DvdSession::AudioAttributes(int stream) const
{
    audio_attr_t attributes{};
    if (stream < 0 || stream >= AudioStreams() ||
        dvdnav_get_audio_attr(m_nav, uint8_t(stream), &attributes) != DVDNAV_STATUS_OK)
        return std::nullopt;
    return AudioAttributesOf(attributes);
}

std::optional<DvdSubpictureAttributes> DvdSession::SubpictureAttributes(int stream) const
{
    subp_attr_t attributes{};
    if (stream < 0 || stream >= SubpictureStreams() ||
        dvdnav_get_spu_attr(m_nav, uint8_t(stream), &attributes) != DVDNAV_STATUS_OK)
        return std::nullopt;
    return DvdSubpictureAttributes{LanguageOf(attributes.lang_code), attributes.code_extension};
}

DvdStreamChoice DvdSession::Angles() const
{
    int32_t current = 0;
    int32_t count = 0;
    if (dvdnav_get_angle_info(m_nav, &current, &count) != DVDNAV_STATUS_OK)
        return {};
    return {count, current};
}

DvdVideoAttributes DvdSession::VideoAttributes() const
{
    DvdVideoAttributes video = m_layout.video;
    uint32_t width = 0;
    uint32_t height = 0;
    dvdnav_get_video_resolution(m_nav, &width, &height);
    if (width > 0 && height > 0 && width <= 720 && height <= 576) {
        video.width = int(width);
        video.height = int(height);
    }
    const uint8_t aspect = dvdnav_get_video_aspect(m_nav);
    if (aspect == 0 || aspect == 3) {
        video.aspectX = aspect == 3 ? 16 : 4;
        video.aspectY = aspect == 3 ? 9 : 3;
    }
    return video;
}

std::optional<DvdButtonArea> DvdSession::HighlightArea() const
{
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    const DvdButtons buttons = Buttons();
    if (!pci || buttons.current < 1)
        return std::nullopt;
    dvdnav_highlight_area_t area{};
    if (dvdnav_get_highlight_area(pci, buttons.current, 0, &area) != DVDNAV_STATUS_OK)
        return std::nullopt;
    return DvdButtonArea{area.sx, area.sy, area.ex, area.ey, area.palette};
}
