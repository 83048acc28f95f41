// Reading a cue name back to its entry: case folds, and no name is taken
// for another that begins with it ("_stop" and "_stopall", "_amb" and
// "_amb_loop").
#include <gtest/gtest.h>

#include "lookup/cue_vocabulary.h"

TEST(CueVocabulary, FindsEachNameExactlyWithoutRegardToCase)
{
    const struct {
        const char* suffix;
        const CueName* expected;
    } cases[] = {
        {"_", &cue_of(CueKind::music_once)},
        {"", &cue_of(CueKind::plain_number)},
        {"_LOOP", &cue_of(CueKind::music_loop)},
        {"_Amb_Loop", &cue_of(CueKind::ambience_loop)},
        {"_amb", &cue_of(CueKind::ambience_once)},
        {"_stop", &cue_of(CueKind::stop_music)},
        {"_STOPALL", &cue_of(CueKind::stop_all)},
        {"_voice_stop", &cue_of(CueKind::stop_voices)},
        {"_sto", nullptr},
        {"_stopall_", nullptr},
        {"_loop.mp3", nullptr},
        {"_vocie", nullptr},
        {"__", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix ? c.suffix : "(null)");
        EXPECT_EQ(find_cue_name(c.suffix), c.expected);
    }
    // Every entry is found by its own name.
    for (const CueName& cue : kCueVocabulary) EXPECT_EQ(find_cue_name(cue.suffix), &cue);
}
