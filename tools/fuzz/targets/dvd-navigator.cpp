// A disc as the navigator plays it: the input holds a VIDEO_TS folder, which libdvdnav reads from a folder in memory
// while the navigator's session walks its menus and titles, presses buttons, jumps, and reads every attribute, with
// the commands that the player makes. The input is a length (four bytes, little-endian) and the bytes of each of
// VIDEO_TS.IFO, VTS_01_0.IFO, VIDEO_TS.VOB, VIDEO_TS.BUP and VTS_01_0.BUP, then the bytes of VTS_01_1.VOB; a file
// whose length is 0 is left out. The last bytes of the input are also a saved state that the player restores, its
// machine's registers and menu chain with it, once from a menu and once from a title.

#include "harness/FuzzHarness.h"
#include "platform/stock/dvd/DvdSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

/// Blocks that one input may read at most, and commands tried along the way.
constexpr int kMostSteps = 800;
constexpr int kCommandEvery = 31;
constexpr int kCommands = 17;

QString Folder()
{
    static const QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/fuzz-dvd-XXXXXX" : QString());
    static const bool made = QDir().mkpath(folder.path() + "/VIDEO_TS");
    (void)made;
    return folder.path() + "/VIDEO_TS";
}

void Write(const QString& name, ByteSpan bytes)
{
    QFile file(Folder() + "/" + name);
    if (bytes.empty()) {
        file.remove();
        return;
    }
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

/// Where the player's state restore puts a disc back: a chapter of a title, a time in it, the streams and the angle.
void Restore(DvdSession& session, int round)
{
    const int title = 1 + round % 3;
    const int chapter = 1 + round % 4;
    if (Failed(session.PlayChapterInTitle(title, chapter)))
        return;
    (void)session.PlayAtTime(int64_t(round) * 45000);
    (void)session.SelectAudioStream(round % 2);
    (void)session.SelectSubpictureStream(round % 3);
    (void)session.ShowSubpictures(round % 2 == 0);
    (void)session.SelectAngle(2);
}

/// The saved state of the input's last bytes: the place, then whether the machine was kept, the title set, its menu
/// chain and the sixteen registers. Bytes that the input lacks are zero.
DvdStateFields StateOf(ByteSpan input, uint64_t discId)
{
    constexpr size_t kStateBytes = 12 + 2 * DvdMachineState::kRegisters;
    ByteReader in(input.subspan(input.size() - std::min(input.size(), kStateBytes)));
    DvdStateFields fields{.discId = discId};
    fields.domain = DvdDomain(1 + in.U8() % 5);
    fields.title = int8_t(in.U8());
    fields.chapter = int8_t(in.U8());
    fields.timeMs = uint32_t(in.U16LE()) * 100;
    fields.audioStream = int8_t(in.U8());
    fields.subpictureStream = int8_t(in.U8());
    fields.subpictureShown = in.U8() & 1;
    fields.angle = int8_t(in.U8());
    if (in.U8() & 1) {
        DvdMachineState& machine = fields.machine.emplace();
        machine.titleSet = int8_t(in.U8());
        machine.menuChain = int8_t(in.U8());
        for (uint16_t& reg : machine.registers)
            reg = in.U16LE();
    }
    return fields;
}

/// The player's save and restore of the whole state: the machine is read on a copy of the navigator, and the state is
/// restored while a title plays (where the place restored before left it) and while a menu shows; then the registers
/// and the menu chain of the state go to the disc on their own.
void SaveAndRestore(DvdSession& session, const DvdStateFields& saved)
{
    const DvdMachineState machine = session.MachineState().value_or(DvdMachineState{});
    (void)session.RestoreState(saved);
    (void)session.ShowMenu(DvdMenuId::Root);
    (void)session.RestoreState(saved);
    const DvdMachineState& chosen = saved.machine ? *saved.machine : machine;
    (void)session.SetGeneralRegisters(chosen.registers);
    (void)session.PlayMenuChain(chosen.titleSet, chosen.menuChain);
}

void RunCommand(DvdSession& session, const DvdStateFields& saved, int round)
{
    const int turn = round / kCommands;
    switch (round % kCommands) {
    case 0:
        (void)session.PlayTitle(1 + turn % 3);
        break;
    case 1:
        (void)session.SelectRelativeButton(DvdRelativeButton(1 + turn % 4));
        break;
    case 2:
        (void)session.ActivateButton();
        break;
    case 3:
        (void)session.PlayChapterInTitle(1 + turn % 2, 2);
        break;
    case 4:
        (void)session.PlayAtTime(int64_t(round) * 9000);
        break;
    case 5:
        (void)session.ShowMenu(DvdMenuId(int(DvdMenuId::Title) + turn % 6));
        break;
    case 6:
        (void)session.ActivateAtPosition(150, 240);
        break;
    case 7:
        (void)session.SelectAudioStream(1);
        break;
    case 8:
        (void)session.PlayNextChapter();
        break;
    case 9:
        (void)session.ReturnFromSubmenu();
        break;
    case 10:
        (void)session.SelectSubpictureStream(0);
        break;
    case 11:
        (void)session.Resume();
        break;
    case 12:
        (void)session.PlayPrevChapter();
        break;
    case 13:
        (void)session.PlayChapter(1 + turn % 4);
        break;
    case 14:
        (void)session.SelectAngle(1 + turn % 3);
        break;
    case 15:
        (void)session.SelectAtPosition(8 + turn * 37 % 704, 8 + turn * 23 % 560);
        break;
    default:
        // A place as the player restores one, and then the whole state, which this place leaves inside a title.
        Restore(session, turn);
        SaveAndRestore(session, saved);
        break;
    }
}

void ReadEverything(const DvdSession& session)
{
    for (int title = 0; title <= session.Titles() + 1 && title < 100; ++title) {
        (void)session.Chapters(title);
        (void)session.ChapterStarts(title);
    }
    (void)session.TitleTime();
    (void)session.TitleDuration();
    (void)session.Buttons();
    (void)session.HighlightArea();
    (void)session.VideoAttributes();
    (void)session.Angles();
    for (int stream = -1; stream <= 32; ++stream) {
        (void)session.AudioAttributes(stream);
        (void)session.SubpictureAttributes(stream);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    ByteReader in(InputOf(data, size));
    for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_01_0.BUP"}) {
        const uint32_t length = in.U32LE();
        Write(name, in.Take(std::min<uint64_t>(length, in.Remaining())));
    }
    Write("VTS_01_1.VOB", in.Rest());

    auto session = DvdSession::Open(Folder());
    if (!session)
        return 0;
    const DvdStateFields saved = StateOf(InputOf(data, size), (*session)->Layout().discId);
    for (int step = 0, round = 0; step < kMostSteps; ++step) {
        const DvdSession::Step next = (*session)->Next();
        if (next.kind == DvdSession::Step::Kind::Failed)
            break;
        if (next.kind == DvdSession::Step::Kind::Pack)
            (void)SplitDvdPack(next.pack);
        else if (next.kind == DvdSession::Step::Kind::Still)
            (*session)->SkipStill();
        (void)(*session)->TakeNotices();
        if (next.kind != DvdSession::Step::Kind::Pack || step % kCommandEvery == 0) {
            ReadEverything(**session);
            RunCommand(**session, saved, round++);
            if (next.kind == DvdSession::Step::Kind::End && round > 2 * kCommands)
                break;
        }
    }
    return 0;
}
