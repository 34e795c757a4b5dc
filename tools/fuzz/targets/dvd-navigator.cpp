// A disc as the navigator plays it: the input holds a VIDEO_TS folder, which libdvdnav reads from a folder in memory
// while the navigator's session walks its menus and titles, presses buttons, jumps, and reads every attribute. The
// input is a length (four bytes, little-endian) and the bytes of each of VIDEO_TS.IFO, VTS_01_0.IFO and VIDEO_TS.VOB,
// then the bytes of VTS_01_1.VOB; a file whose length is 0 is left out.

#include "harness/FuzzHarness.h"
#include "platform/stock/dvd/DvdSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

/// Blocks that one input may read at most, and commands tried along the way.
constexpr int kMostSteps = 800;
constexpr int kCommandEvery = 31;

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

void Command(DvdSession& session, int round)
{
    switch (round % 12) {
    case 0:
        (void)session.PlayTitle(1 + round / 12 % 3);
        break;
    case 1:
        (void)session.SelectRelativeButton(DvdRelativeButton(1 + round / 12 % 4));
        break;
    case 2:
        (void)session.ActivateButton();
        break;
    case 3:
        (void)session.PlayChapterInTitle(1, 2);
        break;
    case 4:
        (void)session.PlayAtTime(int64_t(round) * 9000);
        break;
    case 5:
        (void)session.ShowMenu(DvdMenuId::Root);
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
    default:
        (void)session.Resume();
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
    for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VIDEO_TS.VOB"}) {
        const uint32_t length = in.U32LE();
        Write(name, in.Take(std::min<uint64_t>(length, in.Remaining())));
    }
    Write("VTS_01_1.VOB", in.Rest());

    auto session = DvdSession::Open(Folder());
    if (!session)
        return 0;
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
            Command(**session, round++);
            if (next.kind == DvdSession::Step::Kind::End && round > 24)
                break;
        }
    }
    return 0;
}
