// The F10 preview driven directly, where the scenarios cannot reach: the
// preferred file already sounding on another channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/director_state.h"
#include "director/preview_hotkey.h"
#include "director/upkeep.h"
#include "director_fixture.h"
#include "platform/platform.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/playback_state.h"

namespace {

using Lines = std::vector<std::string>;

class PreviewHotkeyTest : public DirectorTest {};

TEST_F(PreviewHotkeyTest, APreferredFileAlreadyPlayingIsNotPreviewedItself)
{
    const std::string wav = put_wav("1_.wav", 5000);
    ASSERT_EQ(play_file(&playback.music[0], wav.c_str(), 0, 850, -1), 1);
    take_log();
    f10_hotkey_check(1, 0, "");
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(director.preview_on, 0);
    EXPECT_EQ(playback.preview.active, 0);

    // The other format is started without the duplicate check. (The lookup
    // believes a missing file absent for RetryIntervalMs.)
    const std::string mp3 = put_mp3("1_.mp3");
    os_sleep(1000);
    f10_hotkey_check(1, 0, "");
    EXPECT_EQ(take_log(), (Lines{"PLAY ONCE: " + mp3, "F10 preview: " + mp3}));
    EXPECT_EQ(director.preview_on, 1);
}

}  // namespace
