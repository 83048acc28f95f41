/*
 * Audits the playback, director and simulated-world globals and describes the first broken rule in
 * one line of text. check_channels runs check_channel over its table of channels, each call
 * testing one channel by itself and adding what that channel should hold to shared tallies. The
 * tallies are then compared with sim.accounting, so a leak shows even when each channel looks
 * consistent. The narration queue and the music fade are examined last, once all of that has held.
 * check_nothing_left_open reads the same counters with no channels to account for them, so it fits
 * only after the channels have been stopped.
 */
#include "support/channel_check.h"

#include <cstring>

#include "director/director_state.h"
#include "director/music_pair.h"
#include "director/narration_queue.h"
#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/playback_state.h"
#include "runtime/plugin_clock.h"
#include "runtime/runtime_state.h"

namespace {

struct Named {
    const AudioChannel* channel;
    const char* name;
};

std::string problem(const char* channel, const char* what)
{
    return std::string(channel) + ": " + what;
}

// The tallies grow only when an active channel has passed its tests, so a failed or idle one adds
// nothing. A channel on MCI adds one alias; one on waveOut adds a device, a file and one or two
// reservations.
std::string check_channel(const AudioChannel& c, const char* name, int* waveout, int* mci, int* decoders,
                          int* reservations, int* files)
{
    // memchr stays within the kPathCapacity bytes, where strlen would run past an array that lacks
    // its terminator.
    if (!std::memchr(c.path, '\0', kPathCapacity)) return problem(name, "path not terminated");
    const WaveSource& s = c.source;
    // Volume, position and ring head are not looked at on an idle channel, so stale values there
    // are allowed.
    if (!c.active) {
        if (c.waveout != kNoHandle) return problem(name, "idle with a waveOut device");
        if (c.file_buffer || c.ring || s.mp3 || s.file) return problem(name, "idle with a buffer");
        if (s.queued) return problem(name, "idle with a prepared header");
        if (c.paused) return problem(name, "idle but paused");
        if (c.path[0] != '\0') return problem(name, "idle with a path");
        return "";
    }
    if (c.volume < 0 || c.volume > 1000) return problem(name, "volume outside 0..1000");
    if (c.path[0] == '\0') return problem(name, "active without a path");
    // An active channel without a waveOut handle is taken to be on MCI. Nothing tested here proves
    // that its alias exists; the tally does that later, against the world's count.
    if (c.waveout == kNoHandle) {
        if (c.file_buffer || c.ring || s.mp3 || s.file || s.queued)
            return problem(name, "on MCI with a waveOut buffer");
        ++*mci;
        return "";
    }
    if (!c.ring || !s.file) return problem(name, "on waveOut without its file and ring");
    // Both pointers are set or both are null; the reservation count below relies on this pairing.
    if ((c.file_buffer != nullptr) != (s.mp3 != nullptr))
        return problem(name, "a window without a decoded MP3, or a decoded MP3 without one");
    // The header walk below needs these bounds. queued may equal kRingBuffers (a full ring), but
    // head is an index and must stay below it.
    if (s.queued < 0 || s.queued > kRingBuffers || s.head < 0 || s.head >= kRingBuffers)
        return problem(name, "ring head or count outside the ring");
    // An empty queue is accepted only when the source has ended, as in the last pass before the
    // channel is stopped.
    if (s.queued == 0 && !s.ended) return problem(name, "on waveOut with nothing queued and more to play");
    // Only a decoded MP3 looped seamlessly takes its volume into its samples.
    if (c.fixed_volume != 1 && !(c.fixed_volume == 0 && s.mp3 && c.loop))
        return problem(name, "on waveOut without a fixed volume");
    const char* ring = static_cast<const char*>(c.ring);
    for (int i = 0; i < s.queued; ++i) {
        // Queued headers follow each other from head and wrap. In a ring of 4 with head 3 and 2
        // queued, this visits headers 3 and 0.
        const OsWaveHeader& h = c.headers[(s.head + i) % kRingBuffers];
        // The end is exclusive, so a header may finish exactly at the ring's end. One shorter than
        // buffer_bytes passes, one longer does not.
        if (h.data < ring || h.data + h.buffer_length > ring + kRingBuffers * s.buffer_bytes ||
            h.buffer_length > s.buffer_bytes)
            return problem(name, "a queued header does not point into the ring");
    }
    // position equal to length is a WAV read to its end, which is valid.
    if (!s.mp3 && s.position > s.length) return problem(name, "a WAV read past its data");
    ++*files;
    ++*waveout;
    // A decoded MP3 has a file_buffer beside its ring, hence two reservations; a WAV has the ring
    // alone.
    if (s.mp3) ++*decoders;
    *reservations += s.mp3 ? 2 : 1;
    return "";
}

// A larger world figure points to something opened that no channel holds; a larger channel figure
// points to a channel that still claims something already closed.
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
    // A channel added to the playback state must be added here too, or whatever it holds appears
    // below as a count mismatch.
    const Named channels[] = {
        {&playback.preview, "preview"},
        {&playback.voice, "voice"},
        {&playback.sfx, "sfx"},
        {&playback.ambience, "ambience"},
        {&playback.events[0], kEventNames[0]},
        {&playback.events[1], kEventNames[1]},
        {&playback.events[2], kEventNames[2]},
        {&playback.events[3], kEventNames[3]},
        {&playback.events[4], kEventNames[4]},
        {&playback.events[5], kEventNames[5]},
        {&playback.events[6], kEventNames[6]},
        {&playback.events[7], kEventNames[7]},
        {&playback.music[0], "music 0"},
        {&playback.music[1], "music 1"},
    };
    int waveout = 0, mci = 0, decoders = 0, reservations = 0, files = 0;
    for (const Named& n : channels) {
        std::string p = check_channel(*n.channel, n.name, &waveout, &mci, &decoders, &reservations, &files);
        if (!p.empty()) return p;
    }
    const SimAccounting& a = sim.accounting;
    // The totals mean something only after every channel has passed, because a failing one would
    // have left its share out.
    if (a.open_wave_devices != waveout) return count_mismatch("waveOut devices", a.open_wave_devices, waveout);
    if (a.open_mci_aliases != mci) return count_mismatch("MCI aliases", a.open_mci_aliases, mci);
    if (a.live_decoder_buffers != decoders) return count_mismatch("decoder buffers", a.live_decoder_buffers, decoders);
    if (a.live_allocations != reservations) return count_mismatch("reservations", a.live_allocations, reservations);
    // Only an MP3 still being read holds its file between passes.
    if (a.open_files != files) return count_mismatch("open files", a.open_files, files);
    // No channel accounts for these two, so they are held to zero instead of to a tally.
    if (a.open_finds != 0) return "a folder listing is left open between passes";
    if (a.unmapped_game_reads != 0) return "game memory that the game does not map was read";

    const NarrationQueue& q = director.narration_queue;
    if (q.count < 0 || q.count > kNarrationQueueSize) return "narration queue: count outside 0..24";
    if (q.head >= static_cast<std::uint32_t>(kNarrationQueueSize) ||
        q.tail >= static_cast<std::uint32_t>(kNarrationQueueSize))
        return "narration queue: head or tail outside the ring";
    // The tail must lie count slots after the head, wrapped. With 24 slots, head 20 and count 6
    // give 26 % 24 = 2. Head equals tail both when the ring is empty and when it is full, so only
    // count tells the two apart.
    if ((q.head + static_cast<std::uint32_t>(q.count)) % kNarrationQueueSize != q.tail)
        return "narration queue: head, count and tail disagree";

    // 0 and 1 index playback.music; -1 selects neither.
    if (director.current_music < -1 || director.current_music > 1) return "current music is not -1, 0 or 1";
    if (director.music_fade.active) {
        const MusicFade& f = director.music_fade;
        if (f.mode != kFadeCross && f.mode != kFadeIn && f.mode != kFadeOut) return "music fade: active without a mode";
        if (f.from_channel < -1 || f.from_channel > 1 || f.to_channel < -1 || f.to_channel > 1)
            return "music fade: names a channel that is not a music channel";
        // current_music must already name the incoming track during a cross fade or fade-in, and
        // still name the outgoing one during a fade-out. A cross fade from 0 to 1 needs 1 here; a
        // fade-out of 0 needs 0.
        if (f.mode == kFadeOut ? f.from_channel != director.current_music : f.to_channel != director.current_music)
            return "music fade: does not follow the current track";
        // A pass while the game holds the plugin paused moves no fade, and the
        // clock stopped when the pass saw the pause, up to a pass after the
        // fade's end: the first pass after the pause finishes it.
        if (!runtime.clock.frozen && plugin_ticks() - f.start_tick >= static_cast<std::uint32_t>(f.duration_ms))
            return "music fade: still running after its duration";
    }
    return "";
}

std::string check_nothing_left_open()
{
    const SimAccounting& a = sim.accounting;
    // The last two rows tally mishandled headers, not open resources, so this can fail with
    // everything closed. The order of the rows decides which problem is reported when there are
    // several.
    const struct {
        const char* what;
        int count;
    } counts[] = {
        {"open files", a.open_files},
        {"open listings", a.open_finds},
        {"live reservations", a.live_allocations},
        {"open mutexes", a.open_mutexes},
        {"open MCI aliases", a.open_mci_aliases},
        {"open waveOut devices", a.open_wave_devices},
        {"live decoder buffers", a.live_decoder_buffers},
        {"waveOut headers closed while prepared", a.prepared_wave_headers_at_close},
        {"waveOut headers reused while queued", a.wave_headers_reused_in_queue},
    };
    for (const auto& c : counts)
        if (c.count != 0) return std::to_string(c.count) + " " + c.what + " left";
    return "";
}
