/*
 * Builds the timeline that the report draws, from the run's log text and the simulator's recorded
 * sounds and events. timeline_model turns each source that starts before the end into a sound with
 * its lane, passes, pauses and volumes, stacks the sounds in rows, then gathers stage marks, log
 * lines, failed starts and game pauses. Rows need the finished list of sounds, and failures are
 * read from the log already stored in the model. The global `sim` has to hold the same run as the
 * trace, since the sound record and sim.sound.sources are read by the same index.
 */
#include "tools/render/timeline_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/channel_table.h"

namespace {

// The lanes in the order drawn. A lane that draws channels of the channel
// table (its name is their lane group) names their aliases between `before`
// and `after`; any other lane says in words what it holds.
struct LaneText {
    // Also the key that group_lane compares with a channel's lane group, so a name has to change
    // in both tables together.
    const char* name;
    bool names_channels;
    const char* before;
    const char* after;
};

// Indexed by lane number, so the entries have to keep the order of the kLane constants.
constexpr LaneText kLaneTexts[kTimelineLaneCount] = {
    {"music A", true, "", ""},
    {"music B", true, "", ""},
    {"voice", false, "voice lines", ""},
    {"narration", false, "plain-number one-shots", ""},
    {"effect", true, "", ""},
    {"ambience", true, "", ""},
    {"event voices", true, "", ", other"},
    {"preview", true, "F10, ", ""},
    {"failed starts", false, "hover for the reason", ""},
    {"other", false, "no channel", ""},
};

// Written out because std::strcmp cannot be used in a constant expression. The loop stops at the
// first difference or at the end of a, so "voice" and "voices" differ: '\0' meets 's'.
constexpr bool same_text(const char* a, const char* b)
{
    for (; *a != '\0' && *a == *b; ++a) ++b;
    return *a == *b;
}

// The lane a channel's sounds are drawn in, by its lane group; -1 when none
// is named so.
constexpr int group_lane(const ChannelSpec& channel)
{
    for (int lane = 0; lane < kTimelineLaneCount; ++lane)
        if (same_text(kLaneTexts[lane].name, channel.lane_group)) return lane;
    return -1;
}

constexpr bool every_channel_has_a_lane()
{
    for (const ChannelSpec& channel : kChannels)
        if (group_lane(channel) < 0) return false;
    return true;
}
// Fails the build when a new lane group has no lane, so that group_lane's -1 does not reach the
// arrays indexed by lane at run time.
static_assert(every_channel_has_a_lane(), "a lane group of the channel table names no lane of the timeline");

// The aliases of the channels drawn in `lane`: one alias, or a run of them
// written as the first and the last one's own ending ("kavriev0-7").
std::string aliases_in(int lane)
{
    // `last` ends as the final alias of the lane; those between are not looked at, so the short
    // form suits only a numbered run.
    std::string first;
    std::string last;
    for (const ChannelSpec& channel : kChannels) {
        if (group_lane(channel) != lane) continue;
        if (first.empty()) first = channel.alias;
        else last = channel.alias;
    }
    // One channel gives its alias alone, no channel an empty string.
    if (last.empty()) return first;
    std::size_t shared = 0;
    while (shared < first.size() && shared < last.size() && first[shared] == last[shared]) ++shared;
    // Only the part after the common beginning is repeated: "x9" and "x10" share "x" and give
    // "x9-10".
    return first + "-" + last.substr(shared);
}

std::array<TimelineLaneName, kTimelineLaneCount> lane_names()
{
    std::array<TimelineLaneName, kTimelineLaneCount> names;
    for (int lane = 0; lane < kTimelineLaneCount; ++lane) {
        const LaneText& text = kLaneTexts[lane];
        names[static_cast<std::size_t>(lane)] = {
            text.name, text.before + (text.names_channels ? aliases_in(lane) : std::string()) + text.after};
    }
    return names;
}

bool starts_with(const std::string& text, const char* prefix)
{
    // compare stops at the end of a text shorter than the prefix, which then simply does not
    // match.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Changes only A to Z, whatever the locale; other bytes of a Windows-1252 name stay as they are.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// The cue part of a file name: "_voice" for "STD_6_voice.wav", "" for "3.wav".
std::string cue_of(const std::string& file_name)
{
    std::string name = lower(file_name);
    // The longer prefixes come first because the first match ends the loop. With "std" before
    // "std_", the name "std_6_voice.wav" would leave "_6_voice.wav", and its number would not be
    // skipped.
    for (const char* prefix : {"st73_", "std_", "std"}) {
        if (starts_with(name, prefix)) {
            name.erase(0, std::strlen(prefix));
            break;
        }
    }
    // Skips the number: "6_voice.wav" has at = 1 and its dot at 7, so the six characters "_voice"
    // remain.
    std::size_t at = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    const std::size_t dot = name.rfind('.');
    return name.substr(at, dot == std::string::npos || dot < at ? std::string::npos : dot - at);
}

// The lane for what the sound holds. The event voices play voice lines and
// plain-number narration when they queue; the file's name tells which.
int lane_for(int channel_lane, const std::string& path)
{
    // A source tied to no channel goes to "other"; the test also guards the index into kChannels.
    if (channel_lane < 0 || channel_lane >= kLaneCount) return kLaneOther;
    const int lane = group_lane(kChannels[channel_lane]);
    // Only the event voices are split further by file name; every other channel keeps the lane of
    // its group.
    if (lane != kLaneEventVoices) return lane;
    if (path.empty()) return kLaneEventVoices;
    const std::string cue = cue_of(file_name_of(path));
    if (cue == "_voice") return kLaneVoice;
    if (cue.empty()) return kLaneNarration;
    return kLaneEventVoices;
}

const char* route_of(const SimSoundSource& s, const std::string& path)
{
    if (s.route == SimRoute::mci) return "mci";
    // Looks at the last four characters, from 0 when the path is shorter. A waveOut sound without
    // a ".wav" ending, or without a known path, is "ram".
    return lower(path.substr(path.size() >= 4 ? path.size() - 4 : 0)) == ".wav" ? "wav" : "ram";
}

// The lines of the detail text: file, device, format and number of passes. `passes` counts only
// those that made it into the model.
std::string describe(const SimSoundSource& s, const std::string& path, const char* route, std::size_t passes)
{
    std::string text = path.empty() ? "(file not named in the log)" : path;
    if (s.route == SimRoute::mci) {
        text += "\nMCI " + s.driver + ", alias " + s.name;
    } else {
        text += std::string("\nwaveOut ") +
                (std::strcmp(route, "wav") == 0 ? "WAV at its recorded level" : "decoded MP3, volume in its samples");
    }
    text += ", " + std::to_string(s.audio.rate) + " Hz, " +
            (s.audio.channels == 1 ? std::string("mono") : std::to_string(s.audio.channels) + " channels");
    text += "\n" + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
    return text;
}

// Needs a source with at least one play whose first play starts before end_ms; timeline_model
// leaves out the others, which keeps front() valid.
TimelineSound sound_of(const SoundRecord& record, std::size_t i, std::uint64_t end_ms)
{
    const SoundSourceView& view = record.sources[i];
    const SimSoundSource& source = sim.sound.sources[i];
    TimelineSound sound{};
    sound.lane = lane_for(view.lane, view.path);
    sound.path = view.path;
    sound.name = view.path.empty() ? source.name : file_name_of(view.path);
    sound.route = route_of(source, view.path);
    sound.start_ms = record.plays[static_cast<std::size_t>(view.plays.front())].start_ms;
    sound.end_ms = sound.start_ms;
    for (int index : view.plays) {
        const SoundPlay& p = record.plays[static_cast<std::size_t>(index)];
        if (p.start_ms >= end_ms) continue;
        // At least 1, so a source with no rate does not divide by zero.
        const double rate = std::max(source.audio.rate, 1u);
        // A play that was not stopped ends when its frames run out, rounded to the nearest
        // millisecond: 1000 frames at 44100 Hz last 22.68 ms, so 23.
        std::uint64_t stop = p.stopped
                                 ? p.stop_ms
                                 : p.start_ms +
                                       static_cast<std::uint64_t>(static_cast<double>(p.frames) * 1000.0 / rate + 0.5);
        // Decided before the clamp below, which would make a stop after the end of the run look
        // like one inside it. A stop exactly at end_ms still counts as a cut.
        const bool cut = p.stopped && !p.held && p.stop_ms <= end_ms;
        stop = std::min(stop, end_ms);
        sound.passes.push_back(TimelinePass{p.start_ms, stop, cut});
        sound.end_ms = std::max(sound.end_ms, stop);
    }
    for (const PausedSpan& span : view.pauses) {
        if (span.start_ms >= end_ms) continue;
        sound.pauses.push_back(PausedSpan{span.start_ms, std::min(span.end_ms, end_ms)});
        // A pause can outlast the last pass, and the sound keeps its row until the pause is over.
        sound.end_ms = std::max(sound.end_ms, std::min(span.end_ms, end_ms));
    }
    sound.volumes = view.volumes;
    sound.detail = describe(source, view.path, sound.route.c_str(), sound.passes.size());
    return sound;
}

// Stacks the sounds of each lane in rows, each in the first row free when
// it starts, in the order they start.
void place_in_rows(TimelineModel* model)
{
    // Sorts indexes, not the sounds, so the model keeps the order of the record. The stable sort
    // keeps that order between sounds that start together.
    std::vector<std::size_t> order(model->sounds.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return model->sounds[a].start_ms < model->sounds[b].start_ms;
    });
    // For each lane, the millisecond at which each of its rows becomes free.
    std::vector<std::uint64_t> row_free[kTimelineLaneCount];
    for (std::size_t i : order) {
        TimelineSound& sound = model->sounds[i];
        std::vector<std::uint64_t>& rows = row_free[sound.lane];
        std::size_t row = 0;
        while (row < rows.size() && rows[row] > sound.start_ms) ++row;
        // Sounds at 0-500, 200-300 and 500-600 get rows 0, 1 and 0: the second finds row 0 taken
        // until 500, the third starts just as it comes free.
        if (row == rows.size()) rows.push_back(0);
        // A sound of no length still takes 1 ms, so two that start at the same moment do not land
        // on top of each other.
        rows[row] = std::max(sound.end_ms, sound.start_ms + 1);
        sound.row = static_cast<int>(row);
    }
    // An empty lane still has one row, except "other", which has none.
    for (int lane = 0; lane < kTimelineLaneCount; ++lane)
        model->rows[lane] = std::max<int>(lane == kLaneOther ? 0 : 1, static_cast<int>(row_free[lane].size()));
}

// A start that failed, from the log: the line that gives up on a file, with
// the lines of the same moment that say why before it.
void read_failures(TimelineModel* model)
{
    // The line that gives up, and what failed when it names no file.
    static const struct {
        const char* prefix;
        // Null when the file's name follows the prefix in the line.
        const char* what;
    } kGiveUps[] = {{"OPEN FAILURE: ", nullptr},
                    {"EVENT VOICES BUSY (8): ", nullptr},
                    {"EVENT QUEUE FULL", "a queued cue"},
                    {"WAV: loop restart failed", "a loop"}};
    std::vector<std::string> reasons;
    std::uint64_t reasons_ms = 0;
    for (const TraceLine& line : model->log) {
        // Reasons count only within one millisecond; those of an earlier moment belong to
        // something that did not give up.
        if (line.ms != reasons_ms) reasons.clear();
        reasons_ms = line.ms;
        std::string name;
        for (const auto& g : kGiveUps)
            if (starts_with(line.text, g.prefix))
                name = g.what ? g.what : file_name_of(line.text.substr(std::strlen(g.prefix)));
        // Not a line that gives up. It is kept as a possible reason if it speaks of a failure or
        // an error in either case of letters.
        if (name.empty()) {
            const std::string text = lower(line.text);
            if (text.find("fail") != std::string::npos || text.find("error") != std::string::npos)
                reasons.push_back(line.text);
            continue;
        }
        // The reasons in log order, then the line itself. An error line followed in the same
        // millisecond by "OPEN FAILURE: a.wav" makes one failure that shows both lines.
        std::string why;
        for (const std::string& r : reasons) why += r + "\n";
        why += line.text;
        reasons.clear();
        // Failures of one moment (a file and its other format) share one mark.
        if (!model->failures.empty() && model->failures.back().ms == line.ms) {
            model->failures.back().name += ", " + name;
            model->failures.back().reason += "\n" + why;
        } else {
            model->failures.push_back(TimelineFailure{line.ms, 0, name, why});
        }
    }
}

void read_game(TimelineModel* model)
{
    // Two separate flags, since the game stands still while either is set. Pause on at 100, menu
    // on at 150, pause off at 200 and menu off at 300 give one span, 100 to 300.
    int user_pause = 0;
    int menu = 0;
    for (const SimEvent& e : sim.events) {
        // Stops at the first later event, which relies on sim.events being in time order.
        if (e.time_ms > model->end_ms) break;
        const bool was_paused = user_pause || menu;
        switch (e.kind) {
        case SimEventKind::pause:
            user_pause = e.number != 0;
            break;
        case SimEventKind::menu:
            menu = e.number != 0;
            break;
        case SimEventKind::radio_volume:
            model->sliders.push_back({e.time_ms, "radio " + std::to_string(e.number)});
            break;
        case SimEventKind::sfx_volume:
            model->sliders.push_back({e.time_ms, "sfx " + std::to_string(e.number)});
            break;
        default:
            // Goes on to the next event of the loop, so other kinds of event do not set game_row.
            continue;
        }
        model->game_row = true;
        const bool paused = user_pause || menu;
        // Opened up to the end of the run, which stands if the game never resumes; the line below
        // shortens it on resuming. was_paused there guarantees that a span exists.
        if (paused && !was_paused) model->game_paused.push_back({e.time_ms, model->end_ms});
        if (!paused && was_paused) model->game_paused.back().end_ms = e.time_ms;
    }
}

}  // namespace

const TimelineLaneName& timeline_lane_name(int lane)
{
    // Built on the first call and kept, so the returned reference stays valid. A number out of
    // range gets the name of "other".
    static const std::array<TimelineLaneName, kTimelineLaneCount> names = lane_names();
    return names[static_cast<std::size_t>(lane >= 0 && lane < kTimelineLaneCount ? lane : kLaneOther)];
}

TimelineModel timeline_model(std::uint64_t end_ms, const std::string& trace)
{
    TimelineModel model;
    model.end_ms = end_ms;
    const SoundRecord record = read_sound_record(trace);
    for (std::size_t i = 0; i < record.sources.size(); ++i) {
        const SoundSourceView& view = record.sources[i];
        // Drops sources that never played, or only from end_ms on. The test for empty comes first
        // because front() needs an element.
        if (view.plays.empty() || record.plays[static_cast<std::size_t>(view.plays.front())].start_ms >= end_ms)
            continue;
        model.sounds.push_back(sound_of(record, i, end_ms));
    }
    place_in_rows(&model);
    for (TraceLine& line : parse_trace(trace)) {
        // A line at exactly end_ms is kept, though a sound starting then is not.
        if (line.ms > end_ms) continue;
        static const char kStage[] = "OBJECTIVE EVENT stage=";
        if (starts_with(line.text, kStage)) {
            // sizeof counts the closing '\0', hence the - 1. The stage is what stands before the
            // next space, or the whole rest without one.
            const std::string stage = line.text.substr(sizeof kStage - 1);
            model.stages.push_back(TimelineMark{line.ms, stage.substr(0, stage.find(' '))});
        }
        // Moves the text away, so the stage has to be read from it first.
        model.log.push_back(std::move(line));
    }
    read_failures(&model);
    read_game(&model);
    return model;
}

// Cuts a text to a width, taking each byte as one character of char_px. 20 characters of 6 px in
// 50 px: 50 / 6 - 1 = 7.3, so 7 characters and the ellipsis, 48 px.
std::string fit_label(const std::string& text, double width, double char_px)
{
    if (static_cast<double>(text.size()) * char_px <= width) return text;
    const double fits = width / char_px - 1;  // the ellipsis takes one
    // Fewer than two characters beside the ellipsis give no label at all.
    if (fits < 2) return std::string();
    // The ellipsis in Windows-1252, as the names are.
    return text.substr(0, static_cast<std::size_t>(fits)) + "\x85";
}

// Hours appear only from 3600 s on, and the first number is not padded: 65000 ms is "1:05",
// 3725042 ms is "1:02:05", or "1:02:05.042" with ms_digits. The milliseconds are cut off, not
// rounded.
std::string clock_text(std::uint64_t ms, bool ms_digits)
{
    const std::uint64_t s = ms / 1000;
    char buffer[48];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    std::string text = buffer;
    if (ms_digits) {
        std::snprintf(buffer, sizeof buffer, ".%03llu", static_cast<unsigned long long>(ms % 1000));
        text += buffer;
    }
    return text;
}
