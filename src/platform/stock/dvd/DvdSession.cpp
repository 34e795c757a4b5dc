#include "platform/stock/dvd/DvdSession.h"

#include "platform/base/Paths.h"
#include "platform/stock/dvd/DiscImage.h"
#include "platform/stock/dvd/DvdCommands.h"
#include "platform/stock/dvd/DvdTexts.h"
#include "platform/stock/dvd/IfoCheck.h"
#include "platform/stock/dvd/UnpackedFolders.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace {

constexpr int kMostFailures = 200;
/// Read errors in a row after which the disc counts as unreadable.
constexpr int kMostReadErrors = 32;
constexpr int kMostStreams = 32;
constexpr int kMostAudioStreams = 8;
constexpr int kMostTitleSets = 99;
constexpr int kMostTitles = 99;
/// Events in a row without a pack or a still, beyond which the disc's program counts as looping.
constexpr int kMostEventsInRow = 4096;
/// Navigation packets in a row without a pack between them: a unit of presentation that leads back to itself. The
/// reader writes a line to standard error for each odd field of each such packet, hundreds for a damaged one.
constexpr int kMostNavPacketsInRow = 64;
/// The largest information file looked at; larger ones are looked at as far as this.
constexpr ssize_t kMostInformationBlocks = 4096;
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

/// The image itself when the DVD reader can read it, else its VIDEO_TS folder unpacked into the user's data folder,
/// once for each image (by its path, size and time), and held in `hold` while it is read.
std::optional<QString> UnpackedImage(const QString& path, QString* reason, std::shared_ptr<void>& hold)
{
    const std::unique_ptr<ImageSource> image = OpenImageFile(path);
    if (!image) {
        *reason = Tr(kDvdImageUnreadableText).arg(path);
        return std::nullopt;
    }
    if (HasUdfFileSystem(*image))
        return path;
    const std::optional<std::vector<IsoFile>> files = ReadIsoVideoFolder(*image);
    if (!files || files->empty()) {
        *reason = Tr(kDvdImageWithoutVideoText).arg(path);
        return std::nullopt;
    }
    const QFileInfo info(path);
    const QByteArray key = QFileInfo(path).absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString folder =
        QDir(UnpackedImagesFolder()).filePath(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    hold = HoldUnpackedFolder(folder);
    if (!UnpackVideoFolder(*image, *files, folder)) {
        hold.reset();
        *reason = Tr(kDvdImageNotUnpackedText).arg(path, folder);
        return std::nullopt;
    }
    return folder;
}

/// The disc that a path names, as libdvdread takes it: a VIDEO_TS folder, its parent, an image or a device.
std::optional<QString> DiscPathOf(const QString& path, QString* reason)
{
    if (path.isEmpty()) {
        for (const char* drive : kDrives) {
            if (QFileInfo::exists(drive))
                return QString(drive);
        }
        *reason = Tr(kDvdNoDriveText);
        return std::nullopt;
    }
    QString native = QDir::fromNativeSeparators(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const QFileInfo info(native);
    if (!info.exists()) {
        *reason = Tr(kDvdPathMissingText).arg(path);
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
    *reason = Tr(kDvdNoVideoFolderText).arg(path);
    return std::nullopt;
}

/// The upper-case names of the files in a disc's folder and in its VIDEO_TS folder, where the reader looks for them;
/// nothing for an image or a device.
std::optional<QSet<QString>> FolderNames(const QString& disc)
{
    if (!QFileInfo(disc).isDir())
        return std::nullopt;
    QDir root(disc);
    if (root.dirName().compare("VIDEO_TS", Qt::CaseInsensitive) == 0)
        root.cdUp();
    QSet<QString> names;
    const auto add = [&names](const QDir& folder) {
        for (const QString& name : folder.entryList(QDir::Files))
            names.insert(name.toUpper());
    };
    add(root);
    for (const QString& inner : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (inner.compare("VIDEO_TS", Qt::CaseInsensitive) == 0)
            add(QDir(root.filePath(inner)));
    }
    return names;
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

int64_t TicksOf(const dvd_time_t& time)
{
    const auto bcd = [](uint8_t value) { return int64_t(value >> 4) * 10 + (value & 0x0F); };
    const int64_t framesPerSecond = (time.frame_u >> 6) == 3 ? 30 : 25;
    const int64_t seconds = bcd(time.hour) * 3600 + bcd(time.minute) * 60 + bcd(time.second);
    return seconds * kDvdTicksPerSecond + bcd(time.frame_u & 0x3F) * kDvdTicksPerSecond / framesPerSecond;
}

/// Where each chapter of a title starts in its program chain, and how long the chain plays; empty when the title
/// set's tables do not lead to one.
DvdTitleTimes TimesOf(const ifo_handle_t& titleSet, int titleInSet)
{
    const vts_ptt_srpt_t* chapters = titleSet.vts_ptt_srpt;
    const pgcit_t* chains = titleSet.vts_pgcit;
    if (!chapters || !chains || titleInSet < 1 || titleInSet > chapters->nr_of_srpts || !chapters->title)
        return {};
    const ttu_t& unit = chapters->title[titleInSet - 1];
    DvdTitleTimes times;
    for (int i = 0; i < unit.nr_of_ptts && unit.ptt; ++i) {
        const ptt_info_t& chapter = unit.ptt[i];
        if (chapter.pgcn < 1 || chapter.pgcn > chains->nr_of_pgci_srp || !chains->pgci_srp)
            return {};
        const pgc_t* chain = chains->pgci_srp[chapter.pgcn - 1].pgc;
        if (!chain || chapter.pgn < 1 || chapter.pgn > chain->nr_of_programs || !chain->program_map ||
            !chain->cell_playback)
            return {};
        if (i == 0)
            times.duration = TicksOf(chain->playback_time);
        const int firstCell = chain->program_map[chapter.pgn - 1];
        int64_t start = 0;
        for (int cell = 1; cell < firstCell && cell <= chain->nr_of_cells; ++cell) {
            const cell_playback_t& playback = chain->cell_playback[cell - 1];
            // Of an angle block only the first cell counts.
            if (playback.block_type != 1 || playback.block_mode == 1)
                start += TicksOf(playback.playback_time);
        }
        times.chapterStarts.push_back(start);
    }
    return times;
}

/// A chain whose programs lead to cells that it has, whose angle blocks are marked as the standard marks them, and
/// whose next, previous and upper chains are in its table of `chains` (0: unknown): the disc's machine asserts, or
/// reads through null maps, where the reader has kept a chain without them.
bool ChainSound(const pgc_t* chain, int chains = 0)
{
    if (!chain)
        return true;
    if (chain->nr_of_programs > 0 && (!chain->program_map || chain->nr_of_cells == 0))
        return false;
    if (chain->nr_of_cells > 0 && (!chain->cell_playback || !chain->cell_position))
        return false;
    for (int i = 0; i < chain->nr_of_programs; ++i) {
        if (chain->program_map[i] < 1 || chain->program_map[i] > chain->nr_of_cells)
            return false;
    }
    // A cell is in an angle block (type 1) exactly when it has a place in one (mode 1 to 3); other types are reserved.
    for (int i = 0; i < chain->nr_of_cells; ++i) {
        const cell_playback_t& cell = chain->cell_playback[i];
        if (cell.block_type > 1 || (cell.block_mode == 0) != (cell.block_type == 0))
            return false;
    }
    const auto inTable = [chains](int number) { return chains == 0 || number <= chains; };
    return inTable(chain->next_pgc_nr) && inTable(chain->prev_pgc_nr) && inTable(chain->goup_pgc_nr);
}

bool ChainsSound(const pgcit_t* chains)
{
    if (!chains)
        return true;
    // The reader leaves out a chain that it cannot read, and the disc's machine plays a null one where a link
    // leads to it.
    for (int i = 0; i < chains->nr_of_pgci_srp; ++i) {
        if (!chains->pgci_srp || !chains->pgci_srp[i].pgc ||
            !ChainSound(chains->pgci_srp[i].pgc, chains->nr_of_pgci_srp))
            return false;
    }
    return true;
}

bool MenusSound(const pgci_ut_t* menus)
{
    if (!menus)
        return true;
    for (int i = 0; i < menus->nr_of_lus; ++i) {
        if (!menus->lu || !ChainsSound(menus->lu[i].pgcit))
            return false;
    }
    return true;
}

/// A chain's cells, programs and neighbours in a table of `chains` chains; nothing known of a chain that is not there.
DvdChainPlace PlaceOf(const pgc_t* chain, int chains)
{
    if (!chain)
        return {};
    return {.programs = chain->nr_of_programs,
            .cells = chain->nr_of_cells,
            .chains = chains,
            .next = chain->next_pgc_nr,
            .previous = chain->prev_pgc_nr,
            .up = chain->goup_pgc_nr,
            .withoutCells = chain->nr_of_cells == 0};
}

/// Whether each command of a chain of a table of `chains` (0: unknown) may run from its domain and its place in
/// the chain.
bool CommandsSound(const pgc_t* chain, DvdCommandDomain domain, const DvdProgramBounds& bounds, int chains = 0)
{
    if (!chain || !chain->command_tbl)
        return true;
    const pgc_command_tbl_t& table = *chain->command_tbl;
    DvdChainPlace place = PlaceOf(chain, chains);
    const auto sound = [&](const vm_cmd_t* commands, int count, const DvdChainPlace& at) {
        for (int i = 0; commands && i < count; ++i) {
            if (!DvdCommandSound(DvdCommandBytes(commands[i].bytes), domain, bounds, at))
                return false;
        }
        return true;
    };
    DvdChainPlace before = place;
    before.beforeCells = true;
    // Past the last cell the machine is in the last program.
    DvdChainPlace after = place;
    after.afterCells = true;
    after.firstProgram = chain->nr_of_programs <= 1;
    if (!sound(table.pre_cmds, table.nr_of_pre, before) || !sound(table.post_cmds, table.nr_of_post, after))
        return false;
    // A cell's command runs at its end, from that cell.
    const int secondProgram = chain->nr_of_programs > 1 && chain->program_map ? chain->program_map[1] : 256;
    for (int cell = 1; cell <= chain->nr_of_cells && chain->cell_playback; ++cell) {
        const int command = chain->cell_playback[cell - 1].cell_cmd_nr;
        if (command < 1 || command > table.nr_of_cell || !table.cell_cmds)
            continue;
        DvdChainPlace at = place;
        at.firstCell = cell == 1;
        at.firstProgram = cell < secondProgram;
        if (!sound(&table.cell_cmds[command - 1], 1, at))
            return false;
    }
    return true;
}

/// Whether the graph, a list of the nodes that each leads to, has a circle.
bool HasCircle(const std::vector<std::vector<int>>& leads)
{
    // A walk in depth, with its own stack: 1 marks a node on the path, 2 one whose every way has been walked.
    std::vector<uint8_t> marks(leads.size());
    std::vector<std::pair<size_t, size_t>> path;
    for (size_t start = 0; start < leads.size(); ++start) {
        if (marks[start] != 0)
            continue;
        marks[start] = 1;
        path.emplace_back(start, 0);
        while (!path.empty()) {
            auto& [node, taken] = path.back();
            if (taken == leads[node].size()) {
                marks[node] = 2;
                path.pop_back();
                continue;
            }
            const auto next = size_t(leads[node][taken++]);
            if (marks[next] == 1)
                return true;
            if (marks[next] == 0) {
                marks[next] = 1;
                path.emplace_back(next, 0);
            }
        }
    }
    return false;
}

/// The program chains of one information file, as the look for chains that lead round takes them.
struct ChainFile {
    /// 0 for the manager.
    int titleSet = 0;
    const pgc_t* firstPlay = nullptr;
    const pgci_ut_t* menus = nullptr;
    const pgcit_t* titles = nullptr;
    const vts_ptt_srpt_t* chapters = nullptr;
};

ChainFile ChainFileOf(int titleSet, const ifo_handle_t& handle)
{
    return {titleSet, nullptr, handle.pgci_ut, handle.vts_pgcit, handle.vts_ptt_srpt};
}

/// Whether a chain leads round to itself, through the first play and the chains of `files` (the manager's menus, and
/// each title set's menus and titles), before the machine plays a cell. A chain without cells leads on by any link or
/// jump of its commands, or by its next chain, where the machine goes when they leave it in place; a chain with cells
/// by a jump, call or link of its first commands that the machine always comes to before its first cell. A jump
/// crosses files: from a title set's menus or titles to the first play or to the manager's menus, by a menu id or a
/// chain's number, and from the manager to a title set's menus or titles (by `titleTable`, the manager's titles). A
/// menu's jump within its own menus stays in its language unit; any other goes to the unit of the menus' language,
/// whichever. The machine enters each chain from the last one before it reads a block, deeper each time until its
/// stack runs out, or turns round without end.
bool ChainsLeadRound(const std::vector<ChainFile>& files, const tt_srpt_t* titleTable)
{
    constexpr uint8_t kEntryChain = 0x80;
    constexpr int kTitleUnit = -1;
    // The tables of chains and the node of each one's first chain; a file's first play is a node of its own.
    struct Table {
        const pgcit_t* chains;
        int first;
        int unit; ///< The language unit of menus, or kTitleUnit.
    };
    std::vector<std::vector<Table>> tablesOf(files.size());
    std::vector<const pgc_t*> chainOf;
    std::vector<std::pair<size_t, int>> placeOf; // The file and the table of each chain; -1 for a first play.
    std::vector<int> firstPlayOf(files.size(), -1);
    for (size_t f = 0; f < files.size(); ++f) {
        const ChainFile& file = files[f];
        if (file.firstPlay) {
            firstPlayOf[f] = int(chainOf.size());
            chainOf.push_back(file.firstPlay);
            placeOf.emplace_back(f, -1);
        }
        const auto add = [&](const pgcit_t* chains, int unit) {
            if (!chains || !chains->pgci_srp)
                return;
            tablesOf[f].push_back({chains, int(chainOf.size()), unit});
            for (int j = 0; j < chains->nr_of_pgci_srp; ++j) {
                chainOf.push_back(chains->pgci_srp[j].pgc);
                placeOf.emplace_back(f, int(tablesOf[f].size()) - 1);
            }
        };
        for (int i = 0; file.menus && file.menus->lu && i < file.menus->nr_of_lus; ++i)
            add(file.menus->lu[i].pgcit, i);
        add(file.titles, kTitleUnit);
    }
    const auto fileOfSet = [&](int titleSet) {
        const auto found = std::ranges::find(files, titleSet, &ChainFile::titleSet);
        return found == files.end() ? -1 : int(found - files.begin());
    };
    const int manager = fileOfSet(0);
    std::vector<std::vector<int>> leads(chainOf.size());
    // A jump to a menu or to a manager's chain by its number leads to one node more, once for each aim, which leads to
    // each chain that the aim names in a file's menus: in one language unit, or in each (kTitleUnit).
    enum class Aim { Menu, Chain };
    std::map<std::tuple<Aim, int, int, int>, int> aims;
    const auto aimed = [&](Aim aim, int target, int unit, int number) -> std::optional<int> {
        if (target < 0)
            return std::nullopt;
        const auto [place, added] = aims.try_emplace({aim, target, unit, number}, int(leads.size()));
        if (added) {
            std::vector<int> to;
            for (const Table& table : tablesOf[size_t(target)]) {
                if (table.unit == kTitleUnit || (unit != kTitleUnit && table.unit != unit))
                    continue;
                if (aim == Aim::Chain && number >= 1 && number <= table.chains->nr_of_pgci_srp)
                    to.push_back(table.first + number - 1);
                for (int j = 0; aim == Aim::Menu && j < table.chains->nr_of_pgci_srp; ++j) {
                    if (table.chains->pgci_srp[j].entry_id == (kEntryChain | number))
                        to.push_back(table.first + j);
                }
            }
            leads.push_back(std::move(to));
        }
        return place->second;
    };
    for (size_t node = 0; node < chainOf.size(); ++node) {
        const pgc_t* chain = chainOf[node];
        if (!chain)
            continue;
        const size_t f = placeOf[node].first;
        const int t = placeOf[node].second;
        const ChainFile& file = files[f];
        const Table* table = t < 0 ? nullptr : &tablesOf[f][size_t(t)];
        std::vector<int> to;
        const auto numbered = [&](int number) {
            if (table && number >= 1 && number <= table->chains->nr_of_pgci_srp)
                to.push_back(table->first + number - 1);
        };
        const auto toAim = [&](Aim aim, int target, int number) {
            // A menu's jump within its own menus stays in its unit.
            const int unit = size_t(target) == f && table ? table->unit : kTitleUnit;
            if (const std::optional<int> aimNode = aimed(aim, target, unit, number))
                to.push_back(*aimNode);
        };
        const auto toTitle = [&](int target, int titleInSet, int chapter) {
            const vts_ptt_srpt_t* chapters = target < 0 ? nullptr : files[size_t(target)].chapters;
            if (!chapters || !chapters->title || titleInSet < 1 || titleInSet > chapters->nr_of_srpts)
                return;
            const ttu_t& unit = chapters->title[titleInSet - 1];
            if (!unit.ptt || chapter < 1 || chapter > unit.nr_of_ptts)
                return;
            for (const Table& titles : tablesOf[size_t(target)]) {
                const int number = unit.ptt[chapter - 1].pgcn;
                if (titles.unit == kTitleUnit && number >= 1 && number <= titles.chains->nr_of_pgci_srp)
                    to.push_back(titles.first + number - 1);
            }
        };
        const bool withoutCells = chain->nr_of_cells == 0;
        if (withoutCells)
            numbered(chain->next_pgc_nr);
        const DvdChainPlace place{.next = chain->next_pgc_nr, .previous = chain->prev_pgc_nr, .up = chain->goup_pgc_nr};
        const pgc_command_tbl_t* commands = chain->command_tbl;
        for (const auto& [list, count] :
             {std::pair{commands ? commands->pre_cmds : nullptr, commands ? int(commands->nr_of_pre) : 0},
              std::pair{commands ? commands->post_cmds : nullptr,
                        commands && withoutCells ? int(commands->nr_of_post) : 0}}) {
            for (int i = 0; list && i < count; ++i) {
                const DvdCommandBytes command(list[i].bytes);
                const DvdCommandFlow flow = DvdCommandFlowOf(command);
                // Before the first cell of a chain that has cells, only a command that always runs, and leaves.
                if (!withoutCells && flow == DvdCommandFlow::MayLeave)
                    break;
                if (!withoutCells && flow == DvdCommandFlow::GoesOn)
                    continue;
                const int link = DvdCommandChainLink(command, place, table ? int(node) - table->first + 1 : 0);
                if (table)
                    numbered(link);
                else if (link != 0) // The first play has no chains of its own: it links into the manager's menus.
                    toAim(Aim::Chain, manager, link);
                using To = DvdSystemJump::To;
                const DvdSystemJump jump = DvdCommandSystemJump(command);
                switch (jump.to) {
                case To::None:
                    break;
                case To::FirstPlay:
                    if (manager >= 0 && firstPlayOf[size_t(manager)] >= 0)
                        to.push_back(firstPlayOf[size_t(manager)]);
                    break;
                case To::ManagerMenu:
                    toAim(Aim::Menu, manager, jump.number);
                    break;
                case To::ManagerChain:
                    toAim(Aim::Chain, manager, jump.number);
                    break;
                case To::OwnTitleSetMenu:
                    if (file.titleSet != 0)
                        toAim(Aim::Menu, int(f), jump.number);
                    break;
                case To::TitleSetMenu:
                    toAim(Aim::Menu, fileOfSet(jump.titleSet), jump.number);
                    break;
                case To::Title:
                    if (titleTable && titleTable->title && jump.number >= 1 && jump.number <= titleTable->nr_of_srpts) {
                        const title_info_t& entry = titleTable->title[jump.number - 1];
                        toTitle(fileOfSet(entry.title_set_nr), entry.vts_ttn, 1);
                    }
                    break;
                case To::TitleSetTitle:
                    if (file.titleSet != 0)
                        toTitle(int(f), jump.number, jump.chapter);
                    break;
                }
                if (!withoutCells)
                    break;
            }
        }
        leads[node] = std::move(to);
    }
    return HasCircle(leads);
}

bool ChainCommandsSound(const pgcit_t* chains, DvdCommandDomain domain, const DvdProgramBounds& bounds)
{
    for (int i = 0; chains && chains->pgci_srp && i < chains->nr_of_pgci_srp; ++i) {
        if (!CommandsSound(chains->pgci_srp[i].pgc, domain, bounds, chains->nr_of_pgci_srp))
            return false;
    }
    return true;
}

bool MenuCommandsSound(const pgci_ut_t* menus, DvdCommandDomain domain, const DvdProgramBounds& bounds)
{
    for (int i = 0; menus && menus->lu && i < menus->nr_of_lus; ++i) {
        if (!ChainCommandsSound(menus->lu[i].pgcit, domain, bounds))
            return false;
    }
    return true;
}

/// A bit for each menu id that one of the menu chains enters in every one of their language units: the machine looks
/// a menu up in the unit of the menus' language alone, and stops the program where that unit has not the menu.
uint32_t MenuIdsOf(const pgci_ut_t* menus)
{
    constexpr uint8_t kEntryChain = 0x80;
    constexpr uint8_t kMenuIdBits = 0x0F;
    if (!menus || !menus->lu || menus->nr_of_lus == 0)
        return 0;
    uint32_t common = ~0u;
    for (int i = 0; i < menus->nr_of_lus; ++i) {
        const pgcit_t* chains = menus->lu[i].pgcit;
        uint32_t ids = 0;
        // The machine enters a menu by the whole of its chain's entry byte, whose bits between the mark and the
        // menu id are reserved: a chain with any of them set enters no menu.
        for (int j = 0; chains && chains->pgci_srp && j < chains->nr_of_pgci_srp; ++j) {
            const uint8_t entry = chains->pgci_srp[j].entry_id;
            if ((entry & ~kMenuIdBits) == kEntryChain)
                ids |= 1u << (entry & kMenuIdBits);
        }
        common &= ids;
    }
    return common;
}

/// The titles and the manager's menus, as the manager's tables state them.
DvdProgramBounds ManagerBounds(const ifo_handle_t& manager)
{
    DvdProgramBounds bounds;
    bounds.titles = manager.tt_srpt ? manager.tt_srpt->nr_of_srpts : 0;
    // A chain is reached by its number in the unit of the menus' language, whichever that is.
    const pgci_ut_t* menus = manager.pgci_ut;
    for (int i = 0; menus && menus->lu && i < menus->nr_of_lus; ++i) {
        const pgcit_t* chains = menus->lu[i].pgcit;
        const int count = chains && chains->pgci_srp ? chains->nr_of_pgci_srp : 0;
        bounds.managerChains = i == 0 ? count : std::min(bounds.managerChains, count);
    }
    bounds.managerMenus = MenuIdsOf(menus);
    return bounds;
}

using IfoHandle = std::unique_ptr<ifo_handle_t, decltype(&ifoClose)>;

/// The manager's information as libdvdnav reads it: its first sector from the file, or from the backup when the reader
/// refuses that, and then each table from the same file, without those that the reader refuses.
IfoHandle OpenManager(dvd_reader_t& reader)
{
    IfoHandle manager(ifoOpenVMGI(&reader), ifoClose);
    if (manager) {
        (void)ifoRead_FP_PGC(manager.get());
        (void)ifoRead_TT_SRPT(manager.get());
        (void)ifoRead_PGCI_UT(manager.get());
        (void)ifoRead_PTL_MAIT(manager.get());
        (void)ifoRead_VTS_ATRT(manager.get());
    }
    return manager;
}

/// A title set's information as libdvdnav reads it when the machine enters the title set; null when it cannot read
/// all of it, where libdvdnav keeps the tables up to the first that fails and enters the title set all the same.
IfoHandle OpenTitleSet(dvd_reader_t& reader, int titleSet)
{
    IfoHandle handle(ifoOpenVTSI(&reader, titleSet), ifoClose);
    if (handle && ifoRead_VTS_PTT_SRPT(handle.get()) && ifoRead_PGCIT(handle.get()) && ifoRead_PGCI_UT(handle.get()) &&
        ifoRead_VOBU_ADMAP(handle.get()) && ifoRead_TITLE_VOBU_ADMAP(handle.get()) && ifoRead_VTS_TMAPT(handle.get()))
        return handle;
    return IfoHandle(nullptr, ifoClose);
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

/// The place that a command may count on in whichever of `places` plays: the fewest programs and cells of them all,
/// and none of their neighbours. A table without chains, or one of them without cells or programs, leaves no program
/// or cell that every one of them has.
DvdChainPlace LeastOf(const std::vector<DvdChainPlace>& places)
{
    if (places.empty())
        return {};
    DvdChainPlace least{
        .programs = places.front().programs, .cells = places.front().cells, .chains = places.front().chains};
    for (const DvdChainPlace& place : places) {
        least.programs = std::min(least.programs, place.programs);
        least.cells = std::min(least.cells, place.cells);
    }
    least.withoutCells = least.programs == 0 || least.cells == 0;
    return least;
}

/// The sectors of each chain of the first language unit's menus, and the menu id of the first that one enters.
std::tuple<std::vector<std::pair<uint32_t, uint32_t>>, int, std::vector<DvdChainPlace>>
MenuSectorsOf(const pgci_ut_t* menus)
{
    std::vector<std::pair<uint32_t, uint32_t>> sectors;
    std::vector<DvdChainPlace> places;
    int entryMenu = 0;
    const pgcit_t* chains = menus && menus->lu && menus->nr_of_lus > 0 ? menus->lu[0].pgcit : nullptr;
    for (int i = 0; chains && chains->pgci_srp && i < chains->nr_of_pgci_srp; ++i) {
        constexpr uint8_t kEntered = 0x80;
        constexpr uint8_t kMenuIdBits = 0x0F;
        const pgci_srp_t& chain = chains->pgci_srp[i];
        if (!entryMenu && (chain.entry_id & kEntered))
            entryMenu = chain.entry_id & kMenuIdBits;
        const pgc_t* program = chain.pgc;
        places.push_back(PlaceOf(program, chains->nr_of_pgci_srp));
        if (!program || !program->cell_playback || program->nr_of_cells == 0) {
            sectors.emplace_back(1, 0);
            continue;
        }
        const uint32_t first = program->cell_playback[0].first_sector;
        const uint32_t last = program->cell_playback[program->nr_of_cells - 1].last_sector;
        sectors.emplace_back(first, last);
    }
    return {std::move(sectors), entryMenu, std::move(places)};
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
    QString readable = *disc;
    if (QFileInfo(*disc).isFile()) {
        const std::optional<QString> unpacked = UnpackedImage(*disc, reason, session->m_unpacked);
        if (!unpacked)
            return Failure{E_INVALIDARG};
        readable = *unpacked;
    }
    const QByteArray local = QFile::encodeName(readable);
    dvd_reader_t* reader = DVDOpen2(session.get(), &kReaderLogger, local.constData());
    const bool managerReadable = reader && session->ReadLayout(*reader, FolderNames(readable));
    if (reader)
        DVDClose(reader);
    // The disc's machine does not survive a manager's information that the reader finds damaged.
    if (!managerReadable) {
        // What the look at the information files found names the file and the damage.
        *reason = session->m_failures.isEmpty() ? Tr(kDvdManagerUnreadableText).arg(path)
                                                : Tr(kDvdNotPlayableText).arg(path, session->m_failures.last());
        session->Log(1, *reason);
        return Failure{VFW_E_INVALID_FILE_FORMAT};
    }
    if (dvdnav_open2(&session->m_nav, session.get(), &kNavigatorLogger, local.constData()) != DVDNAV_STATUS_OK)
        session->m_nav = nullptr;
    return Finish(std::move(session), reason);
}

Result<std::unique_ptr<DvdSession>> DvdSession::Finish(std::unique_ptr<DvdSession> session, QString* reason)
{
    if (!session->m_nav) {
        *reason = session->m_failures.isEmpty() ? Tr(kDvdNothingReadableText) : session->m_failures.last();
        return Failure{VFW_E_INVALID_FILE_FORMAT};
    }
    // The read-ahead allocates by a cell's length as the disc states it, up to gigabytes for a damaged one; the
    // system's own cache serves files and drives well enough.
    dvdnav_set_readahead_flag(session->m_nav, 0);
    dvdnav_set_PGC_positioning_flag(session->m_nav, 1);
    return session;
}

DvdSession::~DvdSession()
{
    if (m_nav)
        dvdnav_close(m_nav);
}

bool DvdSession::CheckInformationFile(dvd_reader_t& reader, int titleSet, bool* present)
{
    // The reader parses the backup when it refuses the information file, or when that is missing: both are looked at.
    bool found = false;
    for (const dvd_read_domain_t domain : {DVD_READ_INFO_FILE, DVD_READ_INFO_BACKUP_FILE}) {
        const bool backup = domain == DVD_READ_INFO_BACKUP_FILE;
        // A title set that is looked for rather than named, or a backup, is no failure when it is missing.
        m_quiet = present != nullptr || backup;
        dvd_file_t* file = DVDOpenFile(&reader, titleSet, domain);
        m_quiet = false;
        if (!file)
            continue;
        found = true;
        const ssize_t blocks = DVDFileSize(file);
        Bytes bytes(size_t(std::clamp<ssize_t>(blocks, 0, kMostInformationBlocks)) * kDvdPackSize);
        const ssize_t read = bytes.empty() ? 0 : DVDReadBytes(file, bytes.data(), bytes.size());
        DVDCloseFile(file);
        // A backup that cannot be read at all is one that the reader cannot parse either.
        if (backup && read <= 0)
            continue;
        bytes.resize(size_t(std::max<ssize_t>(read, 0)));
        if (IfoTablesFit(bytes, titleSet == 0 ? IfoKind::VideoManager : IfoKind::TitleSet))
            continue;
        const QString name =
            titleSet == 0 ? QString("VIDEO_TS") : QString("VTS_%1_0").arg(titleSet, 2, 10, QChar(u'0'));
        Log(1, Tr(kDvdTablesBeyondEndText).arg(name, backup ? "BUP" : "IFO"));
        return false;
    }
    if (present)
        *present = found;
    return found || titleSet != 0;
}

bool DvdSession::ReadLayout(dvd_reader_t& reader, const std::optional<QSet<QString>>& names)
{
    if (!CheckInformationFile(reader, 0))
        return false;
    const IfoHandle manager = OpenManager(reader);
    if (!manager)
        return false;
    // Without a first-play chain the machine starts in the first chain of the manager's menus, and reads through a
    // null one when there is none.
    const auto hasMenuChains = [](const pgci_ut_t* menus) {
        if (!menus || !menus->lu || menus->nr_of_lus == 0)
            return false;
        for (int i = 0; i < menus->nr_of_lus; ++i) {
            if (!menus->lu[i].pgcit || menus->lu[i].pgcit->nr_of_pgci_srp == 0)
                return false;
        }
        return true;
    };
    // A first-play chain without cells must jump somewhere: libdvdnav plays the cell that it has not otherwise.
    const auto jumps = [](const pgc_t* chain) {
        const pgc_command_tbl_t* table = chain->command_tbl;
        if (!table)
            return false;
        for (const auto& [commands, count] :
             {std::pair{table->pre_cmds, table->nr_of_pre}, std::pair{table->post_cmds, table->nr_of_post}}) {
            for (int i = 0; commands && i < count; ++i) {
                if (DvdCommandJumps(DvdCommandBytes(commands[i].bytes)))
                    return true;
            }
        }
        return false;
    };
    const pgc_t* firstPlay = manager->first_play_pgc;
    if (!manager->vmgi_mat || !manager->tt_srpt || manager->tt_srpt->nr_of_srpts == 0 ||
        (!firstPlay && !hasMenuChains(manager->pgci_ut)) ||
        (firstPlay && firstPlay->nr_of_cells == 0 && !jumps(firstPlay)) || !ChainSound(firstPlay) ||
        !MenusSound(manager->pgci_ut)) {
        Log(1, Tr(kDvdManagerDamagedText));
        return false;
    }
    m_bounds = ManagerBounds(*manager);
    m_menuChains.assign(kMostTitleSets + 1, {});
    std::tie(m_menuChains[0].sectors, m_menuChains[0].entryMenu, m_menuChains[0].places) =
        MenuSectorsOf(manager->pgci_ut);
    // Without a first play of the disc's, the machine still starts in that domain, in a chain that is none of the
    // disc's: a button there may count on no program or cell.
    m_firstPlayPlace =
        manager->first_play_pgc ? PlaceOf(manager->first_play_pgc, 0) : DvdChainPlace{.withoutCells = true};
    std::vector<std::pair<int, int>> titles; // Title set and title within it.
    if (const tt_srpt_t* table = manager->tt_srpt; table && table->title) {
        for (int i = 0; i < std::min<int>(table->nr_of_srpts, kMostTitles); ++i)
            titles.emplace_back(table->title[i].title_set_nr, table->title[i].vts_ttn);
    }
    // Every title set that the disc holds is looked at, whatever number of them the manager states: the titles and
    // the commands name theirs by number, and the machine opens what they name.
    std::vector<std::pair<int, IfoHandle>> present;
    for (int titleSet = 1; titleSet <= kMostTitleSets; ++titleSet) {
        // The reader opens a folder for each file that it looks for: in a folder, only the files that it holds.
        const QString name = QString("VTS_%1_0.").arg(titleSet, 2, 10, QChar(u'0'));
        bool found = false;
        if ((!names || names->contains(name + "IFO") || names->contains(name + "BUP")) &&
            !CheckInformationFile(reader, titleSet, &found))
            return false;
        IfoHandle handle = found ? OpenTitleSet(reader, titleSet) : IfoHandle(nullptr, ifoClose);
        if (found && !handle)
            Log(1, Tr(kDvdTitleSetUnreadableText).arg(name));
        if (handle) {
            MenuChains& menus = m_menuChains[size_t(titleSet)];
            std::tie(menus.sectors, menus.entryMenu, menus.places) = MenuSectorsOf(handle->pgci_ut);
            present.emplace_back(titleSet, std::move(handle));
        } else
            m_bounds.unreadableTitleSets.set(size_t(titleSet));
    }
    // The machine enters a title set that it cannot read, and reads through its null tables: the program must not
    // lead there.
    const auto markUnplayable = [&] {
        for (size_t i = 0; i < titles.size(); ++i) {
            const int set = titles[i].first;
            if (set < 1 || size_t(set) >= m_bounds.unreadableTitleSets.size() ||
                m_bounds.unreadableTitleSets[size_t(set)])
                m_bounds.unplayableTitles.set(i + 1);
        }
    };
    markUnplayable();
    m_layout.titles.assign(titles.size(), {});
    m_titleChains.assign(titles.size(), {});
    // A title set whose chains or commands lead where the machine cannot survive is left out as one that cannot be
    // read, its titles and menus with it, and the rest of the disc plays. Leaving one out can leave another's commands
    // leading into it: the look goes round until it leaves out no more.
    const auto titleSetSound = [&](int titleSet, const ifo_handle_t& handle) {
        DvdProgramBounds bounds = m_bounds;
        bounds.titleSetTitles = handle.vts_ptt_srpt ? handle.vts_ptt_srpt->nr_of_srpts : 0;
        bounds.titleSetMenus = MenuIdsOf(handle.pgci_ut);
        for (const auto& [set, title] : titles) {
            if (set == titleSet && title >= 1 && size_t(title) < bounds.listedTitles.size())
                bounds.listedTitles.set(size_t(title));
        }
        bool consistent = ChainsSound(handle.vts_pgcit) && MenusSound(handle.pgci_ut) &&
                          ChainCommandsSound(handle.vts_pgcit, DvdCommandDomain::Title, bounds) &&
                          MenuCommandsSound(handle.pgci_ut, DvdCommandDomain::TitleSetMenu, bounds) &&
                          !ChainsLeadRound({ChainFileOf(titleSet, handle)}, nullptr);
        std::vector<ChainShape> chains;
        for (int i = 0; handle.vts_pgcit && handle.vts_pgcit->pgci_srp && i < handle.vts_pgcit->nr_of_pgci_srp; ++i) {
            const pgc_t* chain = handle.vts_pgcit->pgci_srp[i].pgc;
            chains.push_back(chain ? ChainShape{chain->nr_of_cells, chain->nr_of_programs, chain->prev_pgc_nr,
                                                chain->next_pgc_nr, chain->goup_pgc_nr}
                                   : ChainShape{});
        }
        for (size_t i = 0; i < titles.size(); ++i) {
            if (titles[i].first != titleSet)
                continue;
            m_titleChains[i] = chains;
            m_layout.titles[i] = TimesOf(handle, titles[i].second);
            consistent = consistent && !m_layout.titles[i].chapterStarts.empty();
        }
        return consistent;
    };
    for (bool leftOut = true; leftOut;) {
        leftOut = false;
        for (const auto& [titleSet, handle] : present) {
            if (m_bounds.unreadableTitleSets[size_t(titleSet)] || titleSetSound(titleSet, *handle))
                continue;
            Log(1, Tr(kDvdTitleSetDamagedText).arg(titleSet, 2, 10, QChar(u'0')));
            m_bounds.unreadableTitleSets.set(size_t(titleSet));
            m_menuChains[size_t(titleSet)] = {};
            for (size_t i = 0; i < titles.size(); ++i) {
                if (titles[i].first == titleSet) {
                    m_titleChains[i].clear();
                    m_layout.titles[i] = {};
                }
            }
            markUnplayable();
            leftOut = true;
        }
    }
    // The manager's chains and those of the title sets that play may lead round through one another.
    std::vector<ChainFile> discFiles{{.firstPlay = manager->first_play_pgc, .menus = manager->pgci_ut}};
    for (const auto& [titleSet, handle] : present) {
        if (!m_bounds.unreadableTitleSets[size_t(titleSet)])
            discFiles.push_back(ChainFileOf(titleSet, *handle));
    }
    if (!CommandsSound(manager->first_play_pgc, DvdCommandDomain::FirstPlay, m_bounds) ||
        !MenuCommandsSound(manager->pgci_ut, DvdCommandDomain::ManagerMenu, m_bounds) ||
        ChainsLeadRound(discFiles, manager->tt_srpt)) {
        Log(1, Tr(kDvdManagerCommandsText));
        return false;
    }
    // What was left out is told once the disc plays.
    if (m_bounds.unplayableTitles.any())
        Notice(DvdNotice::Kind::Warning, int64_t(DvdWarning::Open));
    std::array<uint8_t, 16> digest{};
    if (DVDDiscID(&reader, digest.data()) == 0)
        std::memcpy(&m_layout.discId, digest.data(), sizeof m_layout.discId);
    const vtsi_mat_t* info =
        !present.empty() && present.front().first == 1 ? present.front().second->vtsi_mat : nullptr;
    if (info) {
        m_layout.video = VideoAttributesOf(info->vts_video_attr);
        if (info->nr_of_vts_audio_streams > 0) {
            m_layout.audio = AudioAttributesOf(info->vts_audio_attr[0]);
            m_layout.audioFormat = m_layout.audio.format;
        }
    }
    return true;
}

void DvdSession::Log(int level, const QString& text)
{
    // The libraries frame some messages in rows of stars, which say nothing.
    const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    if (level == 0 || !words || m_quiet)
        return;
    if (m_failures.size() >= kMostFailures)
        m_failures.removeFirst();
    m_failures.append(text);
    ++m_failureCount;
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
    for (int events = 0, navPackets = 0;; ++events) {
        if (events == kMostEventsInRow || navPackets == kMostNavPacketsInRow) {
            Fail(Tr(kDvdProgramLoopsText), DvdWarning::IllegalNavCommand);
            return {Step::Kind::Failed};
        }
        int event = DVDNAV_NOP;
        int length = 0;
        uint8_t* block = m_block.data();
        const bool read = dvdnav_get_next_block(m_nav, block, &event, &length) == DVDNAV_STATUS_OK;
        // The disc's first-play program has run by now; those who resume a disc start from its domain.
        if (!m_started) {
            m_started = true;
            m_notices.insert(m_notices.begin(), {DvdNotice::Kind::Domain, int64_t(DvdDomain::FirstPlay)});
        }
        if (!read) {
            Fail(Tr(kDvdReadFailedText).arg(dvdnav_err_to_string(m_nav)), DvdWarning::Read);
            // A machine that did not start, or that is in no title or menu, has no program to skip to: the library
            // reads the place it does not have.
            int32_t title = 0;
            int32_t chain = 0;
            int32_t program = 0;
            if (++m_readErrors >= kMostReadErrors ||
                dvdnav_current_title_program(m_nav, &title, &chain, &program) != DVDNAV_STATUS_OK || program < 1 ||
                (Domain() == DvdDomain::Title && !InCellOfTitle()) || dvdnav_next_pg_search(m_nav) != DVDNAV_STATUS_OK)
                return {Step::Kind::Failed};
            continue;
        }
        if (event == DVDNAV_BLOCK_OK) {
            m_readErrors = 0;
            m_inStill = false;
            if (SearchAfterJump())
                continue;
            return {Step::Kind::Pack, ByteSpan(block, size_t(std::clamp(length, 0, int(kDvdPackSize))))};
        }
        if (event == DVDNAV_STOP)
            return {Step::Kind::End};
        if (event == DVDNAV_STILL_FRAME) {
            const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
            m_inStill = true;
            return {Step::Kind::Still, {}, still->length};
        }
        HandleEvent(event, block);
        if (event == DVDNAV_NAV_PACKET) {
            ++navPackets;
            SearchAfterJump();
        }
    }
}

bool DvdSession::SearchAfterJump()
{
    if (!std::exchange(m_jumpPending, false))
        return false;
    const std::optional<int64_t> ticks = std::exchange(m_timeAfterJump, std::nullopt);
    if (!ticks || Domain() != DvdDomain::Title)
        return false;
    return Succeeded(Answer(dvdnav_time_search(m_nav, uint64_t(*ticks))));
}

void DvdSession::SkipStill()
{
    dvdnav_still_skip(m_nav);
    m_inStill = false;
}

void DvdSession::LeaveStill()
{
    if (m_inStill)
        SkipStill();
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
        m_titleSet = reinterpret_cast<const dvdnav_vts_change_event_t*>(data)->new_vtsN;
        CheckPlace();
        break;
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
    Log(1, Tr(kDvdCommandFailedText).arg(dvdnav_err_to_string(m_nav)));
    return VFW_E_DVD_OPERATION_INHIBITED;
}

// Commands

bool DvdSession::TitleReadable(int title)
{
    if (title >= 1 && size_t(title) <= m_layout.titles.size() &&
        !m_layout.titles[size_t(title) - 1].chapterStarts.empty())
        return true;
    Log(1, Tr(kDvdTitleUnreachableText).arg(title));
    return false;
}

HRESULT DvdSession::PlayTitle(int title)
{
    if (title < 1 || title > Titles() || !TitleReadable(title))
        return E_INVALIDARG;
    if (ForbiddenOperations() & kDvdUopPlayTitle)
        return VFW_E_DVD_OPERATION_INHIBITED;
    LeaveStill();
    const HRESULT result = Answer(dvdnav_title_play(m_nav, title));
    m_jumpPending = Succeeded(result);
    m_timeAfterJump.reset();
    return result;
}

HRESULT DvdSession::PlayChapterInTitle(int title, int chapter)
{
    if (title < 1 || title > Titles() || chapter < 1 || chapter > Chapters(title) || !TitleReadable(title))
        return E_INVALIDARG;
    if (ForbiddenOperations() & kDvdUopPlayChapter)
        return VFW_E_DVD_OPERATION_INHIBITED;
    LeaveStill();
    const HRESULT result = Answer(dvdnav_part_play(m_nav, title, chapter));
    m_jumpPending = Succeeded(result);
    m_timeAfterJump.reset();
    return result;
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
    if (!InCellOfTitle())
        return VFW_E_DVD_OPERATION_INHIBITED;
    // From the first program libdvdnav enters the previous chain at its last program, which it takes to be there.
    int program = 0;
    const ChainShape* chain = TitleChain(&program);
    if (program <= 1 && chain->previous > 0) {
        const std::vector<ChainShape>& chains = m_titleChains[size_t(Title()) - 1];
        if (size_t(chain->previous) > chains.size() || chains[size_t(chain->previous) - 1].programs == 0)
            return VFW_E_DVD_OPERATION_INHIBITED;
    }
    LeaveStill();
    return Answer(dvdnav_prev_pg_search(m_nav));
}

HRESULT DvdSession::PlayNextChapter()
{
    if (Domain() != DvdDomain::Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    if (!InCellOfTitle())
        return VFW_E_DVD_OPERATION_INHIBITED;
    LeaveStill();
    return Answer(dvdnav_next_pg_search(m_nav));
}

const DvdSession::ChainShape* DvdSession::TitleChain(int* program) const
{
    int32_t title = 0;
    int32_t chain = 0;
    int32_t current = 0;
    if (dvdnav_current_title_program(m_nav, &title, &chain, &current) != DVDNAV_STATUS_OK || title < 1 ||
        size_t(title) > m_titleChains.size())
        return nullptr;
    const std::vector<ChainShape>& chains = m_titleChains[size_t(title) - 1];
    if (chain < 1 || size_t(chain) > chains.size())
        return nullptr;
    if (program)
        *program = current;
    return &chains[size_t(chain) - 1];
}

DvdChainPlace DvdSession::CurrentChainPlace() const
{
    const DvdDomain domain = Domain();
    if (domain == DvdDomain::Title) {
        int32_t title = 0;
        int32_t chain = 0;
        int32_t program = 0;
        const ChainShape* shape = TitleChain();
        if (!shape || dvdnav_current_title_program(m_nav, &title, &chain, &program) != DVDNAV_STATUS_OK)
            return {};
        return {.programs = shape->programs,
                .cells = shape->cells,
                .chains = int(m_titleChains[size_t(title) - 1].size()),
                .next = shape->next,
                .previous = shape->previous,
                .up = shape->up,
                .withoutCells = shape->cells == 0};
    }
    // The first play may hold cells, whose navigation packs may have buttons.
    if (domain == DvdDomain::FirstPlay)
        return m_firstPlayPlace;
    if (domain != DvdDomain::VideoManagerMenu && domain != DvdDomain::VideoTitleSetMenu)
        return {};
    // A menu's chain is the one whose cells hold the navigation pack that plays.
    const int titleSet = domain == DvdDomain::VideoTitleSetMenu ? m_titleSet : 0;
    const dsi_t* navigation = dvdnav_get_current_nav_dsi(m_nav);
    if (!navigation || titleSet < 0 || size_t(titleSet) >= m_menuChains.size())
        return {};
    const uint32_t sector = navigation->dsi_gi.nv_pck_lbn;
    const int chain = MenuChainAt(titleSet, sector);
    const std::vector<DvdChainPlace>& places = m_menuChains[size_t(titleSet)].places;
    // A pack's own sector number is what the pack says: a damaged one may name no chain's cells, and then the buttons'
    // links are held to what every chain of the menus has.
    return chain >= 1 && size_t(chain) <= places.size() ? places[size_t(chain) - 1] : LeastOf(places);
}

bool DvdSession::InCellOfTitle() const
{
    int program = 0;
    const ChainShape* chain = TitleChain(&program);
    return chain && program >= 1 && chain->cells > 0;
}

HRESULT DvdSession::PlayAtTime(int64_t ticks)
{
    if (Domain() != DvdDomain::Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    const int64_t duration = TitleDuration();
    if (ticks < 0 || (duration > 0 && ticks >= duration))
        return E_INVALIDARG;
    LeaveStill();
    if (m_jumpPending) {
        m_timeAfterJump = ticks;
        return S_OK;
    }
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
    // A button that acts as soon as it is chosen runs its command then, so it is looked at before the move. A move to
    // a button that the menu has not leaves the current one chosen, which then acts the same way.
    const int buttons = std::min(int(pci->hli.hl_gi.btn_ns), int(std::size(pci->hli.btnit)));
    if (const int current = Buttons().current; current >= 1 && current <= buttons) {
        const btni_t& from = pci->hli.btnit[current - 1];
        const int next = direction == DvdRelativeButton::Upper   ? from.up
                         : direction == DvdRelativeButton::Lower ? from.down
                         : direction == DvdRelativeButton::Left  ? from.left
                                                                 : from.right;
        const int landing = next >= 1 && next <= buttons ? next : current;
        if (pci->hli.btnit[landing - 1].auto_action_mode && !ButtonSound(landing))
            return VFW_E_DVD_OPERATION_INHIBITED;
    }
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

bool DvdSession::ButtonSound(int button)
{
    const pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || button < 1 || button > int(std::size(pci->hli.btnit)))
        return true;
    const DvdDomain domain = Domain();
    const DvdCommandDomain from = domain == DvdDomain::Title               ? DvdCommandDomain::Title
                                  : domain == DvdDomain::VideoTitleSetMenu ? DvdCommandDomain::TitleSetMenu
                                  : domain == DvdDomain::FirstPlay         ? DvdCommandDomain::FirstPlay
                                                                           : DvdCommandDomain::ManagerMenu;
    if (DvdCommandSound(DvdCommandBytes(pci->hli.btnit[button - 1].cmd.bytes), from, m_bounds, CurrentChainPlace()))
        return true;
    Log(1, Tr(kDvdButtonUnsafeText).arg(button));
    return false;
}

HRESULT DvdSession::ActivateButton()
{
    pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
    if (!pci || Buttons().count == 0)
        return VFW_E_DVD_INVALIDDOMAIN;
    if (!ButtonSound(Buttons().current))
        return VFW_E_DVD_OPERATION_INHIBITED;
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
    if (!ButtonSound(chosen))
        return VFW_E_DVD_OPERATION_INHIBITED;
    return Answer(dvdnav_button_activate(m_nav, pci));
}

HRESULT DvdSession::SelectAudioStream(int stream)
{
    if (!AudioPlays(stream))
        return E_INVALIDARG;
    if (ForbiddenOperations() & kAudioStreamChangeForbidden)
        return VFW_E_DVD_OPERATION_INHIBITED;
    m_audioChoice = stream;
    Notice(DvdNotice::Kind::AudioStream, PhysicalAudio(), stream);
    return S_OK;
}

HRESULT DvdSession::SelectSubpictureStream(int stream)
{
    if (!SubpicturePlays(stream))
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
    // libdvdnav answers -1 to each of these while its machine is not running, when the last menu's buttons are still
    // there to press: such a machine is in no domain, and a button's command looked at as a title's would run
    // unchecked.
    if (dvdnav_is_domain_vts(m_nav) == 1)
        return DvdDomain::Title;
    if (dvdnav_is_domain_vtsm(m_nav) == 1)
        return DvdDomain::VideoTitleSetMenu;
    if (dvdnav_is_domain_vmgm(m_nav) == 1)
        return DvdDomain::VideoManagerMenu;
    if (dvdnav_is_domain_fp(m_nav) == 1)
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
    if (title < 1 || size_t(title) > m_layout.titles.size())
        return {};
    return m_layout.titles[size_t(title) - 1].chapterStarts;
}

int64_t DvdSession::TitleDuration() const
{
    const int title = Title();
    if (Domain() != DvdDomain::Title || title < 1 || size_t(title) > m_layout.titles.size())
        return 0;
    return m_layout.titles[size_t(title) - 1].duration;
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
    // libdvdnav reads the buttons that a menu counts from the standard's 36 unchecked: a menu that counts more has
    // none that can be chosen.
    const int count = pci->hli.hl_gi.hli_ss ? pci->hli.hl_gi.btn_ns : 0;
    buttons.count = count <= int(std::size(pci->hli.btnit)) ? count : 0;
    int32_t current = 0;
    if (buttons.count > 0 && dvdnav_get_current_highlight(m_nav, &current) == DVDNAV_STATUS_OK)
        buttons.current = std::clamp(current, 0, buttons.count);
    return buttons;
}

// A menu has one stream of each at most, which libdvdnav gives for every number asked.

bool DvdSession::AudioPlays(int stream) const
{
    const int most = Domain() == DvdDomain::Title ? kMostAudioStreams : 1;
    return stream >= 0 && stream < most && dvdnav_get_audio_logical_stream(m_nav, uint8_t(stream)) >= 0;
}

bool DvdSession::SubpicturePlays(int stream) const
{
    const int most = Domain() == DvdDomain::Title ? kMostStreams : 1;
    return stream >= 0 && stream < most && dvdnav_get_spu_logical_stream(m_nav, uint8_t(stream)) >= 0;
}

int DvdSession::AudioStreams() const
{
    // A title may leave numbers out: the streams after such a hole keep their own numbers.
    int count = 0;
    for (int i = 0; i < kMostAudioStreams; ++i)
        count = AudioPlays(i) ? i + 1 : count;
    return count;
}

int DvdSession::AudioStream() const
{
    return m_audioChoice.value_or(dvdnav_get_active_audio_stream(m_nav));
}

int DvdSession::SubpictureStreams() const
{
    int count = 0;
    for (int i = 0; i < kMostStreams; ++i)
        count = SubpicturePlays(i) ? i + 1 : count;
    return count;
}

int DvdSession::SubpictureStream() const
{
    return m_subpictureChoice.value_or(dvdnav_get_active_spu_stream(m_nav) & 0x1F);
}

std::optional<DvdAudioAttributes> DvdSession::AudioAttributes(int stream) const
{
    audio_attr_t attributes{};
    if (!AudioPlays(stream) || dvdnav_get_audio_attr(m_nav, uint8_t(stream), &attributes) != DVDNAV_STATUS_OK)
        return std::nullopt;
    return AudioAttributesOf(attributes);
}

std::optional<DvdSubpictureAttributes> DvdSession::SubpictureAttributes(int stream) const
{
    subp_attr_t attributes{};
    if (!SubpicturePlays(stream) || dvdnav_get_spu_attr(m_nav, uint8_t(stream), &attributes) != DVDNAV_STATUS_OK)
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
