/*
 * Loads the virtual camera's library, finds the camera as a capture device, connects it to a sink
 * and checks the frames that arrive. Pictures travel through a named shared memory section: a
 * writer fills it and the camera filter reads it, while some tests alter its bytes or plant
 * another object under its name. The `Camera` fixture resets the stored settings and registers the
 * library before each test; a `Client` then builds the graph, and its `Grab` runs it. Where no
 * usable picture can be read, the expected frame is black.
 */
#include "content/GraphWiring.h"
#include "content/camera/VirtualCamera.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Notice.h"
#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/Plugin.h"
#include "platform/graph/PropertySets.h"
#include "platform/graph/StreamConfig.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing::Each;
using Field = VCamSharedSection::Field;

constexpr VCamConfig kConfig{0, 160, 120, 50};
// One value for each byte, so the expected frame is the same whatever the pixel size, the order of
// rows or the scaling.
constexpr uint8_t kGrey = 0x55;

QString LibraryPath()
{
    return BinaryFolder() + "/libQuelvoCap.so";
}

// Linux shows shared memory objects as files in this folder, which lets the tests open, measure
// and resize the section. The name brings its own leading slash.
QString SectionPath()
{
    return "/dev/shm" + VCamSharedSection::Name();
}

void WriteGrey(VirtualCameraWriter& writer)
{
    const Bytes grey(kConfig.FrameBytes(), kGrey);
    writer.Write(ConstFrame::Packed(grey.data(), kConfig.Size()));
}

// Changes the section behind the writer's back. `ExistingOnly` keeps a wrong name from creating a
// new file that no camera reads.
void Overwrite(size_t offset, ByteSpan bytes)
{
    QFile section(SectionPath());
    ASSERT_TRUE(section.open(QFile::ReadWrite | QFile::ExistingOnly) && section.seek(qint64(offset)));
    section.write(ToByteArray(bytes));
}

/// The camera, found as a device and connected to a sink.
struct Client {
    explicit Client(const QString& name = "Melodra Capture")
        : camera(FindDeviceFilter(CLSID_VideoInputDeviceCategory, name))
    {
        graph->AddFilter(*camera, "Camera");
        graph->AddFilter(*sink, "Sink");
        // An `EXPECT`, because `ASSERT` returns from its function and cannot be used in a
        // constructor.
        EXPECT_EQ(ConnectFilters(*graph, *camera, *sink), S_OK);
    }

    // Starts from the format in force, so a test states only what it wants changed. The result
    // goes back to the caller, since some tests expect a refusal.
    HRESULT Choose(const std::function<void(VIDEOINFOHEADER&)>& change) const
    {
        CMediaType type = Config()->GetFormat();
        change(*type.Format<VIDEOINFOHEADER>());
        return Config()->SetFormat(type);
    }

    /// Runs for that many frames, and gives the last.
    CapturedSample Grab(size_t count = 1) const
    {
        const auto control = ComQuery<IMediaControl>(graph);
        // The sink keeps the samples of earlier runs, so the count is made absolute: with 8
        // samples there, `Grab(1)` waits for the ninth and reads index 8.
        count += sink->Count();
        control->Run();
        EXPECT_TRUE(WaitUntil([&] { return sink->Count() >= count; }));
        // Read by index and not as the newest, since further frames may arrive before the graph
        // stops.
        const CapturedSample sample = sink->Samples().at(count - 1);
        control->Stop();
        return sample;
    }

    ComPtr<IAMStreamConfig> Config() const { return ComQuery<IAMStreamConfig>(camera); }

    // The graph is declared last and so let go first, while camera and sink are still held here.
    const ComPtr<IBaseFilter> camera;
    const ComPtr<CCaptureSink> sink = MakeCom<CCaptureSink>();
    const ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
};

class Camera : public testing::Test {
protected:
    Camera()
    {
        // The settings outlive a test, so they are wiped first. All values are stored before the
        // library is registered, because registering reads the name to list from them.
        KeyStore::Current().DeleteKey(CameraSettingsKey());
        KeyStore::Current().Set(CameraSettingsKey(), "AskRunThisAppNoMores", 0u);
        KeyStore::Current().Set(CameraSettingsKey(), "Configs", ToBytes(BytesOf(kConfig)));
        Call("DllRegisterServer");
    }

    static void Call(const char* name, const QString& library = LibraryPath())
    {
        EXPECT_EQ(SharedLibrary::Load(library)->Find<HRESULT()>(name)(), S_OK);
    }
};

TEST_F(Camera, IsListedUnderItsStoredNameAsACaptureDevice)
{
    KeyStore::Current().Set(CameraSettingsKey(), "VcamComDriverName", QString("Stage"));
    // The fixture has already registered the camera under its default name, so it takes a second
    // registration to bring in the stored one.
    Call("DllRegisterServer");
    EXPECT_EQ(ListCaptureDevices(CLSID_VideoInputDeviceCategory), QStringList{"Stage"});

    const Client client("Stage");
    const auto properties = ComQuery<IKsPropertySet>(client.camera);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY).ValueOr({}),
              ToBytes(BytesOf(PIN_CATEGORY_CAPTURE)));
    EXPECT_EQ(GetOutPin(*client.camera, 0)->EnumMediaTypes().size(), 10u);
    const StreamCapability third = client.Config()->GetStreamCaps(3).value();
    // 320 by 240 pixels at three bytes each make 230,400 bytes.
    EXPECT_EQ(third.type.lSampleSize, 320u * 240 * 3);
    EXPECT_EQ(third.limits.MinBitsPerSecond, 24 * 480);
    EXPECT_EQ(third.limits.MaxBitsPerSecond, 24 * 46'080'000);
    // Ten capabilities are numbered 0 to 9, so 10 is the first number past the end.
    EXPECT_FALSE(client.Config()->GetStreamCaps(10));

    Call("DllUnregisterServer");
    EXPECT_TRUE(ListCaptureDevices(CLSID_VideoInputDeviceCategory).isEmpty());
}

TEST_F(Camera, DeliversTheChosenFormatWithinTheLimitsAtItsOwnPace)
{
    VirtualCameraWriter writer(kConfig, nullptr);
    const Client client;
    WriteGrey(writer);
    EXPECT_EQ(client.Grab().data, Bytes(160 * 120 * 3, kGrey));

    EXPECT_TRUE(Failed(client.Choose([](VIDEOINFOHEADER& format) { format.bmiHeader.biBitCount = 16; })));
    EXPECT_TRUE(
        Failed(client.Choose([](VIDEOINFOHEADER& format) { format.bmiHeader.biCompression = FourCC("MJPG"); })));
    // A `VIDEOINFOHEADER` takes 88 bytes, so this block is one byte too short to be read as one.
    EXPECT_TRUE(Failed(client.Config()->SetFormat({MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, Bytes(87)})));

    ASSERT_EQ(client.Choose([](VIDEOINFOHEADER& format) {
        // More than the camera gives. It accepts the request but fits it to its limits: the frame
        // checked below has 1280 * 60 * 4 = 307,200 bytes, where 2000 by 240 at four bytes a pixel
        // would have 1,920,000.
        format.bmiHeader = RgbBitmapHeader({2000, -240});
        format.AvgTimePerFrame = 1'000'001;
    }),
              S_OK);
    // A thread that sleeps to the same deadlines shows how late this machine lets the camera's thread wake.
    constexpr int kFrames = 8;
    // Times here count units of 100 ns, so 1,000,000 is the reference thread's 100 ms.
    const REFERENCE_TIME begun = SteadyTime();
    std::atomic<REFERENCE_TIME> referenceEnded = 0;
    std::thread reference([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= kFrames; ++frame)
            std::this_thread::sleep_until(start + frame * std::chrono::microseconds(100'000));
        referenceEnded = SteadyTime();
    });
    const CapturedSample last = client.Grab(kFrames);
    const REFERENCE_TIME elapsed = SteadyTime() - begun;
    // Joined before its end time is read, which is still 0 while the thread runs.
    reference.join();
    // Eight frames at 100 ms cannot be done in under 0.8 s. The upper limit adds 8 * 1,000,001 * 3
    // / 4, about 0.6 s, to the time that the reference thread took.
    EXPECT_GE(elapsed, kFrames * 1'000'000);
    // A thread late by more than a period under load skips to the newest tick, so the slack grows with the frames;
    // a camera that took two periods a frame would still be late by all of theirs.
    EXPECT_LE(elapsed, referenceEnded - begun + kFrames * 1'000'001 * 3 / 4) << "frames come no slower than agreed";
    EXPECT_EQ(last.data, Bytes(1280 * 60 * 4, kGrey));
    // Frames count from zero, so the eighth starts at 7 * 1,000,001 = 7,000,007.
    EXPECT_EQ(last.properties.start, (kFrames - 1) * 1'000'001);
}

TEST_F(Camera, TheSectionIsPrivateCountsItsReadersAndGoesWithTheLast)
{
    {
        const Client first;
        // Joined only to look inside. With this handle and two clients open the count is 2, so it
        // is cameras that are counted and not mappings.
        const auto section = VCamSharedSection::Join({});
        {
            const Client second;
            EXPECT_EQ(section->Word(Field::ReaderCount), 2u);
            // Nobody has written yet, so the camera delivers black frames and does not hold the
            // graph up.
            EXPECT_THAT(second.Grab().data, Each(0));
        }
        EXPECT_EQ(section->Word(Field::ReaderCount), 1u);
        // 160 by 120 pixels at four bytes are 76,800 bytes; with the other 344 the section has
        // 77,144.
        EXPECT_EQ(QFileInfo(SectionPath()).size(), 160 * 120 * 4 + 344);
        EXPECT_FALSE(QFile::permissions(SectionPath()) & (QFile::ReadGroup | QFile::ReadOther));
    }
    // The first client and the test's own handle ended with the block above, so nobody is left to
    // hold the section.
    EXPECT_FALSE(QFile::exists(SectionPath()));
}

// Meant for a child process. `SIGKILL` cannot be caught, so the writer's destructor never runs and
// the section stays just as it was at that moment.
void WriteAndDie()
{
    VirtualCameraWriter writer(kConfig, nullptr);
    WriteGrey(writer);
    raise(SIGKILL);
}

TEST_F(Camera, KeepsTheLastFrameOfAWriterThatIsKilled)
{
    // Opened before the writer, so that the section still has a user once the child is dead. The
    // child shares it by name.
    const Client client;
    EXPECT_EXIT(WriteAndDie(), testing::KilledBySignal(SIGKILL), "");
    EXPECT_THAT(client.Grab().data, Each(kGrey));
}

TEST_F(Camera, FollowsAWriterThatOpensLaterWithAnotherSize)
{
    const Client client;
    const VCamConfig larger{0, 320, 240, 25};
    VirtualCameraWriter writer(larger, nullptr);
    const Bytes grey(larger.FrameBytes(), kGrey);
    writer.Write(ConstFrame::Packed(grey.data(), larger.Size()));
    // The frame keeps the 160 by 120 that the client agreed on, although the writer now supplies
    // 320 by 240.
    EXPECT_EQ(client.Grab().data, Bytes(160 * 120 * 3, kGrey));
}

TEST_F(Camera, ImpossibleSizesGiveBlack)
{
    VirtualCameraWriter writer(kConfig, nullptr);
    const Client client;
    // One pixel too wide, negative, empty, and the extremes. 65536 * 65536 is 2^32, which wraps to
    // 0 in 32 bits and would slip past a check of the product alone.
    for (const QSize size :
         {QSize(161, 120), QSize(160, -120), QSize(0, 0), QSize(65536, 65536), QSize(INT_MIN, INT_MAX)}) {
        WriteGrey(writer);
        // The bitmap header starts at 302 with its own four-byte size, so width and height lie at
        // 306.
        Overwrite(306, BytesOf(size));
        EXPECT_THAT(client.Grab().data, Each(0));
    }

    // Consistent in itself, but larger than the section: a reader that joins now has none, and one that reads already
    // keeps the frame that the section holds.
    WriteGrey(writer);
    const VCamConfig large{0, 1280, 720, 25};
    Overwrite(272, BytesOf(large));
    Overwrite(0, BytesOf(uint32_t(large.FrameBytes())));
    Overwrite(306, BytesOf(large.Size()));
    EXPECT_EQ(Client().Grab().data, Bytes(160 * 120 * 3, 0));
    EXPECT_THAT(client.Grab().data, Each(0));
    // Putting back the size is enough: the pixels were not touched, so the reader that had joined
    // before sees grey again.
    Overwrite(306, BytesOf(kConfig.Size()));
    EXPECT_THAT(client.Grab().data, Each(kGrey));
}

TEST_F(Camera, SurvivesGarbageInTheSection)
{
    const Client client;
    // Not seeded, so each run draws the same numbers and a failure can be repeated.
    std::minstd_rand random;
    for (int round = 0; round < 40; ++round) {
        Bytes garbage(VCamSharedSection::kPixelsOffset + 4096);
        std::ranges::generate(garbage, [&] { return uint8_t(random() >> 8); });
        Overwrite(0, garbage);
        // Three rounds in four get a well-formed header of at most 169 by 129 over the garbage,
        // close to the real size, so that reading goes beyond the first checks. The fourth keeps a
        // random header.
        if (round % 4)
            Overwrite(302, BytesOf(RgbBitmapHeader({int(random() % 170), int(random() % 130)})));
        // The result is ignored: a width or height of 0 can be drawn, and refusing it is as good
        // as accepting it.
        client.Choose([&](VIDEOINFOHEADER& format) {
            format.bmiHeader = RgbBitmapHeader({int(random() % 200), int(random() % 200)}, round % 3 ? 24 : 32);
        });
        // `Grab` returns only after a frame has come, so each round shows that the camera is still
        // running.
        client.Grab();
    }
    EXPECT_THAT(Client().Grab().data, Each(0));
}

/// The notices given while it lives.
struct Notices {
    Notices()
    {
        // The handler captures this object, so the destructor has to take it out before the
        // members go. The lock lets a notice come from another thread.
        SetNoticeHandler([this](const QString& text) {
            std::lock_guard lock(mutex);
            texts.push_back(text);
        });
    }
    ~Notices() { SetNoticeHandler(nullptr); }
    QStringList Taken()
    {
        std::lock_guard lock(mutex);
        return texts;
    }

    std::mutex mutex;
    QStringList texts;
};

TEST_F(Camera, ASectionThatAnotherProcessShrinksIsAMissingOneToWriterAndReader)
{
    Notices notices;
    VirtualCameraWriter writer(kConfig, nullptr);
    const Client client;
    WriteGrey(writer);
    EXPECT_THAT(client.Grab().data, Each(kGrey));

    // Both map room for the largest frame: what lies past the object's end must never be touched. A copy that a cut
    // overtakes comes short instead.
    const auto reader = VCamSharedSection::Join(kConfig);
    ASSERT_TRUE(reader);
    // The first cut leaves the header and 1000 bytes of pixels, the second nothing at all.
    // Touching a mapped page past the end of the object would raise `SIGBUS` and end the test
    // program.
    for (const qint64 size : {qint64(VCamSharedSection::kPixelsOffset + 1000), qint64(0)}) {
        ASSERT_TRUE(QFile::resize(SectionPath(), size));
        Bytes frame(kConfig.FrameBytes());
        EXPECT_FALSE(reader->ReadAt(VCamSharedSection::kPixelsOffset, frame));
        WriteGrey(writer);
        writer.Clear();
        EXPECT_THAT(client.Grab().data, Each(0));
    }
    // Two cuts and several failed reads and writes, yet one notice: it is not repeated for each
    // frame.
    EXPECT_EQ(notices.Taken(), QStringList{Tr(kCameraSectionShrunkText).arg(SectionPath())});
}

TEST_F(Camera, RefusesASectionThatSomebodyElseMadeUnderItsNameAndSaysWhy)
{
    const QByteArray name = VCamSharedSection::Name().toUtf8();
    const auto plant = [&](mode_t mode, uid_t owner) {
        // `O_EXCL` refuses a name that exists, so an object left by an earlier call has to go
        // first.
        shm_unlink(name);
        const int object = shm_open(name, O_RDWR | O_CREAT | O_EXCL, mode);
        EXPECT_GE(object, 0);
        // The umask takes bits from the mode given to `shm_open`, so the mode is set again on the
        // open object.
        fchmod(object, mode);
        const bool owned = fchown(object, owner, gid_t(-1)) == 0;
        EXPECT_EQ(ftruncate(object, 4096), 0);
        close(object);
        return owned;
    };
    constexpr uid_t kNobody = 65534;
    // Another user's object, where this user may make one (root may), and one of this user's that others may open.
    const bool foreignOwner =
        geteuid() == 0 && plant(S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH, kNobody);
    // Being root is not enough: the trial above must also have managed to change the owner, which
    // a container may forbid. Otherwise only this user's own object, open to others, is tried.
    const std::vector<std::pair<mode_t, uid_t>> planted =
        foreignOwner ? std::vector<std::pair<mode_t, uid_t>>{{0666, kNobody}, {0666, geteuid()}}
                     : std::vector<std::pair<mode_t, uid_t>>{{0666, geteuid()}};
    for (const auto& [mode, owner] : planted) {
        // New for each planted object, so the single notice expected below belongs to this case.
        Notices notices;
        plant(mode, owner);
        VirtualCameraWriter writer(kConfig, nullptr);
        WriteGrey(writer);
        EXPECT_THAT(Client().Grab().data, Each(0)) << owner;
        EXPECT_EQ(notices.Taken(), QStringList{Tr(kCameraSectionForeignText).arg(SectionPath())}) << owner;
        const QFileInfo left(SectionPath());
        // Neither resized nor taken over: an object that is refused keeps its size and its owner.
        EXPECT_EQ(left.size(), 4096) << "left as it was";
        EXPECT_EQ(left.ownerId(), owner);
    }
    shm_unlink(name);

    // With the name free again, the camera works.
    VirtualCameraWriter writer(kConfig, nullptr);
    const Client client;
    WriteGrey(writer);
    EXPECT_THAT(client.Grab().data, Each(kGrey));
}

TEST_F(Camera, StartsTheMainProgramOnceWithoutTheHostsFiles)
{
    // Blanks, quotes and a semicolon would break the path apart if it went through a shell
    // unquoted.
    const QString folder = ScratchPath("a \"folder\"; ");
    QDir().mkpath(folder);
    QFile::copy(LibraryPath(), folder + "/libQuelvoCap.so");
    // Opened without `O_CLOEXEC`, so a program started carelessly would inherit it. The script
    // below counts its descriptors that point to this file.
    const int secret = open(QFile::encodeName(ScratchFile("secret", {})), O_RDONLY);
    QFile::copy(
        ScratchFile("script", AsBytes(std::string_view(
                                  "#!/bin/sh\necho \"$* $(ls -l /proc/$$/fd | grep -c secret)\" >> \"$0.log\"\n"))),
        folder + "/Melodra");
    QFile::setPermissions(folder + "/Melodra", QFile::ReadOwner | QFile::ExeOwner);
    // The fixture stored this value, which keeps the main program from being started. The library
    // is then registered from the new folder, beside the script that stands in for that program.
    KeyStore::Current().DeleteValue(CameraSettingsKey(), "AskRunThisAppNoMores");
    Call("DllRegisterServer", folder + "/libQuelvoCap.so");

    // A killed writer's mark is no writer.
    const Client watching;
    // The client above keeps the section in being, so the dead writer's mark is still there when
    // the next camera looks for a writer.
    EXPECT_EXIT(WriteAndDie(), testing::KilledBySignal(SIGKILL), "");
    Client().Grab();
    // The script runs as a process of its own, so its log may appear some time after the frame.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(folder + "/Melodra.log").size() > 0; }));
    // A new camera and five more frames give a second start the chance to happen. The script
    // appends a line each time, so the log would then hold two.
    Client().Grab(5);
    // One line: the argument that the program was started with, and 0 inherited descriptors of the
    // secret file.
    EXPECT_EQ(AsText(FileContents(folder + "/Melodra.log")), "/runnow 0\n");
    // The stored value ends with the name of the program that hosts the camera, here the tests
    // themselves.
    EXPECT_THAT(KeyStore::Current().Get<QString>(CameraSettingsKey(), "CVCamStream")->toStdString(),
                testing::EndsWith("/vcam-tests"));
    close(secret);
}

} // namespace
