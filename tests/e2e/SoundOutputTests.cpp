/*
 * Plays a generated tone in the real player, with settings that name one of two ALSA outputs, and
 * checks that the tone reaches the sink. The ALSA configuration and the settings must both be in
 * place before the player starts.
 */
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "platform/graph/ClassRegistry.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SoundOutput, TheOutputChosenIsTheOneThatPlays)
{
    // The system's default output throws the sound away: what the sink hears came through the output chosen.
    const QString devices = ScratchFile(
        "outputs.conf", AsBytes(std::string_view("pcm.default { type null }\npcm.chosen { type pulse }\n")));
    qputenv("ALSA_CONFIG_PATH", devices.toLocal8Bit());
    // The instance repeats the name in pcm.chosen above; the two must stay the same.
    const FilterRegistration chosen{
        .clsid = CLSID_DSoundRender, .category = CLSID_AudioRendererCategory, .instance = "chosen"};
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nAudioRendererType=" + chosen.DisplayName().toUtf8() + "\n");
    // Closing flushes the buffered text, so the player finds the whole file.
    ini.close();
    const QString tone = FfmpegFixture("three second tone.wav",
                                       "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=3\"");
    PlayerProcess player({tone});
    player.WaitForWindow();
    // Ends at the first loud stretch; 20 s only bounds a slow start, as the tone itself lasts 3 s.
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(200) > 3000; }, 20s)) << "the chosen output was silent";
    EXPECT_EQ(player.Close().exitCode, 0);
    // Programs that later tests start from this process would otherwise inherit the variable.
    qunsetenv("ALSA_CONFIG_PATH");
}
