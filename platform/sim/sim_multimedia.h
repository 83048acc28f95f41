// The simulated sound card: an MCI interpreter and waveOut devices that know
// each file's real length and report a sound as ended once that much virtual
// time has passed. Out of the box it behaves as a Windows machine does:
// `mpegvideo` opens MP3 and WAV files, `waveaudio` opens WAV files in integer
// PCM at 8000..192000 Hz and in the ACM formats whose codecs come with
// Windows (sim_mci_driver_accepts), an open without a type picks the driver
// by the file's extension, `setaudio`
// works on `mpegvideo` and is refused by `waveaudio`, and the error codes and
// texts are Windows' own.
//
// Everything it does is kept in `sim.sound` (sim_sound_card.h), a
// chronological record that tests, the mixer and the timeline read:
//   - commands: every MCI command string sent, with its time, result and reply;
//   - sources: every opening of an MCI alias or a waveOut device, with the
//     file or sample format it was opened with;
//   - events: what each source did and when: opened, started (from which frame,
//     for how many frames), volume set, paused and resumed, stopped early,
//     reached its end (at the exact virtual millisecond), closed.
// A paused sound keeps what it has left to play: its end moves out by the
// time it was paused.
// The samples written to waveOut are kept only when keep_samples is set, and
// only until a reader takes them (SimWrittenSamples); an MCI source names its
// file, which a reader measures and decodes itself (sim_audio_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_sound_card.h"
#include "platform/sim/sim_state.h"

// What waveOut was given (with keep_samples) since the last take, in the
// order written; the card keeps none of it.
std::vector<SimWrittenSamples> sim_take_written_samples();

// The bytes of run `block` that the card still holds: the whole run when no
// reader took any (tests of short sounds).
std::vector<std::uint8_t> sim_written_samples(int block);

// Bytes of samples the card holds until a reader takes them.
std::uint64_t sim_written_bytes_held();

// The command text and the reply of one record.
const std::string& sim_mci_command(const SimMciRecord& record);
const std::string& sim_mci_reply(const SimMciRecord& record);

// The codecs that come with Windows, through which the wave mapper (and so
// MCI's drivers) plays WAV files that are not PCM: each takes mono, or mono
// and stereo, at the rates of kSimAcmRates, with its own bits per sample.
struct SimAcmCodec {
    std::uint16_t format_tag;
    const char* name;
    int max_channels;
    std::uint16_t bits;
};
constexpr SimAcmCodec kSimAcmCodecs[] = {
    {0x0002, "MS ADPCM", 2, 4},  {0x0006, "A-law", 2, 8},    {0x0007, "mu-law", 2, 8},
    {0x0011, "IMA ADPCM", 2, 4}, {0x0031, "GSM 6.10", 1, 0},
};
constexpr std::uint32_t kSimAcmRates[] = {8000, 11025, 22050, 44100};

// The rates a sound card's driver takes for PCM, as the waveOut table does.
constexpr std::uint32_t kSimWaveRateMin = 8000;
constexpr std::uint32_t kSimWaveRateMax = 192000;

// The codec of a WAV format tag among kSimAcmCodecs, or null.
const SimAcmCodec* sim_acm_codec(std::uint16_t format_tag);

// Whether the MCI driver ("mpegvideo" or "waveaudio") opens a file measured
// as f; when it does not and why is given, why says what it refuses.
bool sim_mci_driver_accepts(const std::string& driver, const SimAudioFile& f, std::string* why);

// Called whenever virtual time moves: marks finished buffers done and
// finished MCI sounds stopped, recording each end at its exact time.
void sim_multimedia_advance();

// MCI error codes and waveOut results that the simulated drivers give, as
// mmsystem.h numbers them.
constexpr std::uint32_t kMmsyserrError = 1;
constexpr std::uint32_t kMmsyserrInvalHandle = 5;
constexpr std::uint32_t kMmsyserrNoDriver = 6;
constexpr std::uint32_t kMmsyserrNoMem = 7;
constexpr std::uint32_t kMmsyserrInvalParam = 11;
constexpr std::uint32_t kWaverrBadFormat = 32;
constexpr std::uint32_t kWaverrStillPlaying = 33;
constexpr std::uint32_t kWaverrUnprepared = 34;

constexpr std::uint32_t kMciErrUnrecognizedKeyword = 259;
constexpr std::uint32_t kMciErrUnrecognizedCommand = 261;
constexpr std::uint32_t kMciErrHardware = 262;
constexpr std::uint32_t kMciErrInvalidDeviceName = 263;
constexpr std::uint32_t kMciErrCannotLoadDriver = 266;
constexpr std::uint32_t kMciErrMissingCommandString = 267;
constexpr std::uint32_t kMciErrParamOverflow = 268;
constexpr std::uint32_t kMciErrBadInteger = 270;
constexpr std::uint32_t kMciErrUnsupportedFunction = 274;
constexpr std::uint32_t kMciErrFileNotFound = 275;
constexpr std::uint32_t kMciErrDeviceNotReady = 276;
constexpr std::uint32_t kMciErrExtensionNotFound = 281;
constexpr std::uint32_t kMciErrOutOfRange = 282;
constexpr std::uint32_t kMciErrDuplicateAlias = 289;
constexpr std::uint32_t kMciErrMissingDeviceName = 292;
constexpr std::uint32_t kMciErrNoClosingQuote = 294;
constexpr std::uint32_t kMciErrInvalidFile = 296;

constexpr std::uint32_t kWaveHeaderPrepared = 0x00000002u;  // WHDR_PREPARED
constexpr std::uint32_t kWaveHeaderInQueue = 0x00000010u;   // WHDR_INQUEUE
