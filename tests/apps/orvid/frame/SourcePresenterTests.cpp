/*
 * Checks when the presenter draws a subtitle into a picture, by looking at the picture's own luma
 * after it is presented. On a disc the domain at the picture's start time decides, not the graph's
 * clock, and without a domain timeline the subtitle is always drawn. Two small COM objects feed
 * the presenter: a clock that stands still and a timeline built from a map. The clock, the device
 * and the subtitle provider are set before the first picture is presented.
 */
#include "apps/orvid/frame/SourcePresenter.h"

#include "engine/FrameTapSink.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/Seeking.h"
#include "subtitles/subpic/SubPicImpl.h"
#include "support/SquareSubtitle.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;
constexpr QSize kPictureSize{16, 16};
constexpr uint8_t kBlackLuma = 16;

/// A graph whose position stays where the test puts it.
class StillClock final : public CUnknown, public IMediaSeeking {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        // The added interface is looked up first, and the rest is left to the base class, which
        // knows the common ones.
        if (void* found = FindInterface<IMediaSeeking>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }
    uint32_t GetCapabilities() override { return 0; }
    Result<REFERENCE_TIME> GetDuration() override { return Failure{E_NOTIMPL}; }
    Result<REFERENCE_TIME> GetStopPosition() override { return Failure{E_NOTIMPL}; }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return position.load(); }
    HRESULT SetPositions(SeekPosition, SeekPosition) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    double GetRate() override { return 1; }

    std::atomic<REFERENCE_TIME> position = 0;
};

/// Domains by the stream times at which they begin, as a navigator that read far ahead of the picture would tell.
class Domains final : public CUnknown, public IDvdDomainTimeline {
public:
    explicit Domains(std::map<REFERENCE_TIME, DvdDomain> starts) : m_starts(std::move(starts)) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IDvdDomainTimeline>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }
    std::optional<DvdDomain> DomainAt(REFERENCE_TIME streamTime) override
    {
        // upper_bound finds the first domain that starts after the time, and the one before it is
        // in force. With starts at 5 s and 9 s, a time of exactly 5 s finds 9 s and steps back to
        // 5 s. If nothing starts at or before the time, there is no entry to step back to, hence
        // the check.
        const auto after = m_starts.upper_bound(streamTime);
        if (after == m_starts.begin())
            return std::nullopt;
        return std::prev(after)->second;
    }

private:
    std::map<REFERENCE_TIME, DvdDomain> m_starts;
};

/// A black I420 picture that starts at `start`.
VideoFrame BlackPicture(REFERENCE_TIME start)
{
    VideoFrame picture;
    const size_t luma = size_t(kPictureSize.width()) * kPictureSize.height();
    // I420 holds a full luma plane and two chroma planes of a quarter each: 256 + 64 + 64 = 384
    // bytes here. Chroma of 128 is neutral, so with luma 16 the picture is black.
    std::vector<uint8_t> planes(luma * 3 / 2, 128);
    std::fill_n(planes.begin(), luma, kBlackLuma);
    picture.format.subtype = MEDIASUBTYPE_I420;
    picture.format.size = kPictureSize;
    picture.format.storedSize = kPictureSize;
    picture.format.aspect = kPictureSize;
    picture.format.frameTime = kSecond / 25;
    SampleProperties times;
    times.SetTime(start, start + kSecond / 25);
    picture.sample = MakeSample(planes, times);
    return picture;
}

} // namespace

TEST(SourcePresenter, DrawsTheSubtitleOverADiscsTitlePicturesAndNotOverItsMenusWhateverTheClockSays)
{
    const auto next = MakeCom<FrameTapSink>();
    const auto presenter = MakeCom<CSourcePresenter>(next, 1);
    const auto clock = MakeCom<StillClock>();
    presenter->SetClock(clock.Get());
    ASSERT_EQ(presenter->InitializeDevice(1, BlackPicture(0).format), S_OK);
    presenter->SetSubPicProvider(MakeCom<SquareSubtitle>(0x00FFFFFFu).Get());

    // The first play, a menu from 1 s, the title from 5 s and the menu again from 9 s. The clock stands in the title
    // throughout, as the window's late view of the disc would have it.
    clock->position = 6 * kSecond;
    presenter->SetDiscDomains(
        MakeCom<Domains>(std::map<REFERENCE_TIME, DvdDomain>{{0, DvdDomain::FirstPlay},
                                                             {1 * kSecond, DvdDomain::VideoManagerMenu},
                                                             {5 * kSecond, DvdDomain::Title},
                                                             {9 * kSecond, DvdDomain::VideoTitleSetMenu}}));
    // Each change of domain that matters is tried one unit before it and exactly on it, so an
    // error of one unit shows. Since the clock stays at 6 s, a presenter that asked the clock
    // would caption all six pictures.
    const struct {
        REFERENCE_TIME start;
        bool captioned;
    } rows[] = {{0, false},          {2 * kSecond, false},    {5 * kSecond - 1, false},
                {5 * kSecond, true}, {9 * kSecond - 1, true}, {9 * kSecond, false}};
    for (const auto& row : rows) {
        // Drawing alters the picture itself, so each row starts from a fresh black one.
        const VideoFrame picture = BlackPicture(row.start);
        ASSERT_EQ(presenter->PresentImage(1, picture), S_OK);
        const uint8_t* luma = picture.View().planes[0];
        // The first luma byte is the top left pixel, which the square covers. The one checked
        // next, at column 8 of row 8, lies outside it and must stay black, so the subtitle does
        // not spill over the whole picture.
        EXPECT_EQ(luma[0] != kBlackLuma, row.captioned) << "A picture at " << row.start;
        EXPECT_EQ(luma[kPictureSize.width() * 8 + 8], kBlackLuma) << "Beside the square";
    }

    // Other media have no domains: every picture takes the subtitle.
    presenter->SetDiscDomains(nullptr);
    // 2 s fell in a menu before and had no subtitle, so the removal of the timeline alone makes
    // the difference.
    const VideoFrame film = BlackPicture(2 * kSecond);
    ASSERT_EQ(presenter->PresentImage(1, film), S_OK);
    EXPECT_NE(film.View().planes[0][0], kBlackLuma);
    // Locals are destroyed in reverse order, so the test's hold on the clock ends before its hold
    // on the presenter. The presenter is detached from the clock first.
    presenter->SetClock(nullptr);
}
