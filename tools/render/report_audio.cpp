/*
 * Encodes sounds to MP3 in memory with LAME, at the mix rate and a constant bit rate. Both entry
 * points run the same course: begin sets up the encoder, feed takes blocks of float samples until
 * the source runs dry, and finish flushes the rest and fills in the tag. encode_mix_mp3 reads a
 * WAV through libsndfile, encode_file_mp3 decodes through MixStream. The MP3 string has to start
 * empty, because finish writes the tag over its first bytes.
 */
#include "tools/render/report_audio.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

#include "platform/sim/sim_audio_file.h"
#include "tools/audio/mix_sound.h"

namespace {

// Constant bit rate, so a browser seeks to the millisecond (a VBR file
// seeks by its tag's coarse table); 96 kbit/s keeps an hour under 60 MB.
constexpr int kKbps = 96;
// The most frames that one call of feed may take: begin sizes the output buffer for it.
constexpr std::size_t kBlockFrames = 8192;

// One LAME encoder writing into a string; its first frame is the LAME tag,
// filled in when it finishes.
struct Mp3Encoder {
    // Owned here and closed by the destructor, so the callers can return early at any step.
    lame_t lame = nullptr;
    std::vector<unsigned char> buffer;
    ~Mp3Encoder()
    {
        if (lame) lame_close(lame);
    }
};

bool begin(Mp3Encoder* e, int channels, std::string* why)
{
    e->lame = lame_init();
    if (!e->lame) {
        *why = "the MP3 encoder cannot start";
        return false;
    }
    lame_set_in_samplerate(e->lame, static_cast<int>(kMixRate));
    lame_set_out_samplerate(e->lame, static_cast<int>(kMixRate));
    lame_set_num_channels(e->lame, channels);
    lame_set_mode(e->lame, channels == 1 ? MONO : JOINT_STEREO);
    // Mono gets half the rate, 48 kbit/s.
    lame_set_brate(e->lame, channels == 1 ? kKbps / 2 : kKbps);
    lame_set_VBR(e->lame, vbr_off);
    // Makes LAME put an empty frame first, the one that finish overwrites.
    lame_set_bWriteVbrTag(e->lame, 1);
    lame_set_write_id3tag_automatic(e->lame, 0);
    if (lame_init_params(e->lame) < 0) {
        *why = "the MP3 encoder refuses the format";
        return false;
    }
    // LAME's worst case for one call, 1.25 bytes a sample plus 7200: 8192 frames need 17440 bytes.
    // The 7200 also covers the flush in finish.
    e->buffer.resize(kBlockFrames * 5 / 4 + 7200);
    return true;
}

// Encodes `frames` interleaved frames (channels of them each) onto mp3.
bool feed(Mp3Encoder* e, const float* samples, std::size_t frames, int channels, std::string* mp3, std::string* why)
{
    // The mono call wants a left and a right pointer, so the one channel is passed for both. Both
    // calls expect samples in -1..1.
    const int n = channels == 1
                      ? lame_encode_buffer_ieee_float(e->lame, samples, samples, static_cast<int>(frames),
                                                      e->buffer.data(), static_cast<int>(e->buffer.size()))
                      : lame_encode_buffer_interleaved_ieee_float(e->lame, samples, static_cast<int>(frames),
                                                                  e->buffer.data(), static_cast<int>(e->buffer.size()));
    // Only a negative count is an error. Zero is normal: LAME holds samples back until a frame is
    // full.
    if (n < 0) {
        *why = "the MP3 encoder failed (" + std::to_string(n) + ")";
        return false;
    }
    mp3->append(reinterpret_cast<const char*>(e->buffer.data()), static_cast<std::size_t>(n));
    return true;
}

bool finish(Mp3Encoder* e, std::string* mp3, std::string* why)
{
    const int n = lame_encode_flush(e->lame, e->buffer.data(), static_cast<int>(e->buffer.size()));
    if (n < 0) {
        *why = "the MP3 encoder failed to finish (" + std::to_string(n) + ")";
        return false;
    }
    mp3->append(reinterpret_cast<const char*>(e->buffer.data()), static_cast<std::size_t>(n));
    // The tag frame takes the place of the empty one LAME wrote first.
    unsigned char tag[2880];
    const std::size_t size = lame_get_lametag_frame(e->lame, tag, sizeof tag);
    // LAME returns the size it needs even when the tag does not fit the buffer, and then copies
    // nothing, so the size is checked before the copy.
    if (size > 0 && size <= sizeof tag && size <= mp3->size()) std::memcpy(&(*mp3)[0], tag, size);
    return true;
}

}  // namespace

bool encode_mix_mp3(const std::string& wav_path, std::string* mp3, std::string* why)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(wav_path.c_str(), SFM_READ, &info);
    if (!file) {
        *why = "cannot read the mix '" + wav_path + "'";
        return false;
    }
    bool ok = info.samplerate == static_cast<int>(kMixRate) && (info.channels == 1 || info.channels == 2);
    if (!ok) *why = "the mix is not at 44100 Hz in one or two channels";
    Mp3Encoder encoder;
    // begin runs only for a format that passed, so the reason set above is not overwritten.
    ok = ok && begin(&encoder, info.channels, why);
    std::vector<float> block(kBlockFrames * static_cast<std::size_t>(info.channels));
    mp3->clear();
    while (ok) {
        const sf_count_t got = sf_readf_float(file, block.data(), static_cast<sf_count_t>(kBlockFrames));
        if (got <= 0) break;
        ok = feed(&encoder, block.data(), static_cast<std::size_t>(got), info.channels, mp3, why);
    }
    // The loop leaves by break or by `ok`, never by return, so the file is closed on failure as
    // well.
    sf_close(file);
    return ok && finish(&encoder, mp3, why);
}

bool encode_file_mp3(const std::string& real_path, std::string* mp3, std::string* why)
{
    SimAudioFile measured{};
    // Measured first because open_file takes the measurements along with the path.
    if (!sim_measure_audio_file(real_path, &measured)) {
        *why = "not a sound that plays: empty, or neither a usable WAV nor an MP3";
        return false;
    }
    MixStream stream;
    if (!stream.open_file(real_path, measured, 0, why)) return false;
    Mp3Encoder encoder;
    if (!begin(&encoder, stream.channels(), why)) return false;
    std::vector<float> block(kBlockFrames * static_cast<std::size_t>(stream.channels()));
    mp3->clear();
    for (;;) {
        const std::size_t got = stream.read(block.data(), kBlockFrames);
        if (got == 0) break;
        if (!feed(&encoder, block.data(), got, stream.channels(), mp3, why)) return false;
    }
    return finish(&encoder, mp3, why);
}
