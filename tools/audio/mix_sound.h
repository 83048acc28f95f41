// A sound made audible for the mixdown, one play at a time: decoded (a WAV
// file with libsndfile, an MP3 with the decoder the sound card measured it
// with, a waveOut buffer as the device was given it), turned into float,
// brought to at most two channels and resampled to the mix rate block by
// block as the mixer asks for it. Only the part that plays is decoded, and
// what a stream holds depends neither on the file's length nor on its rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_audio_file.h"

struct SamplePieces;

constexpr std::uint32_t kMixRate = 44100;

// The mix-rate frame that frame `frame` of a sound at `rate` falls on
// (nearest). A sound of n frames lasts mix_frame(n, rate) frames in the mix.
std::uint64_t mix_frame(std::uint64_t frame, std::uint32_t rate);

// The rates the converter takes (its ratio to the mix rate lies within
// 1/256..256); a sound at any other rate is refused with that reason.
bool mix_rate_convertible(std::uint32_t rate, std::string* why);

struct MixStreamState;

class MixStream {
public:
    MixStream();
    ~MixStream();
    MixStream(const MixStream&) = delete;
    MixStream& operator=(const MixStream&) = delete;

    // Sample bytes as a waveOut device was given them (`format`: integer PCM
    // of 1 to 4 bytes per sample or IEEE float of 4 or 8, any number of
    // channels), from frame `first`. The bytes must outlive the stream.
    // False, with the reason, for a format or rate it cannot render.
    bool open_samples(const std::uint8_t* bytes, std::size_t size, const SimAudioFile& format, std::uint64_t first,
                      std::string* why);

    // Sample bytes as open_samples takes them, laid out in pieces (a run of
    // waveOut samples that the replay kept, sample_pieces.h), read back as
    // they play. The pieces must outlive the stream.
    bool open_pieces(const SamplePieces& pieces, const SimAudioFile& format, std::uint64_t first, std::string* why);

    // A whole WAV or MP3 file in memory that measures as `measured`
    // (sim_measure_audio), from frame `first`. The bytes must outlive the
    // stream.
    bool open_memory(const std::uint8_t* file, std::size_t size, const SimAudioFile& measured, std::uint64_t first,
                     std::string* why);

    // A file that MCI played, read again now as it plays, never whole:
    // false, with the reason, when it is gone or no longer measures as it did
    // when it was opened.
    bool open_file(const std::string& real_path, const SimAudioFile& measured, std::uint64_t first, std::string* why);

    // 1 or 2 (more channels are folded into two).
    int channels() const;
    // Frames at the mix rate from `first` to the sound's measured end.
    std::uint64_t length() const;
    // Writes the next min(frames, what is left of length()) frames,
    // channels() floats each at full scale +-1, and returns how many. Where
    // the source gives out early the frames are silence and problem() says
    // why.
    std::size_t read(float* out, std::size_t frames);
    // Empty, or what went wrong while reading.
    const std::string& problem() const;

private:
    std::unique_ptr<MixStreamState> state_;
};

// A whole sound at the mix rate, for tests and fuzzing.
struct MixSound {
    int channels = 0;            // 1 or 2
    std::vector<float> samples;  // interleaved, at kMixRate, full scale +-1
    std::uint64_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Measures the bytes of a whole WAV or MP3 file (sim_measure_audio) and
// renders all of it as the mixdown would. False, with the reason, when it
// cannot be measured or rendered.
bool mix_sound_from_bytes(const std::uint8_t* file, std::size_t size, MixSound* out, std::string* why);
