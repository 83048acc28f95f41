// The run made audible: everything the simulated sound card played, from
// load (time 0) to the end of the run, rendered into one WAV file, 44100 Hz,
// stereo, 16-bit.
//
// Each play sounds from the millisecond it started until it was stopped or
// ran out, at the volume in force at each moment: an MCI sound at its
// "setaudio" volume (0..1000 as a linear gain), a WAV on waveOut at its
// recorded level, a decoded MP3 on waveOut as written (its volume is in its
// samples). A loop is its restarts, each one its own play. Each play decodes
// and resamples only the part of its sound that sounds, block by block as
// the output is rendered and written (mix_sound.h), so the memory a run
// needs grows with the number of sounds that play at the same time, never
// with a file's length or rate. The sum is clipped to 16 bits. A sound that
// cannot be rendered (its file gone or changed, a rate the converter cannot
// take) is left silent with one note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/sample_store.h"

struct MixdownResult {
    // One line per sound that could not be rendered (it is left silent):
    // "<file>: <reason>".
    std::vector<std::string> notes;
};

// The longest run that one WAV file can hold at this format (about 6 h 45 min).
std::uint64_t mixdown_max_ms();

// Renders sim.sound from 0 to end_ms into the file at path, the samples that
// waveOut played from `samples` (kept only when sim.sound.keep_samples was
// set for the whole run). show_progress prints the progress to standard
// error. False, with the reason in error ("<label>: ...", the label the
// caller names the file by), when the file cannot be written or the run is
// too long for one WAV file.
bool write_mixdown(const std::string& path, const char* label, std::uint64_t end_ms, const std::string& trace,
                   const SampleStore& samples, bool show_progress, MixdownResult* result, std::string* error);
