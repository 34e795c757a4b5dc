/*
 * Checks how the list of active shaders reacts to the editor's choice and how the list is handed
 * to a presenter. A fake presenter records the sources it accepts, so the tests can compare the
 * resulting chain and its order.
 */
#include "apps/orvid/frame/ShaderList.h"
#include "subtitles/subpic/SubPicAllocatorPresenter.h"

#include <gtest/gtest.h>

namespace {

/// Takes every shader whose source does not say "broken", and keeps the chain it has.
class FakePresenter final : public ISubPicAllocatorPresenterImpl {
public:
    FakePresenter() : ISubPicAllocatorPresenterImpl(QRect(0, 0, 64, 64)) {}
    Result<ComPtr<IUnknown>> CreateRenderer() override { return Failure{E_NOTIMPL}; }
    bool Paint(bool) override { return false; }
    HRESULT SetPixelShader(const QString& source, const QString& profile) override
    {
        // An empty source with an empty profile clears the chain; other calls add to it.
        if (source.isEmpty() && profile.isEmpty()) {
            chain.clear();
            return S_OK;
        }
        if (source.contains("broken"))
            return E_FAIL;
        chain.append(source);
        return S_OK;
    }

    QStringList chain;
};

const std::vector<PixelShaderSource> kShaders = {
    {"A", "ps_2_0", "a"}, {"B", "ps_2_0", "b"}, {"C", "ps_2_0", "c"}, {"Bad", "ps_2_0", "broken"}};

TEST(ShaderList, TheEditorsShaderReplacesASingleOneAndLeavesACombination)
{
    QStringList active{"A", "B"};
    // False means the chosen shader is not active, because a combination without it stays as it
    // is. A member of the combination gives true, again without a change.
    EXPECT_FALSE(ChooseActiveShader(active, "C"));
    EXPECT_EQ(active, (QStringList{"A", "B"}));
    EXPECT_TRUE(ChooseActiveShader(active, "A"));
    EXPECT_EQ(active, (QStringList{"A", "B"}));

    active = {"A"};
    EXPECT_TRUE(ChooseActiveShader(active, "B"));
    EXPECT_EQ(active, QStringList{"B"});
    EXPECT_TRUE(ChooseActiveShader(active, ""));
    EXPECT_TRUE(active.isEmpty());
}

TEST(ShaderList, AppliesInOrderAndAFailureLeavesNone)
{
    const auto presenter = MakeCom<FakePresenter>();
    // A label with no stored shader is skipped and does not count as a failure.
    EXPECT_EQ(ApplyShaderList(*presenter, {"B", "Missing", "A"}, kShaders), std::nullopt);
    EXPECT_EQ(presenter->chain, (QStringList{"b", "a"}));

    // The result names the shader that failed. A was already accepted by then, so the chain has to
    // be cleared again, and C never shows up in it.
    EXPECT_EQ(ApplyShaderList(*presenter, {"A", "Bad", "C"}, kShaders), QString("Bad"));
    EXPECT_TRUE(presenter->chain.isEmpty()) << "the picture plays unshaded";
}

} // namespace
