/*
 * Exercises the queue of applied effects together with the placements, stored records and packed
 * media that it depends on. The queue is reached through free functions, which keep its stored
 * form in the settings of the fixture's product context. A handler set by the fixture records each
 * notice of an effect applied or taken off, so tests can check their order as well as the result.
 * Since the queue is not an object of the fixture, the destructor has to empty it before the next
 * test.
 */
#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "content/ProductContext.h"
#include "effects/EffectApplyQueue.h"
#include "platform/base/File.h"
#include "preview/EffectSourceGraph.h"
#include "settings/Persistence.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include <QFileInfo>

#include <cmath>

using testing::ElementsAre;
using testing::Pair;

namespace {

// Contents depend on the index and the length of the name only: byte 0 of a.png is 5, and byte 36
// is 36 * 7 + 5 = 257, cut to 1. Names of equal length and size therefore give identical files,
// which matters wherever placements are filed by contents.
QString EffectFile(const QString& name, size_t size = 64)
{
    Bytes contents(size);
    for (size_t i = 0; i < size; ++i)
        contents[i] = uint8_t(i * 7 + size_t(name.size()));
    return ScratchFile("mask/" + name, contents);
}

class ApplyQueue : public testing::Test {
protected:
    ApplyQueue()
    {
        // The handler captures this fixture, so it must be withdrawn before the fixture goes.
        SetAppliedStateHandler(
            [this](const QString& path, bool applied) { told.emplace_back(QFileInfo(path).fileName(), applied); });
    }
    ~ApplyQueue() override
    {
        // Runs while product is still alive, because true also deletes the stored queue from its
        // settings.
        FreeEffectApplyQueue(true);
        SetAppliedStateHandler({});
    }
    std::vector<QString> Names() const
    {
        std::vector<QString> names;
        // Keeps the order of the queue, so ElementsAre checks positions too.
        for (const QString& path : AppliedEffectPaths())
            names.push_back(QFileInfo(path).fileName());
        return names;
    }

    CProductContext product;
    std::vector<std::pair<QString, bool>> told;
};

} // namespace

TEST_F(ApplyQueue, AFifthEffectEvictsTheOneAppliedLastAndTheQueueComesBackWithItsPlacements)
{
    const QString a = EffectFile("a.png");
    const QString b = EffectFile("b.png");
    const QString c = EffectFile("c.png");
    const QString d = EffectFile("d.png");
    const QString e = EffectFile("e.png");
    // Only the first effect gets a placement of its own; b, c and d take the default, and together
    // the four fill the queue.
    ApplyLocalEffect(a, true, kAppliedEffectLimit, EffectPlacement{0.5f, -0.25f, 1.5f, 128});
    for (const QString& path : {b, c, d})
        ApplyLocalEffect(path, true, kAppliedEffectLimit);
    // Drops the notices of the first four, leaving only those that the fifth causes.
    told.clear();
    ApplyLocalEffect(e, true, kAppliedEffectLimit);

    // The newest entry gives way, not the oldest: a, b, c, d becomes a, b, c, e. The removal of d
    // is told before the arrival of e.
    EXPECT_THAT(Names(), ElementsAre("a.png", "b.png", "c.png", "e.png"));
    EXPECT_THAT(told, ElementsAre(Pair("d.png", false), Pair("e.png", true)));

    // The same path in other letters changes nothing, and does not write the queue again.
    product.Settings.DeleteValue(kSettingsSection, "Effect Apply");
    ApplyLocalEffect(a.toUpper(), true, kAppliedEffectLimit);
    EXPECT_FALSE(ReadEffectApplyList());
    // Puts back the value deleted above, which the check after closing reads.
    SaveEffectApplyList();

    // Closing keeps the stored queue; it restores in order with the placements.
    FreeEffectApplyQueue(false);
    EXPECT_EQ(GetAppliedEffectCount(), 0);
    const std::optional<Bytes> stored = ReadEffectApplyList();
    ASSERT_TRUE(stored);
    // Four records of 540 bytes make 2160.
    ASSERT_EQ(stored->size(), 4 * kStoredEffectBytes);
    const std::vector<StoredEffect> restored = ReadStoredEffects(*stored);
    ASSERT_EQ(restored.size(), 4u);
    EXPECT_EQ(restored[0].path, a);
    EXPECT_EQ(restored[0].placement, (EffectPlacement{0.5f, -0.25f, 1.5f, 128}));
    EXPECT_EQ(restored[3].path, e);
    EXPECT_EQ(restored[3].placement, EffectPlacement{});

    // Cancelling deletes it.
    ApplyLocalEffect(a, true, kAppliedEffectLimit);
    FreeEffectApplyQueue(true);
    EXPECT_FALSE(ReadEffectApplyList());
}

// A record holds x, y and scale as floats at bytes 0, 4 and 8, the opacity at 12, and the path as
// 16-bit characters from 14. Room for 260 characters ends at 14 + 520 = 534, and six more bytes
// bring the record to 540.
TEST(StoredEffect, IsWrittenFieldByField)
{
    AppliedEffect effect;
    effect.Set({0.25f, -1, 2, 7});
    effect.path = QString("/é/") + QString(300, 'x');
    const Bytes stored = StoreAppliedEffect(effect);
    ASSERT_EQ(stored.size(), kStoredEffectBytes);
    EXPECT_EQ(ToBytes(std::span(stored).first(4)), ToBytes(BytesOf(0.25f)));
    EXPECT_EQ(stored[12], 7);
    EXPECT_EQ(stored[13], 0);
    // The é is character 1 of the path, so its low byte lies at 14 + 2 * 1 = 16.
    EXPECT_EQ(stored[14 + 2], 0xe9);
    // The path is cut after 259 characters, and ends with its NUL; the player's slot is 0.
    EXPECT_EQ(stored[14 + 2 * 258], 'x');
    EXPECT_EQ(stored[14 + 2 * 259], 0);
    EXPECT_THAT(std::span(stored).last(6), testing::Each(0));
    const std::vector<StoredEffect> read = ReadStoredEffects(stored);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].path, effect.path.left(kStoredPathCharacters));

    // Sizes that are no multiple of a record are refused whole; placements out of range, or no numbers, are reset.
    EXPECT_TRUE(ReadStoredEffects(Bytes(1000)).empty());
    Bytes two(1080);
    // Copies the bytes of a float to a byte offset, so the offset needs no alignment.
    const auto put = [&](size_t at, float value) {
        const Bytes bytes = ToBytes(BytesOf(value));
        std::copy(bytes.begin(), bytes.end(), two.begin() + ptrdiff_t(at));
    };
    put(0, NAN);
    put(4, 2.5f);
    put(8, INFINITY);
    put(540 + 8, 0.05f);
    const std::vector<StoredEffect> clamped = ReadStoredEffects(two);
    ASSERT_EQ(clamped.size(), 2u);
    // Bad values fall back to their defaults and are not moved to the nearest bound: the y of 2.5
    // becomes 0. The opacity byte was 0 in the empty buffer and stays 0, as it is valid.
    EXPECT_EQ(clamped[0].placement, (EffectPlacement{0, 0, 1, 0}));
    EXPECT_EQ(clamped[1].placement.scale, 1);
}

TEST_F(ApplyQueue, TakesAStoredPlacementByTheFilesContents)
{
    const QString file = EffectFile("spark.gif", 3000);
    // The section name is derived from the contents and ends in the size, so a placement follows a
    // file that is renamed or copied.
    const QString section = EffectPlacementSection(file);
    EXPECT_TRUE(section.startsWith("Adjust Effect XYA\\"));
    EXPECT_TRUE(section.endsWith(".3000"));
    // A copy under another name has the same section.
    EXPECT_EQ(EffectPlacementSection(ScratchFile("elsewhere/copy.gif", FileContents(file))), section);

    struct Case {
        const char* x;
        const char* scale;
        const char* opacity;
        EffectPlacement expected;
    };
    // An empty string stands for a value that is not stored. In the second row x and scale are out
    // of range and fall back to 0 and 1, while the opacity of 300 is cut to a byte: 300 - 256 =
    // 44.
    for (const Case& row : {
             Case{"0.5", "1.25", "40", {0.5f, 0, 1.25f, 40}},
             Case{"3.5", "0", "300", {0, 0, 1, 44}},
             Case{"nan", "inf", "", {0, 0, 1, 255}},
             Case{"", "", "", {0, 0, 1, 255}},
         }) {
        Profile settings = product.Settings;
        // Without this, a value written for the row before would stand in for one that this row
        // leaves out.
        settings.DeleteSection(section);
        if (*row.x)
            settings.WriteString(section, "x0", row.x);
        if (*row.scale)
            settings.WriteString(section, "scale", row.scale);
        if (*row.opacity)
            settings.WriteString(section, "opacity", row.opacity);
        AppliedEffect effect;
        LoadEffectPlacement(effect, file);
        EXPECT_EQ(effect.Get(), row.expected) << row.x << " " << row.scale << " " << row.opacity;
    }

    // A saved placement comes back whenever the file is applied again, over the one given.
    ApplyLocalEffect(file, true, kAppliedEffectLimit);
    // Changes the queued entry in place; the next call files it under the contents of the file,
    // where it outlives the entry.
    FindAppliedEffect(file)->Set({-0.5f, 0.75f, 0.5f, 99});
    SaveEffectPlacement(file);
    ApplyLocalEffect(file, false, kAppliedEffectLimit);
    ApplyLocalEffect(file, true, kAppliedEffectLimit, EffectPlacement{0.1f, 0.1f, 1, 255});
    EXPECT_EQ(FindAppliedEffect(file)->Get(), (EffectPlacement{-0.5f, 0.75f, 0.5f, 99}));
}

TEST_F(ApplyQueue, GivesTheRisingMotionItsBuiltInPlacement)
{
    const QString package = EffectFile("MotionF46.swf.DUV");
    // No placement is passed and the contents are ordinary test bytes, so the built-in placement
    // has to come from the name.
    ApplyLocalEffect(package, true, kAppliedEffectLimit);
    EXPECT_EQ(FindAppliedEffect(package)->Get(), (EffectPlacement{0, -0.375f, 1, 255}));
    // The layer counts in halves of the output.
    EXPECT_EQ(FindAppliedEffect(package)->Placement().y, -0.75f);
}

TEST(PackedMedia, ServesAPackageFromMemoryUntilItsLastUserIsFreed)
{
    const CProductContext product;
    Bytes media(5000);
    for (size_t i = 0; i < media.size(); ++i)
        media[i] = uint8_t(i);
    Bytes scrambled = media;
    ASSERT_EQ(UnscrambleBuffer(scrambled, ScrambleDirection::Scramble), S_OK);
    ASSERT_NE(scrambled, media);
    // Only the first kilobyte is scrambled.
    EXPECT_TRUE(std::equal(scrambled.begin() + 1024, scrambled.end(), media.begin() + 1024));
    const QString package = ScratchFile("mask/snow.png.duv", scrambled);
    const QString name = PackedMediaNameOf(package).name;
    EXPECT_TRUE(name.endsWith("/mask/snow.png")) << name.toStdString();

    // Two users of one package must share a single memory file, which lives as long as either of
    // them.
    auto first = std::make_unique<MY_EFFECT_LISTCTRL_APPLAY>();
    auto second = std::make_unique<MY_EFFECT_LISTCTRL_APPLAY>();
    OpenPackedMedia(*first, nullptr, package);
    OpenPackedMedia(*second, nullptr, package);
    ASSERT_TRUE(first->memoryFile);
    EXPECT_EQ(first->memoryFile, second->memoryFile);
    first.reset();
    // The first user is gone, yet the name still reads from memory, and gives the unscrambled
    // bytes.
    const Result<Bytes> served = ReadWholeFile(name);
    ASSERT_TRUE(served);
    EXPECT_EQ(*served, media);
    second.reset();
    EXPECT_FALSE(FindMemoryFile(name));

    // A file signed with "duv" loses those three bytes, and keeps its own extension in the name.
    Bytes signed_ = ToBytes(AsBytes(std::string_view("duv")));
    // The file is 3 + 100 = 103 bytes long, and the opened buffer has to hold 100.
    Append(signed_, std::span(scrambled).first(100));
    const QString flash = ScratchFile("mask/MotionF46.swf", signed_);
    MY_EFFECT_LISTCTRL_APPLAY movie;
    OpenPackedMedia(movie, nullptr, flash);
    ASSERT_TRUE(movie.buffer);
    EXPECT_EQ(movie.buffer->Size(), 100);
    EXPECT_TRUE(PackedMediaNameOf(flash).name.endsWith("/mask/MotionF46.swf"));
    // Any other file is opened where it lies.
    const QString plain = EffectFile("plain.png");
    EXPECT_EQ(PackedMediaNameOf(plain).name, plain);
    // A path where no file lies is reported as not packed.
    EXPECT_FALSE(PackedMediaNameOf(ScratchPath("none.png")).packed);
}
