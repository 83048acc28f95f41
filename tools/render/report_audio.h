// The sound of the report page: the run's mix and each file of the folder,
// encoded as MP3 (LAME) so a page of a long mission stays small enough to
// open. Each keeps its exact length: the LAME tag tells a player the
// encoder's delay and padding.
#pragma once

#include <string>

// The mixdown WAV at wav_path as MP3 bytes. False, with the reason, when it
// cannot be read or encoded.
bool encode_mix_mp3(const std::string& wav_path, std::string* mp3, std::string* why);

// A sound file of the folder, decoded as the mixdown decodes it (at the mix
// rate, at most two channels), as MP3 bytes.
bool encode_file_mp3(const std::string& real_path, std::string* mp3, std::string* why);
