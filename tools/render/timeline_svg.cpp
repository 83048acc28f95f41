#include "tools/render/timeline_svg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "tools/render/markup_text.h"
#include "tools/render/output_file.h"
#include "tools/render/timeline_model.h"

namespace {

constexpr double kLabelWidth = 170;
constexpr double kRightMargin = 60;  // room for the last tick's label
constexpr double kStageRowY = 40;
constexpr double kAxisY = 76;
constexpr double kLanesY = 80;
constexpr double kLaneHeight = 30;
constexpr double kBarInset = 4;
constexpr double kBarHeight = 22;
// Wide enough to read a five-minute mission on one screen and never wider,
// however long the run: a longer run gets a coarser scale.
constexpr double kTargetPlotWidth = 2400;
constexpr double kMaxPixelsPerSecond = 40;
// What a character of the bar and stage labels takes, generously: a label
// is cut to the room it has, so it never runs into the next one.
constexpr double kCharPx = 7;
// Marks closer than this share one mark (and one hover text).
constexpr double kMergePx = 3;
// A merged mark's hover text names at most this many log lines.
constexpr std::size_t kHoverLines = 40;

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
    ".failed{fill:#d03030}.failtext{fill:#a02020;font-size:10.5px}"
    ".log{fill:#8a8f98}.logbad{fill:#d03030}";

std::string num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

std::string seconds_text(std::uint64_t ms)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return buffer;
}

struct Scale {
    double px_per_s;
    double x(double ms) const { return kLabelWidth + ms / 1000.0 * px_per_s; }
    double x(std::uint64_t ms) const { return x(static_cast<double>(ms)); }
};

// Milliseconds between labelled ticks: the first step that keeps them
// ~70 px apart, from seconds to days.
std::uint64_t tick_step_ms(double px_per_s)
{
    static const std::uint64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                           600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    for (std::uint64_t s : kSteps)
        if (static_cast<double>(s) * px_per_s >= 70) return s * 1000;
    return 7 * 86400 * 1000ull;
}

// The legend's line: the three kinds of bar, the stop edge, the stage line
// and the counts. Its width is estimated at 7 px a character (11 px sans-serif)
// and returned in *right when given.
std::string legend(double y, std::size_t sound_count, std::size_t shown_lines, double* right)
{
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
        x += 18 + 7.0 * static_cast<double>(std::strlen(k.text)) + 20;
    }
    svg += "<line class=\"cut\" x1=\"" + num(x + 7) + "\" y1=\"" + num(y - 10) + "\" x2=\"" + num(x + 7) + "\" y2=\"" +
           num(y + 2) + "\"/><text x=\"" + num(x + 14) + "\" y=\"" + num(y) + "\">stopped</text>\n";
    x += 90;
    svg += "<line class=\"stage\" x1=\"" + num(x + 7) + "\" y1=\"" + num(y - 10) + "\" x2=\"" + num(x + 7) +
           "\" y2=\"" + num(y + 2) + "\"/><text x=\"" + num(x + 14) + "\" y=\"" + num(y) + "\">stage event</text>\n";
    x += 110;
    const std::string counts = std::to_string(sound_count) + (sound_count == 1 ? " sound" : " sounds") + ", " +
                               std::to_string(shown_lines) + " log lines (hover a mark to read it)";
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\">" + counts + "</text>\n";
    if (right) *right = x + 7.0 * static_cast<double>(counts.size()) + 10;
    return svg;
}

// Where each lane begins, lane after lane, each as high as its rows.
struct LaneLayout {
    double top[kTimelineLaneCount] = {};
    double bottom = kLanesY;
};

LaneLayout lay_out(const TimelineModel& model)
{
    LaneLayout layout;
    for (int lane = 0; lane < kTimelineLaneCount; ++lane) {
        layout.top[lane] = layout.bottom;
        if (model.shows(lane)) layout.bottom += model.rows[lane] * kLaneHeight;
    }
    return layout;
}

// A sound's passes, one rectangle each, but passes closer than a pixel to
// the one before are drawn together, so a day of a short loop stays a bar.
std::string sound_bar(const TimelineSound& sound, const Scale& scale, double top, double* first_x)
{
    const double bottom = top + kBarHeight;
    const std::string kind = sound.route;
    std::string body;
    auto level = [&](int volume) { return bottom - kBarHeight * volume / 1000.0; };
    std::size_t i = 0;
    *first_x = scale.x(sound.start_ms);
    while (i < sound.passes.size()) {
        const TimelinePass& first = sound.passes[i];
        std::uint64_t stop = first.end_ms;
        bool cut = first.cut;
        std::size_t j = i + 1;
        while (j < sound.passes.size() && scale.x(sound.passes[j].start_ms) - scale.x(stop) < 1.0) {
            stop = std::max(stop, sound.passes[j].end_ms);
            cut = sound.passes[j].cut;
            ++j;
        }
        const double x0 = scale.x(first.start_ms);
        const double x1 = std::max(scale.x(stop), x0 + 1.0);
        body += "<rect class=\"seg-" + kind + "\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" +
                num(x1 - x0) + "\" height=\"" + num(kBarHeight) + "\"/>";
        // The volume as a stepped area: each command holds until the next;
        // steps within a pixel are drawn as the last of them.
        int volume = volume_at(sound.volumes, first.start_ms);
        std::string d = "M" + num(x0) + " " + num(bottom) + "L" + num(x0) + " " + num(level(volume));
        double last_x = x0;
        for (const VolumeStep& v : sound.volumes) {
            if (v.time_ms <= first.start_ms) continue;
            if (v.time_ms >= stop) break;
            const double x = scale.x(v.time_ms);
            if (x - last_x >= 0.5) {
                d += "L" + num(x) + " " + num(level(volume));
                last_x = x;
            }
            d += "L" + num(last_x) + " " + num(level(v.volume));
            volume = v.volume;
        }
        d += "L" + num(x1) + " " + num(level(volume)) + "L" + num(x1) + " " + num(bottom) + "Z";
        body += "<path class=\"vol-" + kind + "\" d=\"" + d + "\"/>";
        if (cut)
            body += "<line class=\"cut\" x1=\"" + num(x1) + "\" y1=\"" + num(top) + "\" x2=\"" + num(x1) + "\" y2=\"" +
                    num(bottom) + "\"/>";
        body += "\n";
        i = j;
    }
    for (const PausedSpan& span : sound.pauses) {
        const double x0 = scale.x(span.start_ms);
        body += "<rect class=\"paused\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" +
                num(std::max(scale.x(span.end_ms) - x0, 1.0)) + "\" height=\"" + num(kBarHeight) + "\"/>\n";
    }
    return body;
}

// The room a label at x has: up to the next item of its row, or the end.
double room(double x, double next_x)
{
    return next_x - x - 6;
}

// Where everything of one picture goes.
struct Canvas {
    const TimelineModel& model;
    const LaneLayout& layout;
    Scale scale;
    std::uint64_t end_ms;
    double plot_right;  // the run's end
    double width;
    double game_y;  // the game's row, when shown
    double log_y;   // the log's row
};

// Lanes, named for what they hold, with the channels behind them. Returns
// how many were drawn (their shading alternates).
int draw_lanes(const Canvas& c, std::string* svg)
{
    int shade = 0;
    for (int lane = 0; lane < kTimelineLaneCount; ++lane) {
        if (!c.model.shows(lane)) continue;
        const double y = c.layout.top[lane];
        *svg += "<rect class=\"lane" + std::to_string(shade++ % 2) + "\" x=\"0\" y=\"" + num(y) + "\" width=\"" +
                num(c.width) + "\" height=\"" + num(c.model.rows[lane] * kLaneHeight) + "\"/>\n";
        *svg += "<text class=\"alias\" x=\"8\" y=\"" + num(y + 13) + "\">" + timeline_lane_name(lane).name + "</text>";
        *svg += "<text class=\"role\" x=\"8\" y=\"" + num(y + 25) + "\">" + timeline_lane_name(lane).holds +
                "</text>\n";
    }
    return shade;
}

// The time axis, with a grid line at every labelled tick.
void draw_axis(const Canvas& c, std::string* svg)
{
    const std::uint64_t step = tick_step_ms(c.scale.px_per_s);
    *svg += "<line class=\"axis\" x1=\"" + num(kLabelWidth) + "\" y1=\"" + num(kAxisY) + "\" x2=\"" +
            num(c.plot_right) + "\" y2=\"" + num(kAxisY) + "\"/>\n";
    for (std::uint64_t ms = 0; ms <= c.end_ms; ms += step) {
        const double x = c.scale.x(ms);
        *svg += "<line class=\"grid\" x1=\"" + num(x) + "\" y1=\"" + num(kAxisY - 4) + "\" x2=\"" + num(x) +
                "\" y2=\"" + num(c.log_y + kBarHeight) + "\"/>";
        *svg += "<text class=\"tick\" x=\"" + num(x + 2) + "\" y=\"" + num(kAxisY - 6) + "\">" + clock_text(ms, false) +
                "</text>\n";
    }
}

// Where the next sound of each sound's row begins (the picture's width
// for the last of its row): its label is cut to the room before it.
std::vector<double> next_in_row(const Canvas& c)
{
    const std::vector<TimelineSound>& sounds = c.model.sounds;
    std::vector<std::size_t> order(sounds.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&](std::size_t i) { return std::make_tuple(sounds[i].lane, sounds[i].row, sounds[i].start_ms); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<double> next_x(sounds.size(), c.width);
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const TimelineSound& a = sounds[order[k]];
        const TimelineSound& b = sounds[order[k + 1]];
        if (a.lane == b.lane && a.row == b.row) next_x[order[k]] = c.scale.x(b.start_ms);
    }
    return next_x;
}

// Each sound: its passes, the volume as the filled height, a red edge where
// it was cut, its file name cut to the room before the next sound of its
// row (the whole of it on hover).
void draw_sounds(const Canvas& c, std::string* svg)
{
    const std::vector<double> next_x = next_in_row(c);
    for (std::size_t i = 0; i < c.model.sounds.size(); ++i) {
        const TimelineSound& sound = c.model.sounds[i];
        const double top = c.layout.top[sound.lane] + sound.row * kLaneHeight + kBarInset;
        double first_x = 0;
        const std::string body = sound_bar(sound, c.scale, top, &first_x);
        const std::string label = fit_label(sound.name, room(first_x + 3, next_x[i]), kCharPx);
        *svg += "<g class=\"sound\"><title>" + xml_text(sound.detail) + "</title>\n" + body;
        if (!label.empty())
            *svg += "<text class=\"name\" x=\"" + num(first_x + 3) + "\" y=\"" + num(top + 15) + "\">" +
                    xml_text(label) + "</text>";
        *svg += "</g>\n";
    }
}

// Each failed start: a red mark in its own lane, the file named as room
// allows, the log's reason on hover.
void draw_failures(const Canvas& c, std::string* svg)
{
    const std::vector<TimelineFailure>& failures = c.model.failures;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const TimelineFailure& f = failures[i];
        const double x = c.scale.x(f.ms);
        const double next = i + 1 < failures.size() ? c.scale.x(failures[i + 1].ms) : c.plot_right + kRightMargin;
        const double top = c.layout.top[kLaneFailed] + kBarInset;
        const std::string label = fit_label(f.name, room(x + 4, next), kCharPx);
        *svg += "<g class=\"failure\"><title>" + xml_text(seconds_text(f.ms) + "  " + f.reason) +
                "</title><rect class=\"failed\" x=\"" + num(x - 1.5) + "\" y=\"" + num(top) +
                "\" width=\"3\" height=\"" + num(kBarHeight) + "\"/>";
        if (!label.empty())
            *svg += "<text class=\"failtext\" x=\"" + num(x + 4) + "\" y=\"" + num(top + 15) + "\">" + xml_text(label) +
                    "</text>";
        *svg += "</g>\n";
    }
}

// The stage events: a line across every lane, "stage N" above it, or just
// N, or nothing where the next stage comes too soon.
void draw_stages(const Canvas& c, std::string* svg)
{
    const std::vector<TimelineMark>& stages = c.model.stages;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const TimelineMark& stage = stages[i];
        const double x = c.scale.x(stage.ms);
        const double next = i + 1 < stages.size() ? c.scale.x(stages[i + 1].ms) : c.width;
        std::string label = "stage " + stage.text;
        if (static_cast<double>(label.size()) * kCharPx > room(x + 3, next))
            label = fit_label(stage.text, room(x + 3, next), kCharPx);
        *svg += "<g class=\"stagemark\"><title>" + xml_text(seconds_text(stage.ms) + "  stage " + stage.text) +
                "</title><line class=\"stage\" x1=\"" + num(x) + "\" y1=\"" + num(kStageRowY - 10) + "\" x2=\"" +
                num(x) + "\" y2=\"" + num(c.log_y + kBarHeight) + "\"/>";
        if (!label.empty())
            *svg += "<text class=\"stagetext\" x=\"" + num(x + 3) + "\" y=\"" + num(kStageRowY) + "\">" +
                    xml_text(label) + "</text>";
        *svg += "</g>\n";
    }
}

// The game's row: its pauses as grey spans, each slider move as a mark.
// Slider labels take the row's upper and lower line in turn, each cut to
// the room before the next label on its line.
void draw_game_row(const Canvas& c, int shade, std::string* svg)
{
    const double y = c.game_y;
    *svg += "<rect class=\"lane" + std::to_string(shade % 2) + "\" x=\"0\" y=\"" + num(y) + "\" width=\"" +
            num(c.width) + "\" height=\"" + num(kLaneHeight) + "\"/>\n";
    *svg += "<text class=\"alias\" x=\"8\" y=\"" + num(y + 13) + "\">game</text>";
    *svg += "<text class=\"role\" x=\"8\" y=\"" + num(y + 25) + "\">pause, menu, sliders</text>\n";
    for (const TimelinePausedSpan& span : c.model.game_paused) {
        const double x0 = c.scale.x(span.start_ms);
        *svg += "<g><title>" +
                xml_text("game paused " + seconds_text(span.start_ms) + " to " + seconds_text(span.end_ms)) +
                "</title><rect class=\"paused\" x=\"" + num(x0) + "\" y=\"" + num(y + kBarInset) + "\" width=\"" +
                num(std::max(c.scale.x(span.end_ms) - x0, 1.0)) + "\" height=\"" + num(kBarHeight) + "\"/></g>\n";
    }
    const std::vector<TimelineMark>& sliders = c.model.sliders;
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const TimelineMark& slider = sliders[i];
        const double x = c.scale.x(slider.ms);
        const int line = static_cast<int>(i % 2);
        const double next = i + 2 < sliders.size() ? c.scale.x(sliders[i + 2].ms) : c.width;
        const std::string label = fit_label(slider.text, room(x + 2, next), kCharPx);
        *svg += "<g><title>" + xml_text(seconds_text(slider.ms) + "  slider: " + slider.text) +
                "</title><line class=\"axis\" x1=\"" + num(x) + "\" y1=\"" + num(y + kBarInset) + "\" x2=\"" + num(x) +
                "\" y2=\"" + num(y + kBarInset + kBarHeight) + "\"/>";
        if (!label.empty())
            *svg += "<text class=\"slider\" x=\"" + num(x + 2) + "\" y=\"" + num(y + 13 + 11 * line) + "\">" +
                    xml_text(label) + "</text>";
        *svg += "</g>\n";
    }
}

// The log: lines written within a few pixels of each other share a mark.
void draw_log(const Canvas& c, std::string* svg)
{
    const std::vector<TraceLine>& log = c.model.log;
    *svg += "<text class=\"alias\" x=\"8\" y=\"" + num(c.log_y + 15) + "\">log</text>\n";
    for (std::size_t i = 0; i < log.size();) {
        const double x = c.scale.x(log[i].ms);
        std::size_t j = i;
        std::string text;
        bool bad = false;
        while (j < log.size() && c.scale.x(log[j].ms) - x < kMergePx) {
            if (j - i < kHoverLines) text += (j > i ? "\n" : "") + seconds_text(log[j].ms) + "  " + log[j].text;
            bad = bad || log[j].text.find("FAIL") != std::string::npos ||
                  log[j].text.find("ERROR") != std::string::npos;
            ++j;
        }
        if (j - i > kHoverLines) text += "\n\x85 and " + std::to_string(j - i - kHoverLines) + " more lines";
        *svg += "<g><title>" + xml_text(text) + "</title><rect class=\"" + std::string(bad ? "logbad" : "log") +
                "\" x=\"" + num(x - 1) + "\" y=\"" + num(c.log_y) + "\" width=\"2\" height=\"" + num(kBarHeight) +
                "\"/></g>\n";
        i = j;
    }
}

}  // namespace

std::string timeline_svg(std::uint64_t end_ms, const std::string& trace, const std::string& title)
{
    const TimelineModel model = timeline_model(end_ms, trace);
    const LaneLayout layout = lay_out(model);

    const double seconds = std::max<double>(static_cast<double>(end_ms), 1000.0) / 1000.0;
    const Scale scale{std::min(kTargetPlotWidth / seconds, kMaxPixelsPerSecond)};
    const double plot_right = scale.x(end_ms);
    double legend_right = 0;
    legend(0, model.sounds.size(), model.log.size(), &legend_right);
    // However short the run, the picture is wide enough for its legend.
    const double width = std::max(plot_right + kRightMargin, legend_right);
    const double log_y = layout.bottom + (model.game_row ? kLaneHeight : 0) + 6;
    const Canvas c{model, layout, scale, end_ms, plot_right, width, layout.bottom, log_y};
    const double legend_y = log_y + kBarHeight + 26;
    const double height = legend_y + 16;

    std::string svg;
    svg.reserve(1 << 16);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
    svg += "<style>" + std::string(kStyle) + "</style>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) + "\" fill=\"#ffffff\"/>\n";
    svg += "<text class=\"title\" x=\"10\" y=\"20\">" + xml_text(title) + " \xE2\x80\x94 0 to " +
           xml_text(clock_text(end_ms, true)) + "</text>\n";
    const int shade = draw_lanes(c, &svg);
    draw_axis(c, &svg);
    draw_sounds(c, &svg);
    draw_failures(c, &svg);
    draw_stages(c, &svg);
    if (model.game_row) draw_game_row(c, shade, &svg);
    draw_log(c, &svg);
    svg += "<line class=\"end\" x1=\"" + num(plot_right) + "\" y1=\"" + num(kAxisY - 4) + "\" x2=\"" + num(plot_right) +
           "\" y2=\"" + num(log_y + kBarHeight) + "\"/>\n";
    svg += legend(legend_y, model.sounds.size(), model.log.size(), nullptr);
    svg += "</svg>\n";
    return svg;
}

bool write_timeline(const std::string& path, const char* label, std::uint64_t end_ms, const std::string& trace,
                    const std::string& title, std::string* error)
{
    return write_output(path, timeline_svg(end_ms, trace, title), label, error);
}
