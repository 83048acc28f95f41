/*
 * Builds the report's HTML page as one string, from the replayed run and an optional folder check.
 * report_page turns the run into a timeline model, writes that as JSON beside the check's text and
 * findings and the folder's sounds as base64 MP3, and fill then sets title, style, data, mix and
 * script into the page template. The timeline model also reads the simulator's global state, so
 * the page has to be built while that run is still in place. write_report hands the finished
 * string to write_output.
 */
#include "tools/render/report.h"

#include <utility>
#include <vector>

#include "tools/check/check_report.h"
#include "tools/render/markup_text.h"
#include "tools/render/output_file.h"
#include "tools/render/report_assets.h"
#include "tools/render/report_audio.h"
#include "tools/render/timeline_model.h"

namespace {

// Three bytes make 24 bits, written as four digits of 6 bits each: the bytes 1, 2, 3 give the
// values 0, 16, 8, 3 and so "AQID".
std::string base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounded up to whole groups of three: 4 bytes take (4 + 2) / 3 * 4 = 8 digits.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size() is unsigned: size() - 2 would wrap to a huge number
    // for an input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts a byte of 128 or more could be a negative char, and its sign bits
        // would spill over the other two bytes.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left over, and '=' pads the group to four: the byte 1 alone gives
    // "AQ==", the bytes 1, 2 give "AQI=".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The spans as pairs, such as [[10,20],[30,40]]; no spans give [].
std::string ms_list(const std::vector<PausedSpan>& spans)
{
    std::string out = "[";
    for (std::size_t i = 0; i < spans.size(); ++i)
        out += (i ? ",[" : "[") + std::to_string(spans[i].start_ms) + "," + std::to_string(spans[i].end_ms) + "]";
    return out + "]";
}

// The marks as [ms,"text"] pairs, the text escaped by json_text.
std::string marks(const std::vector<TimelineMark>& list)
{
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ",[" : "[") + std::to_string(list[i].ms) + "," + json_text(list[i].text) + "]";
    return out + "]";
}

// The timeline's model as the page's script reads it.
std::string model_json(const TimelineModel& model)
{
    std::string out = "{\"end\":" + std::to_string(model.end_ms) + ",\"lanes\":[";
    // Lanes can be skipped, so the comma depends on whether one was written before, not on the
    // lane's number.
    bool first = true;
    for (int lane = 0; lane < kTimelineLaneCount; ++lane) {
        if (!model.shows(lane)) continue;
        // The id is the lane's own number, not its place in this list, so it still matches the
        // "lane" of each sound when lanes are left out.
        out += std::string(first ? "" : ",") + "{\"id\":" + std::to_string(lane) +
               ",\"name\":" + json_text(timeline_lane_name(lane).name) +
               ",\"holds\":" + json_text(timeline_lane_name(lane).holds) +
               ",\"rows\":" + std::to_string(model.rows[lane]) + "}";
        first = false;
    }
    out += "],\n\"sounds\":[";
    for (std::size_t i = 0; i < model.sounds.size(); ++i) {
        const TimelineSound& s = model.sounds[i];
        out += std::string(i ? ",\n" : "") + "{\"lane\":" + std::to_string(s.lane) +
               ",\"row\":" + std::to_string(s.row) + ",\"name\":" + json_text(s.name) +
               ",\"route\":" + json_text(s.route) + ",\"detail\":" + json_text(s.detail) +
               ",\"start\":" + std::to_string(s.start_ms) + ",\"end\":" + std::to_string(s.end_ms) + ",\"passes\":[";
        // A pass is [start, end, cut], with cut as 1 or 0.
        for (std::size_t k = 0; k < s.passes.size(); ++k)
            out += (k ? ",[" : "[") + std::to_string(s.passes[k].start_ms) + "," + std::to_string(s.passes[k].end_ms) +
                   "," + (s.passes[k].cut ? "1" : "0") + "]";
        out += "],\"pauses\":" + ms_list(s.pauses) + ",\"volumes\":[";
        for (std::size_t k = 0; k < s.volumes.size(); ++k)
            out += (k ? ",[" : "[") + std::to_string(s.volumes[k].time_ms) + "," + std::to_string(s.volumes[k].volume) +
                   "]";
        out += "]}";
    }
    out += "],\n\"failures\":[";
    for (std::size_t i = 0; i < model.failures.size(); ++i)
        out += std::string(i ? ",\n" : "") + "{\"ms\":" + std::to_string(model.failures[i].ms) +
               ",\"name\":" + json_text(model.failures[i].name) + ",\"reason\":" + json_text(model.failures[i].reason) +
               "}";
    out += "],\n\"stages\":" + marks(model.stages) + ",\n\"sliders\":" + marks(model.sliders) + ",\n\"paused\":[";
    for (std::size_t i = 0; i < model.game_paused.size(); ++i)
        out += (i ? ",[" : "[") + std::to_string(model.game_paused[i].start_ms) + "," +
               std::to_string(model.game_paused[i].end_ms) + "]";
    out += "],\"game\":" + std::string(model.game_row ? "true" : "false") + ",\n\"log\":[";
    for (std::size_t i = 0; i < model.log.size(); ++i)
        out += (i ? ",\n[" : "[") + std::to_string(model.log[i].ms) + "," + json_text(model.log[i].text) + "]";
    return out + "]}";
}

// check's JSON, safe inside a <script> element: a '<' only ever stands in
// a string there, where its escape means the same.
std::string script_safe(const std::string& json)
{
    // The HTML parser knows nothing of JSON strings: a "</script>" inside one would end the
    // element there.
    std::string out;
    out.reserve(json.size());
    for (char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

// The last line of check's text: its verdict in the words it prints.
std::string verdict_of(const std::string& check_text)
{
    const std::size_t at = check_text.rfind("\nresult: ");
    if (at == std::string::npos) return std::string();
    // 9 is the length of the mark with its newline, so "\nresult: ok\n" gives "ok". When no
    // newline follows, find returns npos and the whole rest is kept.
    const std::string line = check_text.substr(at + 9);
    return line.substr(0, line.find('\n'));
}

// Every sound file of the folder as MP3, in the order of check's list:
// {"mp3": base64} or {"why": the reason it could not be}, null for markers.
std::string file_sounds(const FolderCheck& check)
{
    std::string out = "[";
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const CheckedFile& f = check.files[i];
        out += i ? ",\n" : "";
        // A file set aside or refused is still one to listen to, if it can be.
        if (f.marker || f.real_path.empty()) {
            // The null holds the place, so entry i here stays the sound of entry i in check's
            // list.
            out += "null";
            continue;
        }
        std::string mp3, why;
        out += encode_file_mp3(f.real_path, &mp3, &why) ? "{\"mp3\":\"" + base64(mp3) + "\"}"
                                                        : "{\"why\":" + json_text(why) + "}";
    }
    return out + "]";
}

// Puts each part in place of its mark, in the order the marks stand in the
// page, so a mark that a part happens to hold is never replaced.
std::string fill(const std::string& page, const std::vector<std::pair<const char*, std::string>>& parts)
{
    std::string out;
    std::size_t from = 0;
    for (const auto& part : parts) {
        const std::size_t at = page.find(part.first, from);
        // A missing mark drops its part and leaves `from` alone. The search never goes back, so a
        // part listed out of the page's order would be dropped too.
        if (at == std::string::npos) continue;
        out.append(page, from, at - from);
        out += part.second;
        from = at + std::string(part.first).size();
    }
    return out.append(page, from, std::string::npos);
}

}  // namespace

std::string report_page(const ReportInput& in)
{
    // A null trace counts as an empty log.
    const TimelineModel model = timeline_model(in.end_ms, in.trace ? *in.trace : std::string());
    std::string data = "{\"title\":" + json_text(in.title) + ",\n\"timeline\":" + model_json(model);
    if (in.check) {
        const std::string text = check_report_text(*in.check);
        data += ",\n\"verdict\":" + json_text(verdict_of(text)) + ",\n\"checkText\":" + json_text(text) +
                ",\n\"check\":" + script_safe(check_report_json(*in.check)) + ",\n\"files\":" + file_sounds(*in.check);
    } else {
        // Without a check this one key stands in for "verdict", "checkText", "check" and "files".
        data += ",\n\"checkNote\":" + json_text(in.check_note);
    }
    data += ",\n\"mixNote\":" + json_text(in.mix_note) + "}";

    // These have to stand in the order of their marks in the page. The data holds names and log
    // text from outside, and fill resumes behind each mark it replaced, so nothing inside a part
    // is searched.
    return fill(kReportHtml, {{"<!--TITLE-->", xml_text(in.title)},
                              {"/*STYLE*/", kReportCss},
                              {"/*DATA*/", data},
                              {"/*MIX*/", base64(in.mix_mp3)},
                              {"/*SCRIPT*/", kReportJs}});
}

bool write_report(const std::string& path, const char* label, const ReportInput& in, std::string* error)
{
    return write_output(path, report_page(in), label, error);
}
