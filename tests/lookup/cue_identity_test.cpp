/*
 * Checks that same_cue pairs two paths when they name one cue in one folder, and that
 * is_playing_anywhere applies the same matching to the channels held in playback. The path table
 * runs without a fixture, since same_cue is given all it compares. The guard tests write a
 * channel's path and active flag straight into the shared playback, ask with a differently spelled
 * path, and put the state back so that one channel's match cannot answer for the next.
 */
#include <string>

#include "lookup/cue_identity.h"
#include "playback/audio_channel.h"
#include "playback/playback_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "support/sim_fixture.h"

// Many rows sit just on either side of a rule. For example, a.b.mp3 and a.c.mp3 match because both
// names are compared as "a", up to their first dot, while 3_ and 3_.mp3 differ because only one of
// them has a dot. Two empty paths count as different, so an empty path is no cue at all.
TEST(SameCue, Cases)
{
    const struct {
        const char* a;
        const char* b;
        // Compared as an exact int, so same_cue has to return 1 for a match, not just some nonzero
        // value.
        int same;
    } cases[] = {
        // Formats and prefixes of one cue in one folder.
        {"C:\\G\\SD\\X\\3_.mp3", "C:\\G\\SD\\X\\3_.wav", 1},
        {"C:\\G\\SD\\X\\STD_3_.mp3", "C:\\G\\SD\\X\\3_.wav", 1},
        {"C:\\G\\SD\\X\\ST73_3_.wav", "C:\\G\\SD\\X\\STD3_.mp3", 1},
        {"C:\\G\\SD\\X\\st73_3_.wav", "C:\\G\\SD\\X\\sTd_3_.mp3", 1},
        {"C:\\G\\SD\\X\\STD3_voice.mp3", "C:\\G\\SD\\X\\3_VOICE.WAV", 1},
        // Folders: case and separators fold, anything else counts.
        {"C:\\G\\SD\\X\\3_.mp3", "C:\\G\\SD\\X\\sub\\3_.mp3", 0},
        {"C:\\G\\SD\\X\\3_.mp3", "c:/g/sd/x/3_.mp3", 1},
        {"C:\\AZ\\3_.mp3", "C:\\az\\3_.mp3", 1},  // both ends of A to Z
        {"C:\\G\\SD\\X\\3_.mp3", "C:\\G\\SD\\Y\\3_.mp3", 0},
        {"C:\\G\\SD\\X\\3_.mp3", "C:\\G\\SD\\XX\\3_.mp3", 0},
        {"C:\\G\\SD\\X\\3_.mp3", "C:\\G\\SD/\\X\\3_.mp3", 0},
        {"C:\\G\\SD\\X\\3_.mp3", "C:\\G\\SD\\X\\ST73_\\3_.mp3", 0},
        {"\xC4\\3_.mp3", "\xE4\\3_.mp3", 0},  // only A to Z fold
        // Different cues.
        {"C:\\G\\3_.mp3", "C:\\G\\3_loop.mp3", 0},
        {"C:\\G\\3_.mp3", "C:\\G\\4_.mp3", 0},
        {"C:\\G\\3_.mp3", "C:\\G\\13_.mp3", 0},
        // The extension starts at the first dot both names have.
        {"C:\\G\\3_", "C:\\G\\3_.mp3", 0},
        {"C:\\G\\3_.mp3", "C:\\G\\3_", 0},
        {"C:\\G\\3_stop", "C:\\G\\3_STOP", 1},
        {"C:\\G\\a.b.mp3", "C:\\G\\a.c.mp3", 1},
        {"C:\\G\\a.b.mp3", "C:\\G\\ab.mp3", 0},
        {"C:\\G\\.mp3", "C:\\G\\.wav", 1},
        // Prefix alone, and names that only look prefixed.
        {"C:\\G\\STD_", "C:\\G\\ST73_", 1},
        {"C:\\G\\STD_", "C:\\G\\STD", 0},
        {"C:\\G\\STDX3_.mp3", "C:\\G\\X3_.mp3", 0},
        {"C:\\G\\STDX3_.mp3", "C:\\G\\stdx3_.wav", 1},
        {"C:\\G\\ST7_3_.mp3", "C:\\G\\3_.mp3", 0},
        {"C:\\G\\ST73X.mp3", "C:\\G\\X.mp3", 0},
        // One prefix only.
        {"C:\\G\\STD_STD_3_.mp3", "C:\\G\\ST73_STD_3_.wav", 1},
        {"C:\\G\\STD_STD_3_.mp3", "C:\\G\\STD_3_.mp3", 0},
        {"C:\\G\\STD_STD_3_.mp3", "C:\\G\\3_.mp3", 0},
        // After "STD" the digit stays.
        {"C:\\G\\STD33_.mp3", "C:\\G\\33_.mp3", 1},
        {"C:\\G\\STD33_.mp3", "C:\\G\\3_.mp3", 0},
        {"C:\\G\\STD0_.mp3", "C:\\G\\0_.mp3", 1},
        {"C:\\G\\STD9_.mp3", "C:\\G\\9_.mp3", 1},
        {"C:\\G\\S", "C:\\G\\S", 1},
        {"C:\\G\\ST", "C:\\G\\st", 1},
        // Separators.
        {"3_.mp3", "C:\\G\\3_.mp3", 0},
        {"3_.mp3", "STD_3_.wav", 1},
        {"3_.mp3", "4_.mp3", 0},
        {"\\3_.mp3", "/3_.wav", 1},
        {"C:\\G\\", "C:/G/", 1},
        {"C:\\G\\", "C:\\G\\3_.mp3", 0},
        // Empty and absent.
        {"", "", 0},
        {"", "C:\\G\\3_.mp3", 0},
        {"C:\\G\\3_.mp3", "", 0},
        {nullptr, "C:\\G\\3_.mp3", 0},
        {"C:\\G\\3_.mp3", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::string a = c.a ? c.a : "(null)";
        const std::string b = c.b ? c.b : "(null)";
        EXPECT_EQ(same_cue(c.a, c.b), c.same) << a << " | " << b;
        // The swapped call holds same_cue to being symmetric: a prefix, an extension or a null
        // must count the same on either side.
        EXPECT_EQ(same_cue(c.b, c.a), c.same) << b << " | " << a;
    }
}

class DuplicateGuardTest : public SimTest {};

TEST_F(DuplicateGuardTest, EveryChannelCountsOnlyWhileActive)
{
    // A channel added to playback has to be added here too, or nothing in this test notices when
    // the guard passes over it.
    AudioChannel* const channels[] = {
        &playback.music[0],  &playback.music[1],  &playback.voice,     &playback.sfx,       &playback.ambience,
        &playback.preview,   &playback.events[0], &playback.events[1], &playback.events[2], &playback.events[3],
        &playback.events[4], &playback.events[5], &playback.events[6], &playback.events[7],
    };
    // The two spellings differ in prefix, extension, letter case and separators at once, yet both
    // come down to the cue 3_voice in one folder.
    const char* playing = "C:\\G\\SD\\X\\STD_3_voice.wav";
    const char* asked = "c:/g/sd/x/3_voice.mp3";
    EXPECT_EQ(is_playing_anywhere(asked), 0);
    for (AudioChannel* channel : channels) {
        SCOPED_TRACE(channel->alias ? channel->alias : "?");
        copy_text(channel->path, kPathCapacity, playing);
        channel->active = 0;
        EXPECT_EQ(is_playing_anywhere(asked), 0);  // a path alone is not playing
        channel->active = 1;
        EXPECT_EQ(is_playing_anywhere(asked), 1);
        // Same folder and number but a different cue name, then the same name one folder deeper:
        // neither may be blocked by the voice file.
        EXPECT_EQ(is_playing_anywhere("C:\\G\\SD\\X\\3_.mp3"), 0);
        EXPECT_EQ(is_playing_anywhere("C:\\G\\SD\\X\\sub\\3_voice.mp3"), 0);
        EXPECT_EQ(is_playing_anywhere(""), 0);
        EXPECT_EQ(is_playing_anywhere(nullptr), 0);

        // Switching the setting off makes the guard answer 0 even though this channel is active
        // and its path matches. It goes back to 1 below, or the next channel's positive check
        // would fail.
        settings.PreventDuplicatePlayback = 0;
        EXPECT_EQ(is_playing_anywhere(asked), 0);
        EXPECT_EQ(same_cue(channel->path, asked), 1);  // same_cue ignores the setting
        settings.PreventDuplicatePlayback = 1;

        // Without this the next channel's check with active at 0 would still find this one and get
        // 1.
        channel->active = 0;
        channel->path[0] = '\0';
    }
}

// An active channel without a path must neither match a request itself nor keep sfx, which is
// active at the same time, from being found.
TEST_F(DuplicateGuardTest, ActiveChannelWithEmptyPathMatchesNothing)
{
    playback.events[3].active = 1;
    playback.events[3].path[0] = '\0';
    playback.sfx.active = 1;
    copy_text(playback.sfx.path, kPathCapacity, "C:\\G\\7_sfx.wav");
    // 7_voice shares folder and number with the playing 7_sfx but is another cue, so a 1 here
    // could only be a false match.
    EXPECT_EQ(is_playing_anywhere("C:\\G\\7_voice.wav"), 0);
    EXPECT_EQ(is_playing_anywhere("C:\\G\\ST73_7_sfx.mp3"), 1);
    playback.events[3].active = 0;
    playback.sfx.active = 0;
    playback.sfx.path[0] = '\0';
}
