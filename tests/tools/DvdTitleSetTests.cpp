// A DVD title set that dvdauthor writes, opened through its IFO: its bytes are those of its VOB files in a row, and
// its packets those that ffprobe finds in them.

#include "filters/containers/vts/VTSReader.h"
#include "support/Demux.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <map>

namespace {

// Joins the paths without looking whether the file exists, so `name` may also climb, as
// "../../all.vob" does.
QString Beside(const QString& ifo, const QString& name)
{
    return QFileInfo(ifo).dir().filePath(name);
}

/// A copy of the title set that a test may damage.
QString CopiedTitleSet(const QString& name)
{
    const QString ifo = TitleSet();
    QDir().mkpath(ScratchPath(name));
    // QFile::copy does not overwrite, so each test that damages its copy needs a `name` of its
    // own.
    for (const char* file : {"VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_01_2.VOB"})
        QFile::copy(Beside(ifo, file), ScratchPath(name + "/" + file));
    return ScratchPath(name + "/VTS_01_0.IFO");
}

// Loads the title set and gives the reading interface of its first pin. EXPECT_EQ is used because
// ASSERT_EQ cannot stand in a function that returns a value.
ComPtr<IAsyncReader> Loaded(const ComPtr<CVTSReader>& reader, const QString& ifo)
{
    EXPECT_EQ(reader->Load(ifo, nullptr), S_OK);
    return ComQuery<IAsyncReader>(reader->EnumPins().front());
}

} // namespace

TEST(DvdTitleSet, ReadsAsItsVobFilesInARow)
{
    const QString ifo = TitleSet();
    const Bytes all = FileContents(Beside(ifo, "../../all.vob"));
    const auto source = MakeCom<CVTSReader>();
    const ComPtr<IAsyncReader> reader = Loaded(source, ifo);
    // Has to hold before the reads below, whose buffers and comparisons are sized by `all`.
    ASSERT_EQ(reader->Length()->total, int64_t(all.size()));
    EXPECT_EQ(source->EnumPins().front()->EnumMediaTypes().front().subtype, MEDIASUBTYPE_MPEG2_PROGRAM);

    Bytes whole(all.size());
    ASSERT_EQ(reader->SyncRead(0, whole), S_OK);
    EXPECT_TRUE(whole == all);
    // Inside a sector, and across the end of the first file.
    for (const int64_t position : {int64_t(3000), int64_t(2048 * 211 - 50)}) {
        // 3000 lies 952 bytes into the second sector. The other read starts 50 bytes before the
        // first VOB ends at sector 211, so half of it comes from each file.
        Bytes part(100);
        ASSERT_EQ(reader->SyncRead(position, part), S_OK);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + position)) << position;
    }
    Bytes beyond(10);
    // Starts two sectors past the end, where there is nothing to give, and must not report
    // success.
    EXPECT_NE(reader->SyncRead(int64_t(all.size()) + 4096, beyond), S_OK);
    // A VOB does not pass for the IFO that describes it.
    EXPECT_EQ(MakeCom<CVTSReader>()->Load(Beside(ifo, "VTS_01_1.VOB"), nullptr), E_FAIL);
}

TEST(DvdTitleSet, PacketsAreThoseOfItsVobs)
{
    const QString ifo = TitleSet();
    const QString all = Beside(ifo, "../../all.vob");
    std::map<std::string, std::vector<REFERENCE_TIME>> times;
    for (const QString& line : QString(OutputOf({"graph-probe", ifo, "packets"})).split('\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(' ');
        // The third word is the packet's start time, or "-" for a packet without one, which is
        // left out here and among the expected times alike.
        if (words.size() == 5 && words[2] != u"-")
            times[words[0].toStdString()].push_back(words[2].toLongLong());
    }
    ASSERT_EQ(times.size(), 2u);
    std::map<std::string, std::vector<REFERENCE_TIME>> expected;
    for (const auto& [kind, stream] : {std::pair("video", "v:0"), {"audio", "a:0"}}) {
        // These flags keep ffmpeg from parsing packets and filling in missing times, so that just
        // the times stored in the stream are compared.
        for (const ProbedPacket& packet : ProbedPackets(all, stream, {"-fflags", "+noparse+nofillin"})) {
            if (packet.start)
                expected[kind].push_back(*packet.start);
        }
    }
    // The two sides count from different zeros. The one offset, taken from the first picture,
    // serves the sound too, so a shift between sound and picture shows up as an error.
    const REFERENCE_TIME origin = expected["video"].at(0) - times["video"].at(0);
    for (const auto& [kind, got] : times) {
        ASSERT_EQ(got.size(), expected[kind].size()) << kind;
        // The times are in units of 100 ns. 20 of them allow for rounding but not for one tick of
        // the stream's 90 kHz clock, which is about 111.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(double(got[i] + origin), double(expected[kind][i]), 20) << kind << i;
    }
}

TEST(DvdTitleSet, AVobThatGoesWhilePlayingFailsTheRead)
{
    // A copy, because the test deletes one of its files and the other tests read the original.
    const QString ifo = CopiedTitleSet("damaged");
    const auto source = MakeCom<CVTSReader>();
    const ComPtr<IAsyncReader> reader = Loaded(source, ifo);
    const int64_t length = reader->Length()->total;
    ASSERT_TRUE(QFile::remove(Beside(ifo, "VTS_01_2.VOB")));
    Bytes first(2048 * 10);
    EXPECT_EQ(reader->SyncRead(0, first), S_OK);
    // Begins at sector 200, in the first VOB, and runs to the end of the title set, so it crosses
    // at sector 211 into the file that is gone. The part that could be read must not make it a
    // success.
    Bytes rest(size_t(length) - 2048 * 200);
    EXPECT_TRUE(Failed(reader->SyncRead(2048 * 200, rest)));
}

TEST(DvdTitleSet, SavedAsItsVobsInARowWithItsIfoBeside)
{
    const QString ifo = TitleSet();
    const QString target = ScratchPath("saved/title.vob");
    QDir().mkpath(ScratchPath("saved"));
    const ProcessResult result = RunProcess({"graph-probe", ifo, "copy", target});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(RunProcess({"cmp", Beside(ifo, "../../all.vob"), target}).exitCode, 0);
    // The IFO is saved under the name of the target with its extension changed: title.vob brings
    // title.ifo.
    EXPECT_EQ(RunProcess({"cmp", ifo, ScratchPath("saved/title.ifo")}).exitCode, 0);

    // An IFO of that name already there is kept: graph-probe cannot ask whether to replace it.
    ScratchFile("saved/other.ifo", Bytes(5, 1));
    ASSERT_EQ(RunProcess({"graph-probe", ifo, "copy", ScratchPath("saved/other.vob")}).exitCode, 0);
    // Five bytes of value 1, as written above; the copy itself has still succeeded.
    EXPECT_EQ(FileContents(ScratchPath("saved/other.ifo")), Bytes(5, 1));
}
