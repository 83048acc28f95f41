// The wave format of 16-bit PCM samples, as a decoded MP3 hands them to
// waveOut.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr OsWaveFormat pcm16_format(std::uint16_t channels, std::uint32_t rate)
{
    OsWaveFormat format{};
    format.format_tag = 1;
    format.channels = channels;
    format.samples_per_sec = rate;
    format.bits_per_sample = 16;
    format.block_align = static_cast<std::uint16_t>(channels * 2);
    format.avg_bytes_per_sec = rate * format.block_align;
    format.cb_size = 0;
    return format;
}
