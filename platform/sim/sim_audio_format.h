// What a sound file is, as the simulated drivers see it (sim_audio_file.h
// measures it).
#pragma once

#include <cstdint>

enum class SimAudioKind { none, wav, mp3 };

struct SimAudioFile {
    SimAudioKind kind;
    std::uint16_t format_tag;  // WAV: the "fmt " tag; MP3: 1 (what decoding yields)
    int pcm;                   // 1: integer PCM (tag 1, or WAVE_FORMAT_EXTENSIBLE with the PCM sub-format)
    int ieee_float;            // 1: tag 3, or WAVE_FORMAT_EXTENSIBLE with the float sub-format
    std::uint16_t channels;
    std::uint32_t rate;         // frames per second
    std::uint16_t bits;         // bits per sample (16 for a decoded MP3)
    std::uint16_t block_align;  // bytes per frame (per coded block for ACM formats)
    std::uint64_t frames;       // length in frames
    std::uint64_t data_offset;  // WAV: where the samples begin in the file; MP3: 0
    std::uint64_t data_bytes;   // WAV: bytes of samples present in the file; MP3: 0
    int layer;                  // MP3: 1, 2 or 3
    int stream_changed;         // MP3: the decoder stops at a change of rate, layer or channels
};
