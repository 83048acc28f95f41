// The run as a picture: one self-contained SVG (no scripts, no outside fonts
// or files) with a lane for each of the fourteen channels, each sound as a
// bar named by its file (a loop as its repeated passes, the volume drawn as
// the filled height inside the bar), the stage events ("OBJECTIVE EVENT ...")
// as lines across the lanes and every log line as a mark on a time axis in
// seconds, its text shown on hover. Where the game's pause held a sound, its
// lane shows the paused span; a run whose scenario pauses the game or moves
// its sliders gets a "game" row with those pauses and slider moves.
#pragma once

#include <cstdint>
#include <string>

// The picture of sim.sound and the captured log `trace` ("<ms>\t<line>\n"
// per line) from 0 to end_ms. `title` heads it (the scenario's name).
std::string timeline_svg(std::uint64_t end_ms, const std::string& trace, const std::string& title);

// The same, written to path. False, with the reason in error ("<label>:
// ...", the label the caller names the file by), when the file cannot be
// written.
bool write_timeline(const std::string& path, const char* label, std::uint64_t end_ms, const std::string& trace,
                    const std::string& title, std::string* error);
