// Helpers of the playback tests: a simulated process whose log is set up,
// WAV and ID3v2 files built byte by byte, the committed MP3 fixtures, and
// short views of what the sim's sound card and accounting saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playback/audio_channel.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"

class PlaybackTest : public SimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the game folder and returns its Windows path.
    std::string put(const std::string& relative, const std::string& content);
    // Windows path of a file in the game folder.
    static std::string win(const std::string& relative);

    // Moves virtual time forward.
    static void wait_ms(std::uint64_t ms);
    // Passes on time: every PollMs the channel is polled, until it is idle or
    // most_ms have passed.
    static void play_out(AudioChannel* channel, std::uint64_t most_ms = 3600000);
    // The bytes of the last run that a waveOut device played.
    static std::vector<std::uint8_t> last_run();

    std::vector<std::string> log_lines() const;
    // The MCI commands sent since the last call (or since the test began).
    std::vector<std::string> take_commands();

private:
    std::size_t commands_seen_ = 0;
};

// A consistent WAV: tag, channels, rate, bits and `frames` frames of a ramp.
std::string make_wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     std::uint32_t frames);

// An ID3v2.4 header announcing tag_size bytes of tag (syncsafe), the tag
// itself as zero padding, a footer when asked, then the audio.
std::string id3_tagged(const std::string& audio, std::uint32_t tag_size, bool footer);

// One MPEG-1 layer III frame at 44.1 kHz, 128 kbit/s, stereo or mono (417
// bytes). A silent frame decodes to 1152 frames of silence and leaves 381
// bytes in the bit reservoir. A starved one asks for 511 bytes of it: after a
// silent frame its decoding fails and yields nothing, though its header
// counts 1152 frames.
std::string mp3_frame_44k(bool mono, bool starved);
