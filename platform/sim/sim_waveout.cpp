// The simulated sound card's waveOut devices (see sim_multimedia.h): each
// plays its buffers one after the other, and the samples written to it are
// kept, when asked, until a reader takes them.
#include "platform/sim/sim_multimedia.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/sim/sim_card_events.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_state.h"

namespace {

// Where a playing device's run has got to.
std::uint64_t device_position(const SimWaveDevice& d)
{
    // Frames played are the time since origin_ms turned into frames at the device's rate, on top
    // of origin_frame. Pause and restart both move that origin, so the result holds only while the
    // device is running; a paused device stands at origin_frame itself.
    return d.origin_frame + sim_frames_since(d.origin_ms, d.format.samples_per_sec, d.run_frames - d.origin_frame);
}

// Keeps bytes written to a run (keep_samples) until a reader takes them:
// appended to the run's last piece while no other run wrote since.
void keep_run_bytes(int block, int source, const std::uint8_t* bytes, std::size_t size)
{
    // Two devices writing in turn give pieces for blocks 0, 1, 0 rather than one per run, which
    // keeps the order of writing; sim_written_samples joins them again by block.
    std::vector<SimWrittenSamples>& written = sim.sound.written;
    if (written.empty() || written.back().block != block) written.push_back(SimWrittenSamples{block, source, {}});
    written.back().bytes.insert(written.back().bytes.end(), bytes, bytes + size);
}

// The pointer leads into the devices vector, so opening or closing a device can leave it dangling;
// look it up afresh in each call.
SimWaveDevice* find_device(OsHandle handle)
{
    for (SimWaveDevice& d : sim.drivers.devices)
        if (d.handle == handle) return &d;
    return nullptr;
}

// Counts a header that the device still queues being prepared or written
// again (its fields may have been cleared first, so the pointer tells).
void note_reuse_in_queue(const SimWaveDevice& d, const OsWaveHeader* header)
{
    for (const SimWaveBuffer& b : d.queue)
        if (b.header == header) {
            // One call counts at most once, however many times the header is queued.
            ++sim.accounting.wave_headers_reused_in_queue;
            return;
        }
}

bool format_supported(const OsWaveFormat& f)
{
    // Tag 1 is integer PCM and tag 3 is IEEE float, which is taken at 32 bits only.
    bool bits_ok = (f.format_tag == 1 && (f.bits_per_sample == 8 || f.bits_per_sample == 16 ||
                                          f.bits_per_sample == 24 || f.bits_per_sample == 32)) ||
                   (f.format_tag == 3 && f.bits_per_sample == 32);
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs block_align
    // 4 and avg_bytes_per_sec 176400. A passing format has a block_align of at least 1, which
    // os_wave_write relies on when it divides by it.
    return bits_ok && f.channels >= 1 && f.channels <= 8 && f.samples_per_sec >= 1000 && f.samples_per_sec <= 384000 &&
           f.block_align == f.bits_per_sample / 8 * f.channels &&
           f.avg_bytes_per_sec == f.samples_per_sec * f.block_align;
}

}  // namespace

// Marks done the buffers whose last frame has been reached by sim.now_ms and reports in ended each
// run that played out. It writes through the queued header pointers, so a header must stay alive
// until it is done or the device is reset.
void sim_wave_settle(std::vector<SimSoundEnd>* ended)
{
    for (SimWaveDevice& d : sim.drivers.devices) {
        const std::uint32_t rate = d.format.samples_per_sec;
        while (!d.queue.empty() && !d.paused) {
            const SimWaveBuffer& b = d.queue.front();
            const std::uint64_t left = b.end_frame - d.origin_frame;
            // Both sides are multiplied out so that no division rounds a buffer's end early. With
            // 441 frames left at 44100 Hz, 9 ms gives 396900 against 441000 and waits; 10 ms gives
            // 441000 and the buffer is done.
            if ((sim.now_ms - d.origin_ms) * rate < left * 1000) break;
            b.header->flags = (b.header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
            // Copied before the erase, because b refers to the queue's front element.
            const std::uint64_t end_frame = b.end_frame;
            d.queue.erase(d.queue.begin());
            // Only the last buffer ends the run; an earlier one just hands over to the next.
            if (!d.queue.empty()) continue;
            d.ran_dry = 1;
            // The end is dated from the origin, not from now, so a large jump of the clock still
            // reports the moment the run actually finished.
            ended->push_back(SimSoundEnd{d.origin_ms + sim_frames_to_ms(left, rate), d.source, end_frame});
        }
    }
}

std::vector<SimWrittenSamples> sim_take_written_samples()
{
    std::vector<SimWrittenSamples> taken;
    // The swap leaves the store empty. A run that is still being written then begins a new piece
    // under its old block number.
    taken.swap(sim.sound.written);
    return taken;
}

std::vector<std::uint8_t> sim_written_samples(int block)
{
    std::vector<std::uint8_t> bytes;
    // Only pieces not yet taken are found, so after sim_take_written_samples the earlier part of a
    // run is no longer included.
    for (const SimWrittenSamples& w : sim.sound.written)
        if (w.block == block) bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());
    return bytes;
}

std::uint64_t sim_written_bytes_held()
{
    std::uint64_t held = 0;
    for (const SimWrittenSamples& w : sim.sound.written) held += w.bytes.size();
    return held;
}

std::uint32_t os_wave_open(OsHandle* device, const OsWaveFormat* format)
{
    ++sim.other_calls.waveout_calls;
    // Sounds are settled before anything else, so that the call acts on queues and flags as they
    // stand at the current virtual time.
    sim_settle_sounds();
    *device = kNoHandle;
    // The handle was cleared above, so each refusal from here on leaves the caller with kNoHandle.
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrNoDriver;
    if (sim_fault_active(SimFault::waveout_open)) return kMmsyserrNoDriver;
    if (!format || !format_supported(*format)) return kWaverrBadFormat;
    OsHandle handle = sim.drivers.next_device++;
    // Taken before the push_back below, so it is the index of the entry about to be added. The
    // device keeps this index, and events refer to the source by it.
    int source = static_cast<int>(sim.sound.sources.size());
    SimAudioFile audio{};
    audio.format_tag = format->format_tag;
    audio.pcm = format->format_tag == 1 ? 1 : 0;
    audio.ieee_float = format->format_tag == 3 ? 1 : 0;
    audio.channels = format->channels;
    audio.rate = format->samples_per_sec;
    audio.bits = format->bits_per_sample;
    audio.block_align = format->block_align;
    sim.sound.sources.push_back(SimSoundSource{SimRoute::waveout, "waveout" + std::to_string(handle), std::string(),
                                               std::string(), std::string(), audio, sim.now_ms});
    // The device starts with an empty queue and no run; os_wave_write sets the run's origin when
    // the first buffer arrives. This push_back may move the other devices in memory.
    sim.drivers.devices.push_back(SimWaveDevice{handle, source, *format, {}, 0, 0, 0, -1, -1, 0, 0, {}});
    ++sim.accounting.open_wave_devices;
    sim_record_sound(sim.now_ms, SimSoundEventKind::open, source);
    *device = handle;
    return 0;
}

std::uint32_t os_wave_prepare(OsHandle device, OsWaveHeader* header)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrNoMem;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (!header || !header->data) return kMmsyserrInvalParam;
    // Checked before the fault below, so a reuse is counted even when the prepare is then made to
    // fail.
    note_reuse_in_queue(*d, header);
    if (sim_fault_active(SimFault::waveout_prepare)) return kMmsyserrNoMem;
    header->flags |= kWaveHeaderPrepared;
    // Each header is listed once however often it is prepared, so os_wave_close counts it once.
    if (std::find(d->prepared.begin(), d->prepared.end(), header) == d->prepared.end()) d->prepared.push_back(header);
    return 0;
}

std::uint32_t os_wave_write(OsHandle device, OsWaveHeader* header)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrError;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (!header || !header->data) return kMmsyserrInvalParam;
    if (!(header->flags & kWaveHeaderPrepared)) return kWaverrUnprepared;
    // This test trusts the header's own flag; a program that cleared the flags gets past it, and
    // the queue search below catches that case.
    if (header->flags & kWaveHeaderInQueue) return kWaverrStillPlaying;
    note_reuse_in_queue(*d, header);
    if (sim_fault_active(SimFault::waveout_write)) return kMmsyserrError;

    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(header->data);
    // Whole frames only: 10 bytes at block_align 4 count as 2 frames.
    const std::uint64_t frames = header->buffer_length / d->format.block_align;
    SimSoundSource& source = sim.sound.sources[static_cast<std::size_t>(d->source)];
    if (source.header == 0) source.header = reinterpret_cast<std::uintptr_t>(header);
    // The done flag of an earlier round is cleared here, or a program polling a reused header
    // would take the new buffer for finished.
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    if (d->queue.empty()) {
        // A new run. After one that played out, the sound has had a gap.
        if (d->ran_dry) ++source.underruns;
        d->ran_dry = 0;
        d->origin_ms = sim.now_ms;
        d->origin_frame = 0;
        d->run_frames = frames;
        // A block of -1 means this run's samples are not kept, and later writes to the run check
        // for it.
        d->block = -1;
        if (sim.sound.keep_samples) {
            d->block = sim.sound.sample_runs++;
            keep_run_bytes(d->block, d->source, bytes, header->buffer_length);
        }
        d->queue.push_back(SimWaveBuffer{header, frames});
        // The index is read before the event is recorded, so it names the start event, whose
        // length grows as more buffers join.
        d->play_event = static_cast<int>(sim.sound.events.size());
        sim_record_sound(sim.now_ms, SimSoundEventKind::start, d->source, 0, frames, -1, d->block);
        // A paused device takes the buffer but plays nothing until restarted.
        if (d->paused) sim_record_sound(sim.now_ms, SimSoundEventKind::pause, d->source, 0);
    } else {
        // Played right after the buffers before it: the run grows.
        d->run_frames += frames;
        // end_frame counts from the start of the run: buffers of 1000 and 500 frames end at 1000
        // and 1500.
        d->queue.push_back(SimWaveBuffer{header, d->run_frames});
        if (d->block >= 0) keep_run_bytes(d->block, d->source, bytes, header->buffer_length);
        // While paused no event is extended; the resume event recorded by os_wave_restart covers
        // all frames left, including those queued during the pause.
        if (!d->paused) sim.sound.events[static_cast<std::size_t>(d->play_event)].frames += frames;
    }
    sim_settle_sounds();  // an empty buffer is done at once
    return 0;
}

void os_wave_reset(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    SimWaveDevice* d = find_device(device);
    if (!d) return;
    // Remembered before it is cleared, because the position is worked out differently for a paused
    // device.
    const int was_paused = d->paused;
    d->paused = 0;
    // A reset is a deliberate stop, so the next write must not count as an underrun.
    d->ran_dry = 0;
    if (d->queue.empty()) return;
    // A reset returns every queued buffer to the program, marked done.
    const std::uint64_t reached = was_paused ? d->origin_frame : device_position(*d);
    for (const SimWaveBuffer& b : d->queue) b.header->flags = (b.header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    d->queue.clear();
    d->block = -1;
    sim_record_sound(sim.now_ms, SimSoundEventKind::stop, d->source, reached);
}

std::uint32_t os_wave_pause(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrError;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (sim_fault_active(SimFault::waveout_pause)) return kMmsyserrError;
    // A second pause must not reach the code below: origin_ms is still that of the running
    // stretch, and the position would advance by the time spent paused.
    if (d->paused) return 0;
    if (!d->queue.empty()) {
        // The position is frozen here as the new origin; origin_ms stays stale until
        // os_wave_restart sets it.
        d->origin_frame = device_position(*d);
        sim_record_sound(sim.now_ms, SimSoundEventKind::pause, d->source, d->origin_frame);
    }
    d->paused = 1;
    return 0;
}

std::uint32_t os_wave_restart(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrError;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (sim_fault_active(SimFault::waveout_restart)) return kMmsyserrError;
    if (!d->paused) return 0;
    d->paused = 0;
    if (!d->queue.empty()) {
        // The clock starts again from now, so paused time is not played. A run of 3000 frames
        // paused at 1000 resumes at frame 1000 with 2000 to go.
        d->origin_ms = sim.now_ms;
        d->play_event = static_cast<int>(sim.sound.events.size());
        sim_record_sound(sim.now_ms, SimSoundEventKind::resume, d->source, d->origin_frame,
                         d->run_frames - d->origin_frame);
        // An empty buffer written during the pause waited in the queue, and at the front it is due
        // at once.
        sim_settle_sounds();
    }
    return 0;
}

void os_wave_unprepare(OsHandle device, OsWaveHeader* header)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    SimWaveDevice* d = find_device(device);
    if (!d || !header) return;
    if (header->flags & kWaveHeaderInQueue) return;  // WAVERR_STILLPLAYING: the header stays prepared
    header->flags &= ~kWaveHeaderPrepared;
    // A header that was never listed is simply not found, and the list stays as it is.
    d->prepared.erase(std::remove(d->prepared.begin(), d->prepared.end(), header), d->prepared.end());
}

void os_wave_close(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    sim_settle_sounds();
    SimWaveDevice* d = find_device(device);
    if (!d) return;
    if (!d->queue.empty()) return;  // WAVERR_STILLPLAYING: a device still playing stays open
    // Closing does not unprepare: those headers' locked buffers are lost.
    sim.accounting.prepared_wave_headers_at_close += static_cast<int>(d->prepared.size());
    // Recorded before the erase, after which d no longer points at this device.
    sim_record_sound(sim.now_ms, SimSoundEventKind::close, d->source);
    sim.drivers.devices.erase(sim.drivers.devices.begin() + (d - sim.drivers.devices.data()));
    --sim.accounting.open_wave_devices;
}
