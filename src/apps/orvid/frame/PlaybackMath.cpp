/*
 * Does the arithmetic and wording behind playback: key-frame jumps, balance, boost and rate
 * scales, short display texts, and the choice of what follows the end of a file. The functions
 * keep no state and work from their arguments alone; KeyFrameJumpTarget builds on
 * FindKeyFrameIndex.
 */
#include "apps/orvid/frame/PlaybackMath.h"

#include "platform/base/Time.h"
#include "platform/graph/GraphInterfaces.h"
#include "settings/SettingValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Gives the last key frame at or before time, or -1 if there is none. With frames at 0, 100 and
// 200, time 150 gives index 1.
int FindKeyFrameIndex(int64_t time, std::span<const int64_t> keyFrames)
{
    if (keyFrames.empty())
        return -1;
    if (time >= keyFrames.back())
        return int(keyFrames.size()) - 1;
    auto after = std::upper_bound(keyFrames.begin(), keyFrames.end(), time);
    return int(after - keyFrames.begin()) - 1;
}

std::optional<int64_t> KeyFrameJumpTarget(int64_t position, std::span<const int64_t> keyFrames, bool forward)
{
    if (keyFrames.empty())
        return std::nullopt;
    int i = FindKeyFrameIndex(position, keyFrames);
    // Going back first steps up to one second, so that soon after a key frame the one before it is
    // found. With frames at 5 s and 10 s, 10.2 s searches from 9.2 s and lands on 5 s, while 11.5
    // s returns to 10 s.
    int64_t back = i <= 0 ? 1 : std::clamp<int64_t>(position - keyFrames[size_t(i - 1)], 0, kUnitsPerSecond);
    int64_t from = forward ? position : std::max<int64_t>(position - back, 0);
    int j = FindKeyFrameIndex(from, keyFrames);
    if (!forward)
        return keyFrames[size_t(std::max(j, 0))];
    if (j < int(keyFrames.size()) - 1)
        return keyFrames[size_t(j + 1)];
    return std::nullopt;
}

int BalanceToAttenuation(int balance)
{
    double sign = balance <= 0 ? 1 : -1;
    // Keeps the logarithm off zero at full balance. A balance of 50 ends as 1505, and -50 as
    // -1505.
    int rest = std::max(100 - std::abs(balance), 1);
    auto value = int((std::log10(double(rest)) - 2) * 5000 * sign);
    return std::clamp(value, IBasicAudio::kSilence, -IBasicAudio::kSilence);
}

float StepVolumeBoost(float boost, BoostStep step)
{
    // Levels are logarithmic: 0 to 100 stand for a boost of 1 to 100, so one step up from 1 gives
    // about 1.58.
    auto level = int(std::log10(std::max(boost, 1.0f)) * 50);
    switch (step) {
    case BoostStep::Increase:
        level = std::min(level + 10, 100);
        break;
    case BoostStep::Decrease:
        level = std::max(level - 10, 0);
        break;
    case BoostStep::Minimum:
        level = 0;
        break;
    case BoostStep::Maximum:
        level = 100;
        break;
    }
    return float(std::pow(10.0, level / 50.0));
}

// Each level doubles or halves the rate: 2 gives 4.0 and -1 gives 0.5.
double FileRateOfLevel(int level)
{
    double rate = std::pow(2.0, level);
    return std::abs(rate - 1) < 0.01 ? 1.0 : rate;
}

QString RateDisplayText(int level, double rate)
{
    if (rate == 1.0)
        return QStringLiteral("Play");
    // The C library's rounding, to the nearest even digit at a tie, is the text's.
    char text[32];
    std::snprintf(text, sizeof text, "%s x %.01f", level > 0 ? ">" : "<", std::abs(rate));
    return QString::fromLatin1(text);
}

QString VolumeDisplayText(int level, int sliderPosition)
{
    // Silence reads as 0% wherever the slider stands.
    return QStringLiteral("Vol: %1%").arg(level == IBasicAudio::kSilence ? 0 : sliderPosition);
}

QString ClockLabel(int64_t time)
{
    int64_t seconds = std::max<int64_t>(time, 0) / kUnitsPerSecond;
    return QStringLiteral("[%1:%2:%3] ")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int64_t> SecondsToTime(const QString& text)
{
    bool ok = false;
    qlonglong seconds = text.trimmed().toLongLong(&ok);
    // The upper bound keeps the multiplication below from overflowing.
    if (!ok || seconds < 0 || seconds > INT64_MAX / kUnitsPerSecond)
        return std::nullopt;
    return seconds * kUnitsPerSecond;
}

std::optional<PowerAction> PowerActionOfFlags(uint32_t flags)
{
    // The order is the priority: with several flags set, the first row that matches wins.
    constexpr std::pair<uint32_t, PowerAction> kActions[] = {
        {CL_STANDBY, PowerAction::Suspend},
        {CL_HIBERNATE, PowerAction::Hibernate},
        {CL_SHUTDOWN, PowerAction::PowerOff},
        {CL_LOGOFF, PowerAction::LogOff},
    };
    for (const auto& [bit, action] : kActions)
        if (flags & bit)
            return action;
    return std::nullopt;
}

EndOfFileSteps EndOfFileStepsFor(int playedBefore, bool loopForever, int loopCount, bool rewind, bool exitFullScreen,
                                 bool fullScreen)
{
    EndOfFileSteps steps;
    // playedBefore leaves out the play that has just ended: a loopCount of 3 plays again at 0 and
    // 1, and stops at 2.
    if (loopForever || playedBefore + 1 < loopCount) {
        steps.playAgain = true;
        return steps;
    }
    steps.rewind = rewind;
    steps.leaveFullScreen = exitFullScreen && fullScreen;
    return steps;
}
