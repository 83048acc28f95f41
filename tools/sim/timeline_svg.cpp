/*
 * Draws one replayed run as a standalone SVG picture and writes it to disk. timeline_svg turns the
 * trace text into a sound record and a list of log lines, fixes the scale and the row positions,
 * then appends the shapes to one string. SVG paints in document order, so lane backgrounds and
 * grid come first and the bars, stage lines and marks land on top. Besides the trace it reads the
 * global state of the simulated world: sim.events for pauses and sliders, sim_sound.sources for
 * each sound's route and audio format. The picture must therefore be made while that state still
 * belongs to the run that produced the trace.
 */
#include "tools/sim/timeline_svg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "tools/sim/sound_record.h"

namespace {

// The plot starts at this x. The strip to its left holds each row's alias and role, so time 0 is
// drawn at x = 170.
constexpr double kLabelWidth = 170;
constexpr double kRightMargin = 60;  // room for the last tick's label
constexpr double kStageRowY = 34;
constexpr double kAxisY = 76;
constexpr double kLanesY = 80;
constexpr double kLaneHeight = 30;
// Inset, bar and inset again fill a lane exactly: 4 + 22 + 4 = 30. Changing one of the three means
// adjusting another, or bars leave their lane or sit off centre.
constexpr double kBarInset = 4;
constexpr double kBarHeight = 22;
// Wide enough to read a five-minute mission on one screen, never so wide or
// narrow that a bar or an hour becomes unreadable.
constexpr double kTargetPlotWidth = 2400;
// With the target width of 2400 px, this lower limit takes effect for runs over 600 s and the
// upper one for runs under 60 s. An hour at 4 px/s gives a plot 14400 px wide.
constexpr double kMinPixelsPerSecond = 4;
constexpr double kMaxPixelsPerSecond = 40;

// The class names here are a contract with the drawing code below, which builds names such as
// seg-mci and vol-mci from the result of route_class. The text goes into the style element without
// passing through xml(), so it must contain no < or &.
constexpr const char* kStyle =
    "text{font-family:sans-serif;font-size:11px;fill:#1d2430}"
    ".title{font-size:15px;font-weight:bold}.alias{font-weight:bold}.role{font-size:9.5px;fill:#6a7280}"
    ".tick{font-size:10px;fill:#5a6270}.lane0{fill:#f4f6f9}.lane1{fill:#ffffff}"
    ".grid{stroke:#dfe3ea;stroke-width:1}.axis{stroke:#7a8290;stroke-width:1}"
    ".stage{stroke:#e07b00;stroke-width:1.5;stroke-dasharray:5 3}.stagetext{fill:#b35f00;font-weight:bold}"
    ".end{stroke:#1d2430;stroke-width:1.5}"
    ".seg-mci{fill:#d7e5f8;stroke:#3b7dd8}.vol-mci{fill:#3b7dd8;fill-opacity:.5}"
    ".seg-wav{fill:#d5efe0;stroke:#2f9e5b}.vol-wav{fill:#2f9e5b;fill-opacity:.5}"
    ".seg-ram{fill:#eadff5;stroke:#8a55c4}.vol-ram{fill:#8a55c4;fill-opacity:.5}"
    ".cut{stroke:#c0392b;stroke-width:2}.name{font-size:10.5px}"
    ".paused{fill:#9aa0aa;fill-opacity:.35;stroke:#6a7280;stroke-dasharray:3 2}"
    ".slider{fill:#5a6270;font-size:9.5px}"
    ".log{fill:#8a8f98}.logbad{fill:#d03030}";

// Windows-1252 (the game's paths and the log are ANSI text) as XML-safe UTF-8.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Writes one code point as one to three bytes. There is no four-byte form, so cp must not exceed
// 0xFFFF, which holds for single bytes and for the 16-bit table above. For example 0xE9 becomes C3
// A9, and 0x20AC becomes E2 82 AC.
void append_utf8(std::string* out, std::uint32_t cp)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts byte by byte, so the input must be single-byte text: a string that is already UTF-8
// would be encoded a second time. Both quote characters are escaped too, which makes the result
// fit for attribute values as well as element text.
std::string xml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Line breaks survive because the hover texts use them to separate their lines. Other
        // control characters, tab included, fall to the default case and are replaced.
        case '\n': out += '\n'; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                append_utf8(&out, 0xFFFD);  // no control characters in XML 1.0
            } else if (c >= 0x80 && c < 0xA0) {
                append_utf8(&out, kCp1252High[c - 0x80]);
            } else {
                // Plain ASCII and the bytes from 0xA0 up have the same value in Windows-1252 and
                // Unicode, so they need no table.
                append_utf8(&out, c);
            }
        }
    }
    return out;
}

// Coordinates keep one decimal, which is 2.5 ms at 40 px/s and 25 ms at 4 px/s. The decimal
// separator comes from the C locale, and SVG needs a point there.
std::string num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// Works in whole numbers, so no millisecond is lost to rounding. The zero padding matters: 61005
// ms must read "61.005 s", not "61.5 s".
std::string seconds_text(std::uint64_t ms)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return buffer;
}

// The one mapping from run time to a horizontal position. At 8 px/s, 90000 ms lies at 170 + 90 * 8
// = 890.
struct Scale {
    double px_per_s;
    double x(double ms) const { return kLabelWidth + ms / 1000.0 * px_per_s; }
};

// Seconds between labelled ticks: the first step that keeps them ~70 px apart.
std::uint64_t tick_step_s(double px_per_s)
{
    // Must stay in ascending order, since the first step that is wide enough wins. At 8 px/s a
    // step of 5 s gives 40 px and is passed over, while 10 s gives 80 px and is taken. At 40 px/s
    // the answer is 2 s, at 4 px/s it is 30 s.
    static const std::uint64_t kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (std::uint64_t s : kSteps)
        if (s * px_per_s >= 70) return s;
    return 7200;
}

// Picks the suffix of the style classes and so the bar's colour. The MCI route decides by itself,
// whatever the extension; otherwise a .wav ending in any letter case gives "wav", and everything
// else, an empty path included, gives "ram". The result is a string literal, so callers may keep
// the pointer but must compare it by content.
const char* route_class(const SimSoundSource& s, const std::string& path)
{
    if (s.route == SimRoute::mci) return "mci";
    // A path shorter than four characters is taken whole, so substr never gets a start past the
    // end.
    std::string tail = path.substr(path.size() >= 4 ? path.size() - 4 : 0);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return tail == ".wav" ? "wav" : "ram";
}

// What the game did that the plugin follows, from the scenario's events: the
// spans in which it was paused (the pause key or the menu) and every move of
// a volume slider.
struct GameRow {
    // A span still open when the run ends keeps kOpenEnd as its end, so whoever draws it has to
    // clamp it to the end of the run.
    std::vector<PausedSpan> paused;
    struct Slider {
        std::uint64_t ms;
        std::string text;
    };
    std::vector<Slider> sliders;
    // True once a pause, menu or slider event was seen. It decides whether the picture gets a game
    // row at all, and with it the height.
    bool any = false;
};

// Pause key and menu are tracked separately and joined, so overlapping ones make a single span.
// With the key on at 10 s, menu on at 12 s, key off at 15 s and menu off at 20 s, the result is
// one span from 10 s to 20 s.
GameRow game_row(std::uint64_t end_ms)
{
    GameRow row;
    int user_pause = 0;
    int menu = 0;
    for (const SimEvent& e : sim.events) {
        // Stopping at the first later event relies on sim.events being in time order.
        if (e.time_ms > end_ms) break;
        // Has to be taken before the switch changes either flag, because a span opens or closes
        // only where the joined state flips. A repeated pause event therefore opens no second
        // span.
        const bool was_paused = user_pause || menu;
        switch (e.kind) {
        case SimEventKind::pause: user_pause = e.number != 0; break;
        case SimEventKind::menu: menu = e.number != 0; break;
        case SimEventKind::radio_volume:
            row.sliders.push_back({e.time_ms, "radio " + std::to_string(e.number)});
            break;
        case SimEventKind::sfx_volume:
            row.sliders.push_back({e.time_ms, "sfx " + std::to_string(e.number)});
            break;
        // This continue belongs to the for loop, so an event of another kind skips the lines below
        // and does not set row.any.
        default: continue;
        }
        row.any = true;
        const bool paused = user_pause || menu;
        if (paused && !was_paused) row.paused.push_back(PausedSpan{e.time_ms, kOpenEnd});
        // back() has an element here: was_paused can be true only after an earlier event opened a
        // span.
        if (!paused && was_paused) row.paused.back().end_ms = e.time_ms;
    }
    return row;
}

// Builds the hover text of a sound as plain text with line breaks; the caller escapes it.
std::string describe(const SimSoundSource& s, const std::string& path, std::size_t passes)
{
    std::string text = path.empty() ? "(file not named in the log)" : path;
    if (s.route == SimRoute::mci) {
        text += "\nMCI " + s.driver + ", alias " + s.name;
    } else {
        text += std::string("\nwaveOut ") + (std::strcmp(route_class(s, path), "wav") == 0
                                                  ? "WAV at its recorded level"
                                                  : "decoded MP3, volume in its samples");
    }
    text += ", " + std::to_string(s.audio.rate) + " Hz, " +
            (s.audio.channels == 1 ? std::string("mono") : std::to_string(s.audio.channels) + " channels");
    text += "\n" + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
    return text;
}

// The legend's line: the three kinds of bar, the stop edge, the stage line
// and the counts. Its width is estimated at 7 px a character (11 px sans-serif)
// and returned in *right when given.
std::string legend(double y, int sound_count, std::size_t shown_lines, double* right)
{
    // Each kind must match a suffix that route_class returns, or the legend's swatch loses the
    // colour of the bars it explains.
    struct Key {
        const char* kind;
        const char* text;
    };
    static const Key kKeys[] = {{"mci", "MCI (filled height: setaudio volume)"},
                                {"wav", "WAV on waveOut (recorded level)"},
                                {"ram", "decoded MP3 on waveOut (volume in samples)"}};
    std::string svg;
    double x = 10;
    for (const Key& k : kKeys) {
        svg += "<rect class=\"seg-" + std::string(k.kind) + "\" x=\"" + num(x) + "\" y=\"" + num(y - 10) +
               "\" width=\"14\" height=\"12\"/><text x=\"" + num(x + 18) + "\" y=\"" + num(y) + "\">" + k.text +
               "</text>\n";
        // Swatch and gap, the estimated text width, then the space before the next key. The first
        // text has 36 characters, so the second key starts at 10 + 18 + 252 + 20 = 300.
        x += 18 + 7.0 * static_cast<double>(std::strlen(k.text)) + 20;
    }
    svg += "<line class=\"cut\" x1=\"" + num(x + 7) + "\" y1=\"" + num(y - 10) + "\" x2=\"" + num(x + 7) +
           "\" y2=\"" + num(y + 2) + "\"/><text x=\"" + num(x + 14) + "\" y=\"" + num(y) + "\">stopped</text>\n";
    x += 90;
    svg += "<line class=\"stage\" x1=\"" + num(x + 7) + "\" y1=\"" + num(y - 10) + "\" x2=\"" + num(x + 7) +
           "\" y2=\"" + num(y + 2) + "\"/><text x=\"" + num(x + 14) + "\" y=\"" + num(y) +
           "\">stage event</text>\n";
    x += 110;
    const std::string counts = std::to_string(sound_count) + (sound_count == 1 ? " sound" : " sounds") + ", " +
                               std::to_string(shown_lines) + " log lines (hover a mark to read it)";
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\">" + counts + "</text>\n";
    if (right) *right = x + 7.0 * static_cast<double>(counts.size()) + 10;
    return svg;
}

// The width the legend needs: the counts it shows are those the picture
// will draw.
double legend_width(const SoundRecord& record, const std::vector<TraceLine>& lines, std::uint64_t end_ms)
{
    // Both counts follow the conditions of the drawing loops: a sound counts when its first pass
    // starts before the end, a log line when it is written no later than the end. If one side
    // changes, the other must too, or the reserved width no longer fits the legend drawn.
    int sounds = 0;
    for (const SoundSourceView& view : record.sources)
        if (!view.plays.empty() && record.plays[static_cast<std::size_t>(view.plays.front())].start_ms < end_ms) ++sounds;
    std::size_t shown = 0;
    for (const TraceLine& line : lines)
        if (line.ms <= end_ms) ++shown;
    double right = 0;
    // Called only for its measurement; the SVG text it returns is dropped.
    legend(0, sounds, shown, &right);
    return right;
}

}  // namespace

std::string timeline_svg(std::uint64_t end_ms, const std::string& trace, const std::string& title)
{
    // The same trace is read in two ways: as sounds with their passes, volumes and pauses for the
    // bars, and as plain timed lines for the stage events and the log row.
    const SoundRecord record = read_sound_record(trace);
    const std::vector<TraceLine> lines = parse_trace(trace);

    // The lane for other sounds appears only when one of them was played. The lane number of each
    // played sound must stay below lanes, because it indexes the previous vector further down.
    bool other_used = false;
    for (const SoundSourceView& v : record.sources) other_used = other_used || (v.lane == kOtherLane && !v.plays.empty());
    const int lanes = kLaneCount + (other_used ? 1 : 0);
    const GameRow game = game_row(end_ms);

    // Counting at least one second keeps a run of 0 ms from dividing by zero. Only the scale uses
    // this value; the plot's right edge comes from the real end.
    const double seconds = std::max<double>(static_cast<double>(end_ms), 1000.0) / 1000.0;
    const Scale scale{std::clamp(kTargetPlotWidth / seconds, kMinPixelsPerSecond, kMaxPixelsPerSecond)};
    const double plot_right = scale.x(static_cast<double>(end_ms));
    // However short the run, the picture is wide enough for its legend.
    const double width = std::max(plot_right + kRightMargin, legend_width(record, lines, end_ms));
    const double lanes_bottom = kLanesY + lanes * kLaneHeight;
    // From here down the rows stack: game, log, legend. The game row sits directly under the lanes
    // and adds its 30 px only when there is something to show, so the rows below move up without
    // it.
    const double game_y = lanes_bottom;
    const double log_y = lanes_bottom + (game.any ? kLaneHeight : 0) + 6;
    const double legend_y = log_y + kBarHeight + 26;
    const double height = legend_y + 16;

    std::string svg;
    svg.reserve(1 << 16);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
    svg += "<style>" + std::string(kStyle) + "</style>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) + "\" fill=\"#ffffff\"/>\n";
    // The dash is already written as UTF-8 bytes and stays outside xml(), which would take its
    // three bytes for three separate characters.
    svg += "<text class=\"title\" x=\"10\" y=\"20\">" + xml(title) + " \xE2\x80\x94 0 to " + seconds_text(end_ms) +
           "</text>\n";

    // Lanes, with their channel's alias and role.
    for (int lane = 0; lane < lanes; ++lane) {
        const double y = kLanesY + lane * kLaneHeight;
        svg += "<rect class=\"lane" + std::to_string(lane % 2) + "\" x=\"0\" y=\"" + num(y) + "\" width=\"" +
               num(width) + "\" height=\"" + num(kLaneHeight) + "\"/>\n";
        svg += "<text class=\"alias\" x=\"8\" y=\"" + num(y + 13) + "\">" + lane_name(lane).alias + "</text>";
        svg += "<text class=\"role\" x=\"8\" y=\"" + num(y + 25) + "\">" + lane_name(lane).role + "</text>\n";
    }

    // The time axis in seconds, with a grid line at every labelled tick.
    const std::uint64_t step = tick_step_s(scale.px_per_s);
    svg += "<line class=\"axis\" x1=\"" + num(kLabelWidth) + "\" y1=\"" + num(kAxisY) + "\" x2=\"" + num(plot_right) +
           "\" y2=\"" + num(kAxisY) + "\"/>\n";
    // A tick that falls exactly on the end of the run is still drawn, with its label reaching into
    // the right margin.
    for (std::uint64_t s = 0; s * 1000 <= end_ms; s += step) {
        const double x = scale.x(static_cast<double>(s * 1000));
        svg += "<line class=\"grid\" x1=\"" + num(x) + "\" y1=\"" + num(kAxisY - 4) + "\" x2=\"" + num(x) +
               "\" y2=\"" + num(log_y + kBarHeight) + "\"/>";
        svg += "<text class=\"tick\" x=\"" + num(x + 2) + "\" y=\"" + num(kAxisY - 6) + "\">" + std::to_string(s) +
               " s</text>\n";
    }

    // Each sound: its passes as segments, the volume in force as the filled
    // height, a red edge where it was cut, its file name across the bar.
    // A name may run on past a short bar, up to where the lane's next sound
    // begins (a channel plays one sound at a time, so bars never overlap).
    std::vector<double> name_limit(record.sources.size(), plot_right);
    // Holds, for each lane, the index of the last sound seen there, or -1. When the next one in
    // that lane turns up, its start becomes the name limit of the one before, which relies on the
    // sources of a lane being in order of their start.
    std::vector<int> previous(static_cast<std::size_t>(lanes), -1);
    for (std::size_t i = 0; i < record.sources.size(); ++i) {
        const SoundSourceView& view = record.sources[i];
        if (view.plays.empty()) continue;
        const double x = scale.x(static_cast<double>(record.plays[static_cast<std::size_t>(view.plays.front())].start_ms));
        int& before = previous[static_cast<std::size_t>(view.lane)];
        if (before >= 0) name_limit[static_cast<std::size_t>(before)] = x;
        before = static_cast<int>(i);
    }

    int clip = 0;
    int sound_count = 0;
    for (std::size_t i = 0; i < record.sources.size(); ++i) {
        const SoundSourceView& view = record.sources[i];
        if (view.plays.empty()) continue;
        // The record and the simulated world are matched by position: source i of the one is
        // source i of the other. Skipped entries must therefore still advance i.
        const SimSoundSource& source = sim_sound.sources[i];
        if (record.plays[static_cast<std::size_t>(view.plays.front())].start_ms >= end_ms) continue;
        const char* kind = route_class(source, view.path);
        const double top = kLanesY + view.lane * kLaneHeight + kBarInset;
        const double bottom = top + kBarHeight;
        std::string body;
        // Both start at the opposite edge of the plot, so the first pass drawn replaces them
        // through min and max.
        double first_x = plot_right;
        double last_x = kLabelWidth;
        for (int index : view.plays) {
            const SoundPlay& p = record.plays[static_cast<std::size_t>(index)];
            if (p.start_ms >= end_ms) continue;
            // A pass that was not stopped ends when its frames run out: 441000 frames at 44100 Hz
            // last 10000 ms. The lower bound of 1 on the rate prevents a division by zero.
            double stop = p.stopped ? static_cast<double>(p.stop_ms)
                                    : static_cast<double>(p.start_ms) +
                                          static_cast<double>(p.frames) * 1000.0 / std::max(source.audio.rate, 1u);
            // A pass ended by a hold gets no red edge, since the grey span shows that
            // interruption. A stop after the end of the run is left out because the bar is clipped
            // there.
            const bool cut = p.stopped && !p.held && p.stop_ms <= end_ms;
            stop = std::min(stop, static_cast<double>(end_ms));
            const double x0 = scale.x(static_cast<double>(p.start_ms));
            // Even the shortest pass stays visible as a bar one pixel wide.
            const double x1 = std::max(scale.x(stop), x0 + 1.0);
            first_x = std::min(first_x, x0);
            last_x = std::max(last_x, x1);
            body += "<rect class=\"seg-" + std::string(kind) + "\" x=\"" + num(x0) + "\" y=\"" + num(top) +
                    "\" width=\"" + num(x1 - x0) + "\" height=\"" + num(kBarHeight) + "\"/>";
            // The volume as a stepped area: each command holds until the next.
            auto level = [&](int volume) { return bottom - kBarHeight * volume / 1000.0; };
            // The area opens at the volume in force when the pass starts. Volumes run from 0 to
            // 1000 over the bar's 22 px, so 250 fills 5.5 px from the bottom.
            int volume = volume_at(view.volumes, p.start_ms);
            std::string d = "M" + num(x0) + " " + num(bottom) + "L" + num(x0) + " " + num(level(volume));
            for (const VolumeStep& v : view.volumes) {
                // Steps up to and including the start are covered by the opening volume. The break
                // on the next line needs the steps in time order.
                if (v.time_ms <= p.start_ms) continue;
                if (static_cast<double>(v.time_ms) >= stop) break;
                const double x = scale.x(static_cast<double>(v.time_ms));
                // Two points at the same x make a vertical edge: the old level is carried up to
                // the step, then the new one begins. A single point would draw a slope, as if the
                // volume had faded.
                d += "L" + num(x) + " " + num(level(volume)) + "L" + num(x) + " " + num(level(v.volume));
                volume = v.volume;
            }
            d += "L" + num(x1) + " " + num(level(volume)) + "L" + num(x1) + " " + num(bottom) + "Z";
            body += "<path class=\"vol-" + std::string(kind) + "\" d=\"" + d + "\"/>";
            if (cut)
                body += "<line class=\"cut\" x1=\"" + num(x1) + "\" y1=\"" + num(top) + "\" x2=\"" + num(x1) +
                        "\" y2=\"" + num(bottom) + "\"/>";
            body += "\n";
        }
        // Where the game's pause held it: between its passes, greyed.
        for (const PausedSpan& span : view.pauses) {
            if (span.start_ms >= end_ms) continue;
            const double x0 = scale.x(static_cast<double>(span.start_ms));
            // The min also closes a span that was still open when the run ended.
            const double x1 = scale.x(static_cast<double>(std::min(span.end_ms, end_ms)));
            body += "<rect class=\"paused\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" +
                    num(std::max(x1 - x0, 1.0)) + "\" height=\"" + num(kBarHeight) + "\"/>\n";
            last_x = std::max(last_x, x1);
        }
        const std::string id = "c" + std::to_string(clip++);
        // When the log named no file, the bar shows the source's own name instead.
        const std::string name = view.path.empty() ? source.name : file_name_of(view.path);
        svg += "<g class=\"sound\"><title>" + xml(describe(source, view.path, view.plays.size())) + "</title>\n";
        // Cuts the name off 2 px before the lane's next sound, but never short of this sound's own
        // last pass or pause. The id must be unique within the document, which is why clip counts
        // across all lanes.
        svg += "<clipPath id=\"" + id + "\"><rect x=\"" + num(first_x) + "\" y=\"" + num(top) + "\" width=\"" +
               num(std::max(last_x, name_limit[i] - 2) - first_x) + "\" height=\"" + num(kBarHeight) + "\"/></clipPath>\n";
        svg += body;
        svg += "<text class=\"name\" clip-path=\"url(#" + id + ")\" x=\"" + num(first_x + 3) + "\" y=\"" +
               num(top + 15) + "\">" + xml(name) + "</text></g>\n";
        ++sound_count;
    }

    // The stage events: a line across every lane, the stage number above.
    double label_end[2] = {0, 0};
    for (const TraceLine& line : lines) {
        static const char kPrefix[] = "OBJECTIVE EVENT stage=";
        if (line.ms > end_ms || line.text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
        // The stage is the text up to the first blank, or the whole rest when there is none.
        std::string stage = line.text.substr(sizeof kPrefix - 1);
        stage = stage.substr(0, stage.find(' '));
        const double x = scale.x(static_cast<double>(line.ms));
        // A label that would start inside the last one on the upper row moves to the lower row, 14
        // px further down. The width is estimated at 8 px a character, with 7 added for the word
        // "stage", its blank and a gap: stage 12 takes 8 * (2 + 7) = 72 px.
        const int row = x < label_end[0] ? 1 : 0;
        label_end[row] = x + 8.0 * (static_cast<double>(stage.size()) + 7);
        svg += "<g><title>" + xml(seconds_text(line.ms) + "  " + line.text) + "</title><line class=\"stage\" x1=\"" +
               num(x) + "\" y1=\"" + num(kStageRowY + row * 14 - 10) + "\" x2=\"" + num(x) + "\" y2=\"" +
               num(log_y + kBarHeight) + "\"/><text class=\"stagetext\" x=\"" + num(x + 3) + "\" y=\"" +
               num(kStageRowY + row * 14) + "\">stage " + xml(stage) + "</text></g>\n";
    }

    // The game: its pauses as grey spans, each slider move as a mark.
    if (game.any) {
        // Taking lanes as the row's number continues the alternating background of the lanes
        // above.
        svg += "<rect class=\"lane" + std::to_string(lanes % 2) + "\" x=\"0\" y=\"" + num(game_y) + "\" width=\"" +
               num(width) + "\" height=\"" + num(kLaneHeight) + "\"/>\n";
        svg += "<text class=\"alias\" x=\"8\" y=\"" + num(game_y + 13) + "\">game</text>";
        svg += "<text class=\"role\" x=\"8\" y=\"" + num(game_y + 25) + "\">pause, menu, sliders</text>\n";
        for (const PausedSpan& span : game.paused) {
            // An open span ends at the edge of the plot, and the hover text names that same time.
            const std::uint64_t until = std::min(span.end_ms, end_ms);
            const double x0 = scale.x(static_cast<double>(span.start_ms));
            const double x1 = scale.x(static_cast<double>(until));
            svg += "<g><title>" + xml("game paused " + seconds_text(span.start_ms) + " to " + seconds_text(until)) +
                   "</title><rect class=\"paused\" x=\"" + num(x0) + "\" y=\"" + num(game_y + kBarInset) +
                   "\" width=\"" + num(std::max(x1 - x0, 1.0)) + "\" height=\"" + num(kBarHeight) + "\"/></g>\n";
        }
        for (const GameRow::Slider& slider : game.sliders) {
            const double x = scale.x(static_cast<double>(slider.ms));
            svg += "<g><title>" + xml(seconds_text(slider.ms) + "  slider: " + slider.text) +
                   "</title><line class=\"axis\" x1=\"" + num(x) + "\" y1=\"" + num(game_y + kBarInset) +
                   "\" x2=\"" + num(x) + "\" y2=\"" + num(game_y + kBarInset + kBarHeight) +
                   "\"/><text class=\"slider\" x=\"" + num(x + 2) + "\" y=\"" + num(game_y + 15) + "\">" +
                   xml(slider.text) + "</text></g>\n";
        }
    }

    // Every log line, those written in the same millisecond under one mark.
    svg += "<text class=\"alias\" x=\"8\" y=\"" + num(log_y + 15) + "\">log</text>\n";
    std::size_t shown_lines = 0;
    // Each turn handles one group of neighbouring lines with equal time. The inner loop accepts at
    // least line i itself, so j always moves on and the outer loop ends.
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        std::string text;
        bool bad = false;
        while (j < lines.size() && lines[j].ms == lines[i].ms) {
            text += (j > i ? "\n" : "") + seconds_text(lines[j].ms) + "  " + lines[j].text;
            // One failing line colours the whole mark, so it is not hidden by harmless lines of
            // the same millisecond.
            bad = bad || lines[j].text.find("FAIL") != std::string::npos ||
                  lines[j].text.find("ERROR") != std::string::npos;
            ++j;
        }
        // A group after the end is not drawn or counted, yet i still has to move past it below.
        if (lines[i].ms <= end_ms) {
            shown_lines += j - i;
            svg += "<g><title>" + xml(text) + "</title><rect class=\"" + std::string(bad ? "logbad" : "log") +
                   "\" x=\"" + num(scale.x(static_cast<double>(lines[i].ms)) - 1) + "\" y=\"" + num(log_y) +
                   "\" width=\"2\" height=\"" + num(kBarHeight) + "\"/></g>\n";
        }
        i = j;
    }

    svg += "<line class=\"end\" x1=\"" + num(plot_right) + "\" y1=\"" + num(kAxisY - 4) + "\" x2=\"" +
           num(plot_right) + "\" y2=\"" + num(log_y + kBarHeight) + "\"/>\n";

    // These counts match those legend_width measured, so the line fits the width chosen at the
    // top.
    svg += legend(legend_y, sound_count, shown_lines, nullptr);
    svg += "</svg>\n";
    return svg;
}

// The picture is complete in memory before the file is opened, and binary mode keeps its line
// breaks as they are. Returns false with a reason in error when the file cannot be opened or
// written; error is left alone on success.
bool write_timeline(const std::string& path, std::uint64_t end_ms, const std::string& trace, const std::string& title,
                    std::string* error)
{
    const std::string svg = timeline_svg(end_ms, trace, title);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *error = "--timeline: cannot write '" + path + "'";
        return false;
    }
    bool ok = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered data may reach the disk only at this point and fail there.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) *error = "--timeline: writing '" + path + "' failed";
    return ok;
}
