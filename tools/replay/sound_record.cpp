/*
 * Rebuilds what played, where and when, from the flat event list in sim.sound and the text log.
 * read_sound_record first gives each source its lane, then walks the events once in order, opening
 * and closing plays and pauses and adding volume steps, and last matches waveOut sources to log
 * lines to find their files. Sources and plays refer to one another by index, so neither
 * record.sources nor record.plays may be reordered afterwards. The other public functions are
 * small helpers that change no shared state.
 */
#include "tools/replay/sound_record.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sim/sim_multimedia.h"
#include "playback/audio_channel.h"
#include "playback/playback_state.h"

namespace {

// The channel table's lanes, then the lane of sources no channel opened.
constexpr std::array<LaneName, kLaneCount + 1> lane_names()
{
    std::array<LaneName, kLaneCount + 1> names{};
    for (int lane = 0; lane < kLaneCount; ++lane)
        names[static_cast<std::size_t>(lane)] = {kChannels[lane].alias, kChannels[lane].lane_label};
    names[kOtherLane] = {"other", "no channel"};
    return names;
}

constexpr std::array<LaneName, kLaneCount + 1> kLaneNames = lane_names();

bool same_letters(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i];
        // Only a is folded to lower case, so a capital in b would match nothing.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (x != b[i]) return false;
    }
    return true;
}

// An MCI source by its alias; a waveOut source by the header it was given,
// which is the one inside the channel that opened the device.
int lane_of(const SimSoundSource& source)
{
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (source.route == SimRoute::mci && same_letters(source.name, kChannels[lane].alias)) return lane;
        if (source.route == SimRoute::waveout && source.header != 0 &&
            source.header == reinterpret_cast<std::uintptr_t>(&AllChannels[static_cast<std::size_t>(lane)]->headers[0]))
            return lane;
    }
    return kOtherLane;
}

// The lines that name the file a waveOut start plays, in the order written,
// with the prefix taken off.
std::vector<TraceLine> waveout_play_lines(const std::string& trace)
{
    static const char* const kPrefixes[] = {"PLAY WAV ONCE: ", "PLAY WAV LOOP: ", "PLAY RAM ONCE: ", "PLAY RAM LOOP: "};
    std::vector<TraceLine> lines;
    for (TraceLine& line : parse_trace(trace)) {
        for (const char* prefix : kPrefixes) {
            if (line.text.compare(0, std::strlen(prefix), prefix) == 0) {
                line.text.erase(0, std::strlen(prefix));
                lines.push_back(std::move(line));
                break;
            }
        }
    }
    return lines;
}

}  // namespace

std::vector<TraceLine> parse_trace(const std::string& trace)
{
    std::vector<TraceLine> lines;
    std::size_t at = 0;
    while (at < trace.size()) {
        std::size_t eol = trace.find('\n', at);
        if (eol == std::string::npos) eol = trace.size();
        std::size_t tab = trace.find('\t', at);
        // A line without a tab is dropped. The test against eol is needed because find may run on
        // into a later line and return the tab there.
        if (tab != std::string::npos && tab < eol)
            lines.push_back(TraceLine{std::strtoull(trace.c_str() + at, nullptr, 10),
                                      trace.substr(tab + 1, eol - tab - 1)});
        at = eol + 1;
    }
    return lines;
}

const LaneName& lane_name(int lane)
{
    return kLaneNames[static_cast<std::size_t>(lane >= 0 && lane < kLaneCount ? lane : kOtherLane)];
}

SoundRecord read_sound_record(const std::string& trace)
{
    SoundRecord record;
    // Sized once, before a reference to an element is taken; the views used below stay valid
    // because sources does not grow again.
    record.sources.resize(sim.sound.sources.size());
    for (std::size_t i = 0; i < sim.sound.sources.size(); ++i) {
        const SimSoundSource& s = sim.sound.sources[i];
        record.sources[i].lane = lane_of(s);
        if (s.route == SimRoute::mci) record.sources[i].path = s.path;
    }

    // For each source, the index in record.plays of the play now open, or -1 for none.
    std::vector<int> open_play(sim.sound.sources.size(), -1);
    std::vector<int> last_block(sim.sound.sources.size(), -1);
    auto finish = [&](int source, int stopped, std::uint64_t time_ms) {
        int& play = open_play[static_cast<std::size_t>(source)];
        // Makes a second closing harmless: a stop or close after the play's end finds -1 and
        // leaves its record as it was.
        if (play < 0) return;
        record.plays[static_cast<std::size_t>(play)].stopped = stopped;
        record.plays[static_cast<std::size_t>(play)].stop_ms = time_ms;
        play = -1;
    };
    auto begin = [&](const SimSoundEvent& e, SoundSourceView& view) {
        finish(e.source, 1, e.time_ms);  // never happens: a restart records its stop first
        if (e.frames == 0) return;
        open_play[static_cast<std::size_t>(e.source)] = static_cast<int>(record.plays.size());
        view.plays.push_back(static_cast<int>(record.plays.size()));
        record.plays.push_back(SoundPlay{e.source, e.time_ms, e.frame, e.frames,
                                         last_block[static_cast<std::size_t>(e.source)], 0, 0});
    };
    auto end_pause = [](SoundSourceView& view, std::uint64_t time_ms) {
        if (!view.pauses.empty() && view.pauses.back().end_ms == kOpenEnd) view.pauses.back().end_ms = time_ms;
    };
    for (const SimSoundEvent& e : sim.sound.events) {
        SoundSourceView& view = record.sources[static_cast<std::size_t>(e.source)];
        switch (e.kind) {
        case SimSoundEventKind::open:
        case SimSoundEventKind::volume:
            if (e.volume >= 0) view.volumes.push_back(VolumeStep{e.time_ms, e.volume});
            break;
        case SimSoundEventKind::start:
            // Kept because a resume begins a play too, and that play takes the block of the last
            // start.
            last_block[static_cast<std::size_t>(e.source)] = e.block;
            begin(e, view);
            break;
        case SimSoundEventKind::pause: {
            // Taken before finish, which sets open_play to -1; afterwards there would be no index
            // left to mark as held.
            const int play = open_play[static_cast<std::size_t>(e.source)];
            finish(e.source, 1, e.time_ms);
            if (play >= 0) record.plays[static_cast<std::size_t>(play)].held = 1;
            view.pauses.push_back(PausedSpan{e.time_ms, kOpenEnd});
            break;
        }
        case SimSoundEventKind::resume:
            end_pause(view, e.time_ms);
            begin(e, view);
            break;
        case SimSoundEventKind::stop:
        case SimSoundEventKind::close:
            // A source stopped while paused has no open play, so only the paused span ends here;
            // the play stays held, with the pause's time as its stop.
            end_pause(view, e.time_ms);
            finish(e.source, 1, e.time_ms);
            break;
        case SimSoundEventKind::end:
            finish(e.source, 0, e.time_ms);
            break;
        }
    }

    // Each waveOut source that started wrote its line in the same pass, in
    // the order the devices opened.
    std::vector<TraceLine> lines = waveout_play_lines(trace);
    std::size_t next = 0;
    for (std::size_t i = 0; i < record.sources.size(); ++i) {
        SoundSourceView& view = record.sources[i];
        if (sim.sound.sources[i].route != SimRoute::waveout || view.plays.empty()) continue;
        // Only the first play's start counts, since one file is sought per source. Take lines at
        // 100, 100 and 250 and sources starting at 100 and 250: the first source takes the first
        // line, the second skips the other 100 and takes 250. next never goes back, so no line is
        // used twice.
        std::uint64_t started = record.plays[static_cast<std::size_t>(view.plays.front())].start_ms;
        while (next < lines.size() && lines[next].ms < started) ++next;
        if (next < lines.size() && lines[next].ms == started) view.path = lines[next++].text;
    }
    return record;
}

int volume_at(const std::vector<VolumeStep>& volumes, std::uint64_t time_ms)
{
    int volume = 1000;
    for (const VolumeStep& step : volumes) {
        // The steps must be in time order, as the first later one ends the search. With 800 from
        // time 0 and 300 from time 500, time 499 gives 800 and time 500 gives 300.
        if (step.time_ms > time_ms) break;
        volume = step.volume;
    }
    return volume;
}

std::string file_name_of(const std::string& path)
{
    std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
