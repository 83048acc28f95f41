#include "platform/minimp3/mp3_gapless.h"

#include <cstring>

namespace {

constexpr std::uint64_t kDecoderDelay = 529;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kLameBytes = 24;  // encoder name (9) to the delay and padding (21..23)

std::uint32_t be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

constexpr std::uint32_t kKbpsMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::uint32_t kKbpsMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for MPEG-2, quartered for 2.5

// The length in bytes of the layer III frame whose header is p; 0 for a free
// format or an invalid bitrate or rate.
std::size_t frame_bytes(const std::uint8_t* p, int version)
{
    const int bitrate = p[2] >> 4;
    const int rate = (p[2] >> 2) & 3;
    if (bitrate == 0 || bitrate == 15 || rate == 3) return 0;
    const std::uint32_t hz = kRates[rate] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t kbps = version == 3 ? kKbpsMpeg1[bitrate] : kKbpsMpeg2[bitrate];
    return (version == 3 ? 144u : 72u) * kbps * 1000u / hz + ((p[2] >> 1) & 1u);
}

// Bytes of layer III side information after a frame header: MPEG-1 32
// (stereo) or 17 (mono), MPEG-2 and 2.5 17 or 9; 0 when p is no layer III
// header.
std::size_t side_info_bytes(const std::uint8_t* p, int* mpeg1, std::size_t* length)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (p[1] >> 1) & 3;    // 1: layer III
    if (version == 1 || layer != 1) return 0;
    *length = frame_bytes(p, version);
    const int mono = ((p[3] >> 6) & 3) == 3;
    *mpeg1 = version == 3;
    std::size_t side = *mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (!(p[1] & 1)) side += 2;  // a CRC follows the header
    return side;
}

}  // namespace

int mp3_read_gapless(const std::uint8_t* frame, std::size_t size, int channels, Mp3Gapless* out)
{
    if (channels != 1 && channels != 2) return 0;
    for (std::size_t at = 0; size - at >= kHeaderBytes; ++at) {
        const std::uint8_t* p = frame + at;
        int mpeg1 = 0;
        std::size_t length = 0;
        const std::size_t side = side_info_bytes(p, &mpeg1, &length);
        if (side == 0) continue;
        const std::size_t tag = at + kHeaderBytes + side;
        if (size - at < kHeaderBytes + side + 8) continue;
        if (std::memcmp(frame + tag, "Xing", 4) != 0 && std::memcmp(frame + tag, "Info", 4) != 0) continue;

        const std::uint32_t flags = be32(frame + tag + 4);
        std::size_t field = tag + 8;
        if (!(flags & 1u) || size - field < 4) return 0;  // the frame count is needed for the end
        const std::uint64_t frames = be32(frame + field);
        field += 4;
        if (flags & 2u) field += 4;    // bytes
        if (flags & 4u) field += 100;  // table of contents
        if (flags & 8u) field += 4;    // quality
        if (field > size || size - field < kLameBytes) return 0;
        const std::uint8_t* lame = frame + field;
        const std::uint64_t delay = (static_cast<std::uint64_t>(lame[21]) << 4) | (lame[22] >> 4);
        const std::uint64_t padding = (static_cast<std::uint64_t>(lame[22] & 0x0F) << 8) | lame[23];
        const std::uint64_t per_frame = mpeg1 ? 1152 : 576;
        const std::uint64_t total = frames * per_frame;
        if (frames == 0 || delay + padding >= total) return 0;
        // The tag's own frame, when it is the one that yielded the first
        // samples (the bytes end with it), then the encoder's and the
        // decoder's delay.
        const std::uint64_t tag_frame = length != 0 && length == size - at ? per_frame : 0;
        out->skip = (tag_frame + delay + kDecoderDelay) * static_cast<std::uint64_t>(channels);
        out->length = (total - delay - padding) * static_cast<std::uint64_t>(channels);
        return 1;
    }
    return 0;
}
