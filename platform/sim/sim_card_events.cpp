/*
 * Appends sound events to the shared log and, when time moves, collects the sounds that ran out in
 * either driver and logs their ends by time.
 */
#include "platform/sim/sim_card_events.h"

#include <algorithm>
#include <vector>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_state.h"

void sim_record_sound(std::uint64_t time_ms, SimSoundEventKind kind, int source, std::uint64_t frame,
                      std::uint64_t frames, int volume, int block)
{
    sim.sound.events.push_back(SimSoundEvent{time_ms, kind, source, frame, frames, volume, block});
}

std::uint64_t sim_frames_since(std::uint64_t start_ms, std::uint32_t rate, std::uint64_t limit)
{
    // Rounds down: 1500 ms at 22050 is 33075 frames. The start must not lie after now, since the
    // unsigned difference would wrap.
    std::uint64_t played = (sim.now_ms - start_ms) * rate / 1000;
    return played < limit ? played : limit;
}

void sim_settle_sounds()
{
    std::vector<SimSoundEnd> ended;
    sim_mci_settle(&ended);
    sim_wave_settle(&ended);
    // Stable, so ends in the same millisecond keep MCI before waveOut.
    std::stable_sort(ended.begin(), ended.end(),
                     [](const SimSoundEnd& x, const SimSoundEnd& y) { return x.time_ms < y.time_ms; });
    for (const SimSoundEnd& e : ended) sim_record_sound(e.time_ms, SimSoundEventKind::end, e.source, e.frame);
}

void sim_multimedia_advance()
{
    sim_settle_sounds();
}
