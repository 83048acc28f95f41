#include "support/channel_check.h"

#include <cstring>

#include "director/music_pair.h"
#include "director/narration_queue.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "runtime/plugin_clock.h"

namespace {

struct Named {
    const AudioChannel* channel;
    const char* name;
};

std::string problem(const char* channel, const char* what)
{
    return std::string(channel) + ": " + what;
}

std::string check_channel(const AudioChannel& c, const char* name, int* waveout, int* mci, int* pcm, int* file)
{
    if (!std::memchr(c.path, '\0', kPathCapacity)) return problem(name, "path not terminated");
    if (!c.active) {
        if (c.waveout != kNoHandle) return problem(name, "idle with a waveOut device");
        if (c.file_buffer || c.pcm) return problem(name, "idle with a buffer");
        if (c.prepared) return problem(name, "idle with a prepared header");
        if (c.paused) return problem(name, "idle but paused");
        if (c.path[0] != '\0') return problem(name, "idle with a path");
        return "";
    }
    if (c.volume < 0 || c.volume > 1000) return problem(name, "volume outside 0..1000");
    if (c.path[0] == '\0') return problem(name, "active without a path");
    if (c.waveout == kNoHandle) {
        if (c.file_buffer || c.pcm || c.prepared) return problem(name, "on MCI with a waveOut buffer");
        ++*mci;
        return "";
    }
    if ((c.file_buffer != nullptr) == (c.pcm != nullptr)) return problem(name, "on waveOut without exactly one buffer");
    if (c.prepared != 1) return problem(name, "on waveOut with its header unprepared");
    if (c.fixed_volume != 1) return problem(name, "on waveOut without a fixed volume");
    if (c.pcm && c.header.data != reinterpret_cast<const char*>(c.pcm))
        return problem(name, "header does not point at the decoded samples");
    if (c.file_buffer && c.header.data < static_cast<const char*>(c.file_buffer))
        return problem(name, "header does not point into the file buffer");
    ++*waveout;
    if (c.pcm) ++*pcm;
    if (c.file_buffer) ++*file;
    return "";
}

std::string count_mismatch(const char* what, int world, int channels)
{
    return std::string(what) + ": the world has " + std::to_string(world) + ", the channels " +
           std::to_string(channels);
}

}  // namespace

std::string check_channels()
{
    static const char* const kEventNames[8] = {"event 0", "event 1", "event 2", "event 3",
                                               "event 4", "event 5", "event 6", "event 7"};
    const Named channels[] = {
        {&PreviewChannel, "preview"},      {&VoiceChannel, "voice"},          {&SfxChannel, "sfx"},
        {&AmbienceChannel, "ambience"},    {&EventChannels[0], kEventNames[0]}, {&EventChannels[1], kEventNames[1]},
        {&EventChannels[2], kEventNames[2]}, {&EventChannels[3], kEventNames[3]}, {&EventChannels[4], kEventNames[4]},
        {&EventChannels[5], kEventNames[5]}, {&EventChannels[6], kEventNames[6]}, {&EventChannels[7], kEventNames[7]},
        {&MusicChannels[0], "music 0"},    {&MusicChannels[1], "music 1"},
    };
    int waveout = 0, mci = 0, pcm = 0, file = 0;
    for (const Named& n : channels) {
        std::string p = check_channel(*n.channel, n.name, &waveout, &mci, &pcm, &file);
        if (!p.empty()) return p;
    }
    const SimAccounting& a = sim.accounting;
    if (a.open_wave_devices != waveout) return count_mismatch("waveOut devices", a.open_wave_devices, waveout);
    if (a.open_mci_aliases != mci) return count_mismatch("MCI aliases", a.open_mci_aliases, mci);
    if (a.live_decoder_buffers != pcm) return count_mismatch("decoder buffers", a.live_decoder_buffers, pcm);
    if (a.live_allocations != file) return count_mismatch("reservations", a.live_allocations, file);
    if (a.open_files != 0) return "a file is left open between passes";
    if (a.open_finds != 0) return "a folder listing is left open between passes";
    if (a.unmapped_game_reads != 0) return "game memory that the game does not map was read";

    const NarrationQueue& q = narration_queue;
    if (q.count < 0 || q.count > kNarrationQueueSize) return "narration queue: count outside 0..24";
    if (q.head >= static_cast<std::uint32_t>(kNarrationQueueSize) ||
        q.tail >= static_cast<std::uint32_t>(kNarrationQueueSize))
        return "narration queue: head or tail outside the ring";
    if ((q.head + static_cast<std::uint32_t>(q.count)) % kNarrationQueueSize != q.tail)
        return "narration queue: head, count and tail disagree";

    if (current_music < -1 || current_music > 1) return "current music is not -1, 0 or 1";
    if (music_fade.active) {
        const MusicFade& f = music_fade;
        if (f.mode != kFadeCross && f.mode != kFadeIn && f.mode != kFadeOut) return "music fade: active without a mode";
        if (f.from_channel < -1 || f.from_channel > 1 || f.to_channel < -1 || f.to_channel > 1)
            return "music fade: names a channel that is not a music channel";
        if (f.mode == kFadeOut ? f.from_channel != current_music : f.to_channel != current_music)
            return "music fade: does not follow the current track";
        // A pass while the game holds the plugin paused moves no fade, and the
        // clock stopped when the pass saw the pause, up to a pass after the
        // fade's end: the first pass after the pause finishes it.
        if (!plugin_clock.frozen && plugin_ticks() - f.start_tick >= static_cast<std::uint32_t>(f.duration_ms))
            return "music fade: still running after its duration";
    }
    return "";
}

std::string check_nothing_left_open()
{
    const SimAccounting& a = sim.accounting;
    const struct {
        const char* what;
        int count;
    } counts[] = {
        {"open files", a.open_files},           {"open listings", a.open_finds},
        {"live reservations", a.live_allocations}, {"open mutexes", a.open_mutexes},
        {"open MCI aliases", a.open_mci_aliases}, {"open waveOut devices", a.open_wave_devices},
        {"live decoder buffers", a.live_decoder_buffers},
        {"waveOut headers closed while prepared", a.prepared_wave_headers_at_close},
    };
    for (const auto& c : counts)
        if (c.count != 0) return std::to_string(c.count) + " " + c.what + " left";
    return "";
}
