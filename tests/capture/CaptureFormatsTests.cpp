/*
 * Checks how a capture device's formats are listed, chosen and stored. FillFormatLists reads a
 * pin's capabilities and current format, fills the model and two combo boxes from them and gives
 * back the chosen type; it is tried on a made-up pin and on a camera that plays a file.
 * ChooseVideoFormat, which changes a type's rate and size, and the functions that keep a type in a
 * profile are called directly. The fixture supplies the application object that the combo boxes
 * need.
 */
#include "capture/CaptureFormats.h"
#include "platform/base/ByteReader.h"
#include "platform/base/Profile.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/VideoNode.h"
#include "support/FileCameras.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// The length is in units of 100 ns: 10,000,000 / 333333 is 30.00 pictures a second, the rate that
// the expected list texts show.
CMediaType VideoType(const GUID& subtype, uint32_t compression, int bits, QSize size, REFERENCE_TIME length = 333333)
{
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = length;
    info.bmiHeader.biWidth = size.width();
    info.bmiHeader.biHeight = size.height();
    info.bmiHeader.biBitCount = uint16_t(bits);
    info.bmiHeader.biCompression = compression;
    // Bits to bytes: 640x480 at 16 bits is 614400, and 160x120 at 12 bits is 28800.
    info.bmiHeader.biSizeImage = uint32_t(size.width() * size.height() * bits / 8);
    CMediaType type{MEDIATYPE_Video, subtype};
    type.SetFormat(info);
    return type;
}

/// A pin with the capabilities it is given, and no current format unless one is given.
class Pin final : public CUnknown, public IAMStreamConfig {
public:
    explicit Pin(std::vector<StreamCapability> caps, CMediaType current = {})
        : m_caps(std::move(caps)), m_current(current)
    {}
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMStreamConfig>(this, iid))
            return found;
        // What is not the stream interface is left to the base class, which answers for IUnknown.
        return CUnknown::NonDelegatingQueryInterface(iid);
    }
    HRESULT SetFormat(const CMediaType& type) override
    {
        // Taken without a look at the capabilities, so GetFormat gives back whatever was set last.
        m_current = type;
        return S_OK;
    }
    CMediaType GetFormat() override { return m_current; }
    int GetNumberOfCapabilities() override { return int(m_caps.size()); }
    // An index outside the list throws instead of giving an empty result, so a caller that counts
    // too far fails the test.
    std::optional<StreamCapability> GetStreamCaps(int index) override { return m_caps.at(size_t(index)); }

private:
    std::vector<StreamCapability> m_caps;
    CMediaType m_current;
};

/// The lists are widgets.
class CaptureFormats : public testing::Test {
    // QApplication keeps using the count and the arguments it was given, so they are members
    // declared before it and outlive it. The name's 13 letters and closing zero fill the 14 bytes.
    int m_argc = 1;
    char m_name[14] = "capture-tests";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_application{m_argc, m_argv};
};

QStringList Texts(const QComboBox& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.itemText(i);
    return texts;
}

// From 160x120 up to 768x576; only the step between sizes differs from case to case.
VIDEO_STREAM_CONFIG_CAPS Range(QSize step)
{
    return {
        .guid = FORMAT_VideoInfo, .MinOutputSize = {160, 120}, .MaxOutputSize = {768, 576}, .OutputGranularity = step};
}

} // namespace

TEST_F(CaptureFormats, ARangeOfSizesAddsTheTableSizesThatFitIt)
{
    const CMediaType camera = VideoType(MEDIASUBTYPE_YUY2, FourCC("YUY2"), 16, {640, 480});
    // Each step comes with the number of entries that carry no aspect suffix. A step of 0 gives as
    // many as a step of 1, and one of 1000 leaves just the camera's own 640x480.
    for (const auto& [step, plain] : {std::pair{QSize(16, 8), 22}, std::pair{QSize(1, 1), 22},
                                      std::pair{QSize(0, 0), 22}, std::pair{QSize(1000, 8), 1}}) {
        SCOPED_TRACE(step.width());
        const auto pin = MakeCom<Pin>(std::vector<StreamCapability>{{camera, Range(step)}});
        CVidFormatArray model;
        QComboBox types;
        QComboBox sizes;
        CMediaType chosen;
        FillFormatLists(pin.Get(), model, types, sizes, chosen);
        EXPECT_EQ(Texts(types), QStringList{"YUY2"});
        ASSERT_EQ(model.types.size(), 1u);
        const QStringList names = Texts(sizes);
        EXPECT_EQ(names.front(), "640x480 30.00");
        // The range allows 640x480 as well, but the size that the camera itself named must not
        // come a second time.
        EXPECT_EQ(names.count("640x480 30.00"), 1);
        // Those that are not 4:3 come again, with their picture aspect.
        EXPECT_EQ(names.filter(" i00 4:3").size() + plain, names.size());
        // 704x576 is 11:9, so it has a second entry with the aspect, but a step of 1000 does not
        // reach it. 320x240 is 4:3 already and gets no such entry.
        EXPECT_EQ(names.filter(" i00 4:3").contains("704x576 30.00 i00 4:3"), step.width() != 1000);
        EXPECT_FALSE(names.contains("320x240 30.00 i00 4:3"));
        // The pin has no current format, so the choice falls on its first capability.
        EXPECT_EQ(chosen, camera);
    }
}

TEST_F(CaptureFormats, EqualTypesAreListedOnceAndTheCurrentFormatIsChosen)
{
    const CMediaType rgb = VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, {320, 240});
    const CMediaType small = VideoType(MEDIASUBTYPE_I420, FourCC("I420"), 12, {160, 120});
    // Smallest and largest size are the same, so the range adds no table size to the RGB32 entry.
    const VIDEO_STREAM_CONFIG_CAPS fixed{
        .guid = FORMAT_VideoInfo, .MinOutputSize = {320, 240}, .MaxOutputSize = {320, 240}};
    // The current format is the last capability, so choosing it cannot be mistaken for simply
    // taking the first row.
    const auto pin = MakeCom<Pin>(std::vector<StreamCapability>{{rgb, fixed}, {rgb, fixed}, {small, fixed}}, small);
    CVidFormatArray model;
    QComboBox types;
    QComboBox sizes;
    CMediaType chosen;
    FillFormatLists(pin.Get(), model, types, sizes, chosen);
    EXPECT_EQ(Texts(types), (QStringList{"RGB32", "I420"}));
    EXPECT_EQ(types.currentText(), "I420");
    EXPECT_EQ(sizes.currentText(), "160x120 30.00");
    EXPECT_EQ(chosen, small);
    EXPECT_EQ(model.types[0]->entries.size(), 1u);

    // A pin with no capabilities still shows its current format; one without even that shows nothing.
    const auto bare = MakeCom<Pin>(std::vector<StreamCapability>{}, rgb);
    // The model, the lists and the chosen type still hold the previous pin's values; each fill has
    // to clear them, or old rows would turn up below.
    FillFormatLists(bare.Get(), model, types, sizes, chosen);
    EXPECT_EQ(Texts(types), QStringList{"RGB32"});
    // With no capability to take limits from, the entry gets default ones, up to 768x576.
    EXPECT_EQ(model.types[0]->entries[0]->caps.MaxOutputSize, QSize(768, 576));
    // The temporary pin lives until the end of the statement, which is long enough for the call.
    FillFormatLists(MakeCom<Pin>(std::vector<StreamCapability>{}).Get(), model, types, sizes, chosen);
    EXPECT_EQ(types.count(), 0);
    EXPECT_TRUE(chosen.majortype.IsNull());
    EXPECT_FALSE(types.isEnabled());
}

TEST_F(CaptureFormats, TheFileCameraListsItsTwoSizes)
{
    // Declared before the filter, so that the stream's folder is still there when the filter goes.
    CameraFolder cameras;
    const auto camera = MakeCom<CVideoCaptureFilter>(OpenVideoNode(cameras.Plug(0, Stream422())));
    const auto config = ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(camera));
    CVidFormatArray model;
    QComboBox types;
    QComboBox sizes;
    CMediaType chosen;
    FillFormatLists(config.Get(), model, types, sizes, chosen);
    EXPECT_EQ(Texts(types), QStringList{"YUY2"});
    EXPECT_EQ(Texts(sizes), (QStringList{"640x480 30.00", "320x240 30.00"}));
    sizes.setCurrentIndex(1);
    // Filling the size list again for the same type must keep the row the user picked, and not
    // fall back to the first.
    EXPECT_TRUE(FillSizeList(types, sizes, model));
    EXPECT_EQ(sizes.currentText(), "320x240 30.00");
}

// After the limits come rate, width and height, and 0 leaves that part as it is. A rate becomes a
// length in 100 ns units: 10,000,000 / 25 = 400000, and 10,000,000 / 29.97 rounds to 333667.
TEST_F(CaptureFormats, ARateAndASizeMakeTheChosenType)
{
    const CMediaType camera = VideoType(MEDIASUBTYPE_YUY2, FourCC("YUY2"), 16, {640, 480});
    const VIDEO_STREAM_CONFIG_CAPS caps = Range({16, 8});
    EXPECT_EQ(ChooseVideoFormat(camera, &caps, 25, 0, 0)->Format<VIDEOINFOHEADER>()->AvgTimePerFrame, 400000);
    EXPECT_EQ(ChooseVideoFormat(camera, &caps, 29.97, 0, 0)->Format<VIDEOINFOHEADER>()->AvgTimePerFrame, 333667);
    EXPECT_EQ(ChooseVideoFormat(camera, &caps, 0, 0, 0), camera);
    const std::optional<CMediaType> resized = ChooseVideoFormat(camera, &caps, 0, 320, 240);
    EXPECT_EQ(resized->Format<VIDEOINFOHEADER>()->bmiHeader.biSizeImage, 320u * 240 * 2);
    // Far beyond the 768x576 limit: the answer is no type at all, not the nearest size that fits.
    EXPECT_FALSE(ChooseVideoFormat(camera, &caps, 0, 32767, 32767));
    // Without limits the largest size is taken, its bytes counted past 32-bit arithmetic.
    EXPECT_EQ(ChooseVideoFormat(camera, nullptr, 0, 32767, 32767)->Format<VIDEOINFOHEADER>()->bmiHeader.biSizeImage,
              2147352578u);
}

TEST_F(CaptureFormats, ADevicesTypeIsStoredInTheShortLayout)
{
    Profile profile = Profile::InIniFile(ScratchPath("formats.ini"));
    const CMediaType camera = VideoType(MEDIASUBTYPE_YUY2, FourCC("YUY2"), 16, {640, 480});
    SaveDeviceMediaType(profile, "@device:camera", camera);
    const std::optional<Bytes> record = profile.ReadBinary("Capture\\@device:camera", "MediaType");
    ASSERT_TRUE(record);
    // The size of AM_MEDIA_TYPE with 32-bit pointers, whatever the pointer size of this build. The
    // words at 60 and 68 are its two pointers, stored as zero since an address means nothing in a
    // file; the one at 64 is the block's length, 88 for a VIDEOINFOHEADER.
    ASSERT_EQ(record->size(), 72u);
    // Reads four bytes, low byte first, so the last offset that fits the record is 68.
    const auto word = [&](size_t at) { return ByteReader(ByteSpan(*record).subspan(at)).U32LE(); };
    EXPECT_EQ(word(60), 0u);
    EXPECT_EQ(word(64), 88u);
    EXPECT_EQ(word(68), 0u);
    EXPECT_EQ(LoadDeviceMediaType(profile, "@device:camera"), camera);

    // A type without a block takes away the block stored before.
    const CMediaType bare{MEDIATYPE_Video, MEDIASUBTYPE_YUY2};
    SaveDeviceMediaType(profile, "@device:camera", bare);
    // Were the old block left, a later load would find 88 bytes beside a record that speaks of
    // none.
    EXPECT_FALSE(profile.ReadBinary("Capture\\@device:camera", "Format"));
    const std::optional<CMediaType> loaded = LoadDeviceMediaType(profile, "@device:camera");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->format.empty());

    // A record of another size, or a block too short for its kind, is as if nothing was stored.
    EXPECT_FALSE(MediaTypeOfStoredRecord(ByteSpan(*record).first(71), std::nullopt));
    // The record announces 88 bytes, but only 50 come with it.
    const Bytes shortBlock(50, 0);
    EXPECT_FALSE(MediaTypeOfStoredRecord(StoredMediaTypeRecord(camera), ByteSpan(shortBlock)));
    SaveDeviceMediaType(profile, "", camera);
    EXPECT_FALSE(LoadDeviceMediaType(profile, ""));
}
