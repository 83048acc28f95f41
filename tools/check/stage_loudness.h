// How the cues that a stage starts sound together: each as it is heard (an
// MP3 at its volume setting, a WAV at its recorded level), the quiet voice,
// narration or effect beside the music, and a sum that clips. Each finding
// names its fix in the plugin's settings.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tools/check/check_findings.h"

// No music sounds on from an earlier stage.
constexpr std::size_t kNoCarriedMusic = ~std::size_t{0};

// The cue plays on the music pair (a plain number too, when
// PlainNumbersAsOneShots is 0). The settings must be loaded.
bool is_music_cue(const CheckedFile& f);

// Warns (summary->warnings) of each voice, narration or effect among
// `started` (the real paths the stage's dispatch started; by_real gives
// their index in check.files) more than options.balance_lu below the music
// that sounds with it: the stage's own, else *carried_music, a music loop
// of an earlier stage that this stage does not stop. Updates *carried_music.
void balance_stage(const FolderCheck& check, const std::map<std::string, std::size_t>& by_real,
                   const std::vector<std::string>& started, std::size_t* carried_music, const CheckOptions& options,
                   StageSummary* summary);

// Warns when what the stage starts together sums above full scale (a true
// peak above 0 dBTP), with the moment it first does.
void clip_stage(const FolderCheck& check, const std::map<std::string, std::size_t>& by_real,
                const std::vector<std::string>& started, StageSummary* summary);
