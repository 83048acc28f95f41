// The one writer of RIFF/WAVE bytes for tests, benchmarks and fuzz targets.
// pcm_wav and pcm_wav_header make the well-formed files (one 16-byte "fmt "
// chunk, then "data"); chunk, fmt_payload and riff put any field as given, for
// the files a reader must refuse or walk past. Header-only, so that targets
// which do not link the test library (fuzz targets, the soak) use it too.
#pragma once

#include <cstdint>
#include <string>

// Little-endian numbers as bytes.
inline std::string le16(std::uint32_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// One RIFF chunk: id, length, payload and the pad byte of an odd length.
// declared_length overrides the length field when not -1.
inline std::string chunk(const std::string& id, const std::string& payload, std::int64_t declared_length = -1)
{
    const std::uint32_t length = declared_length >= 0 ? static_cast<std::uint32_t>(declared_length)
                                                      : static_cast<std::uint32_t>(payload.size());
    std::string out = id + le32(length) + payload;
    if (payload.size() % 2 == 1) out += '\0';
    return out;
}

// A "fmt " payload of 16 bytes, every field as given.
inline std::string fmt_payload(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg,
                               std::uint16_t align, std::uint16_t bits)
{
    return le16(tag) + le16(channels) + le32(rate) + le32(avg) + le16(align) + le16(bits);
}

// "RIFF", the length of what follows, "WAVE" and the chunks.
inline std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// The 44 bytes before data_bytes bytes of samples of a consistent WAV (tag 1
// for integer PCM, 3 for float): for a file written in pieces, or one whose
// samples are never written (a sparse file, a header to compare with).
inline std::string pcm_wav_header(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                  std::uint32_t data_bytes)
{
    const std::uint16_t align = static_cast<std::uint16_t>(bits / 8 * channels);
    return "RIFF" + le32(36 + data_bytes + data_bytes % 2) + "WAVE" +
           chunk("fmt ", fmt_payload(tag, channels, rate, rate * align, align, bits)) + "data" + le32(data_bytes);
}

// A consistent WAV holding `samples` (interleaved, little-endian, as stored).
inline std::string pcm_wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                           const std::string& samples)
{
    std::string out = pcm_wav_header(tag, channels, rate, bits, static_cast<std::uint32_t>(samples.size())) + samples;
    if (samples.size() % 2 == 1) out += '\0';
    return out;
}

// The same samples as WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, the way
// sox writes more than 16 bits or 2 channels: every bit valid, the speakers
// of mono or stereo named.
inline std::string extensible_pcm_wav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                      const std::string& samples)
{
    const std::uint16_t align = static_cast<std::uint16_t>(bits / 8 * channels);
    const std::uint32_t speakers = channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0;
    const std::string pcm_guid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    return riff(chunk("fmt ", fmt_payload(0xFFFE, channels, rate, rate * align, align, bits) + le16(22) + le16(bits) +
                                  le32(speakers) + pcm_guid) +
                chunk("data", samples));
}
