#include "tools/sim/folder_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "director/director_state.h"
#include "director/narration_queue.h"
#include "director/stage_dispatch.h"
#include "director/upkeep.h"
#include "lookup/cue_identity.h"
#include "lookup/cue_vocabulary.h"
#include "lookup/track_search.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/channel_table.h"
#include "playback/mci_player.h"
#include "playback/mp3_player.h"
#include "playback/pcm_format.h"
#include "playback/playback_state.h"
#include "playback/wav_player.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tools/sim/core_attach.h"
#include "tools/sim/loudness.h"
#include "tools/sim/stage_loudness.h"
#include "tracking/game_state.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExePath = "C:\\Games\\GTA San Andreas\\gta_sa.exe";

constexpr std::int64_t kMaxStage = 16384;

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

std::string plain_number_kind()
{
    return settings.PlainNumbersAsOneShots ? "narration one-shot" : "music once";
}

std::string kind_of(const CueName& cue)
{
    return cue.kind == CueKind::plain_number ? plain_number_kind() : cue.label;
}

std::string seconds_text(double seconds)
{
    char buffer[48];
    if (seconds >= 60) {
        const long whole = static_cast<long>(seconds);
        std::snprintf(buffer, sizeof buffer, "%ld min %ld s", whole / 60, whole % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f s", seconds);
    }
    return buffer;
}

std::string channels_text(int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

// The relative path of a real path under the game folder, with '/'.
std::string relative_of(const std::string& real_path)
{
    const std::string base = sim.game_dir + "/";
    return real_path.compare(0, base.size(), base) == 0 ? real_path.substr(base.size()) : real_path;
}

std::string real_of(const std::string& windows_path)
{
    std::string real;
    return sim_resolve(windows_path.c_str(), &real) ? real : std::string();
}

// Paths in the order an author counts: a run of digits compares by its
// value (2_.mp3 before 10_.mp3), everything else byte by byte.
bool natural_less(const std::string& a, const std::string& b)
{
    std::size_t i = 0, k = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && k < b.size()) {
        if (digit(a[i]) && digit(b[k])) {
            std::size_t i_end = i, k_end = k;
            while (i_end < a.size() && digit(a[i_end])) ++i_end;
            while (k_end < b.size() && digit(b[k_end])) ++k_end;
            // Leading zeros aside, the longer run is the larger number.
            std::size_t i_zero = i, k_zero = k;
            while (i_zero + 1 < i_end && a[i_zero] == '0') ++i_zero;
            while (k_zero + 1 < k_end && b[k_zero] == '0') ++k_zero;
            const std::string x = a.substr(i_zero, i_end - i_zero), y = b.substr(k_zero, k_end - k_zero);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            if (i_end - i != k_end - k) return i_end - i < k_end - k;
            i = i_end;
            k = k_end;
        } else {
            if (a[i] != b[k]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[k]);
            ++i;
            ++k;
        }
    }
    return a.size() - i < b.size() - k;
}

// Edits (insert, delete, replace) from one text to another, ignoring case.
std::size_t edit_distance(const std::string& from, const std::string& to)
{
    const std::string a = lower(from), b = lower(to);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t k = 0; k <= b.size(); ++k) row[k] = k;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t k = 1; k <= b.size(); ++k) {
            const std::size_t above = row[k];
            row[k] = std::min({row[k] + 1, row[k - 1] + 1, diagonal + (a[i - 1] == b[k - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The cue name an author most likely meant: within two edits, and within
// half its own length (so that "_b" is not taken for "_"). Null when none.
const CueName* nearest_cue(const std::string& written)
{
    const CueName* best = nullptr;
    std::size_t best_distance = 3;
    for (const CueName& c : kCueVocabulary) {
        const std::size_t d = edit_distance(written, c.suffix);
        if (d < best_distance && d * 2 <= std::strlen(c.suffix)) {
            best = &c;
            best_distance = d;
        }
    }
    return best;
}

// How a file's name reads to the lookup.
struct ParsedName {
    std::string prefix;
    std::string stage_text;
    std::string rest;  // everything after the stage number
};

ParsedName parse_name(const std::string& name)
{
    ParsedName p;
    const std::size_t at = static_cast<std::size_t>(strip_prefix(name.c_str()) - name.c_str());
    // The prefix as the lookup spells it.
    for (const char* prefix : kNamePrefixes)
        if (at != 0 && std::strlen(prefix) == at) p.prefix = prefix;
    std::size_t end = at;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    p.stage_text = name.substr(at, end - at);
    p.rest = name.substr(end);
    return p;
}

int prefix_order(const std::string& prefix)
{
    for (unsigned i = 0; i < kNamePrefixCount; ++i)
        if (prefix == kNamePrefixes[i]) return static_cast<int>(i);
    return static_cast<int>(kNamePrefixCount);
}

std::string wav_refusal(WavVerdict verdict, const OsWaveFormat& f, std::uint64_t size)
{
    if (size < kWavMinFileSize) return "smaller than 44 bytes";
    if (size > kWavMaxFileSize) return "larger than 64 MiB";
    switch (verdict) {
    case kWavPlayable:
        return "";
    case kWavNotRiffWave:
        return "not a RIFF/WAVE file";
    case kWavNoChunks:
        return "no usable \"fmt \" and \"data\" chunks";
    case kWavFormatTag: {
        char tag[64];
        std::snprintf(tag, sizeof tag, "format tag 0x%04X", f.format_tag);
        std::string text = tag;
        if (f.format_tag == 0xFFFE) text += " (WAVE_FORMAT_EXTENSIBLE)";
        else if (const SimAcmCodec* codec = sim_acm_codec(f.format_tag)) text += std::string(" (") + codec->name + ")";
        return text + ": its table takes 1 (PCM) and 3 (float) only";
    }
    case kWavChannels:
        return std::to_string(f.channels) + " channels: its table takes 1 or 2";
    case kWavRate:
        return std::to_string(f.samples_per_sec) + " Hz: its table takes 8000 to 192000 Hz";
    case kWavBitsPerSample:
        return std::to_string(f.bits_per_sample) + " bits per sample: its table takes 8, 16, 24 or 32 (float: 32)";
    case kWavBlockAlign:
        return "a block align that does not match the bits and channels";
    case kWavBytesPerSecond:
        return "bytes per second that do not match the rate and block align";
    case kWavPartialBlock:
        return "a data chunk that ends in part of a block";
    }
    return "";
}

std::string wav_format_text(const SimAudioFile& a)
{
    std::string encoding;
    if (const SimAcmCodec* codec = sim_acm_codec(a.format_tag)) {
        encoding = codec->name;
    } else if (a.ieee_float) {
        encoding = std::to_string(a.bits) + "-bit float";
    } else if (a.pcm) {
        encoding = std::to_string(a.bits) + "-bit PCM";
    } else {
        char tag[32];
        std::snprintf(tag, sizeof tag, "format tag 0x%04X", a.format_tag);
        encoding = tag;
    }
    if (a.format_tag == 0xFFFE) encoding += " (WAVE_FORMAT_EXTENSIBLE)";
    return "WAV " + encoding + ", " + std::to_string(a.rate) + " Hz, " + channels_text(a.channels);
}

std::string mp3_format_text(const SimAudioFile& a, std::uint64_t bytes, double seconds)
{
    const char* version = a.rate >= 32000 ? "MPEG-1" : a.rate >= 16000 ? "MPEG-2" : "MPEG-2.5";
    const char* layer = a.layer == 1 ? "Layer I" : a.layer == 2 ? "Layer II" : "Layer III";
    std::string text = std::string(version) + " " + layer;
    if (seconds > 0)
        text += ", about " + std::to_string(static_cast<long>(bytes * 8 / seconds / 1000 + 0.5)) + " kbit/s";
    return text + ", " + std::to_string(a.rate) + " Hz, " + channels_text(a.channels);
}

// Opens the file on the preview channel's alias as play_file's MCI step
// does and notes the driver that took it; nothing is read (the world knows
// the file's measurement already).
bool probe_mci(CheckedFile* f, int wav, std::string* driver)
{
    const int opened = mci_open_channel(&playback.preview, f->windows_path.c_str(), wav);
    if (opened && !sim.sound.sources.empty()) {
        *driver = sim.sound.sources.back().driver;
        f->route = *driver == "waveaudio" ? FileRoute::mci_waveaudio : FileRoute::mci_mpegvideo;
    }
    char command[kAliasCommandCapacity];
    build_alias_command(command, "close ", playback.preview.alias, "");
    os_mci_send(command, nullptr, 0);
    return opened != 0;
}

// Whether the wave mapper opens this format, as the waveOut routes ask it.
bool waveout_opens(const OsWaveFormat& format)
{
    OsHandle device = kNoHandle;
    if (os_wave_open(&device, &format) != 0 || device == kNoHandle) return false;
    os_wave_close(device);
    return true;
}

// A file's size and its first bytes (as many as it has, up to 10).
struct FileHead {
    std::uint64_t size;  // 0: empty, or it cannot be read
    std::uint8_t bytes[kMp3Id3HeaderSize];
};

// The WAV route's verdict on a file, read as the route reads it.
WavVerdict wav_verdict(const CheckedFile& f, std::uint64_t size, OsWaveFormat* format)
{
    if (size < kWavMinFileSize || size > kWavMaxFileSize) return kWavNotRiffWave;
    const OsHandle file = os_file_open_read(f.windows_path.c_str());
    if (file == kNoHandle) return kWavNotRiffWave;
    std::uint32_t position = 0, length = 0;
    const WavVerdict verdict = read_wav_file_for_waveout(file, static_cast<std::uint32_t>(size), format, &position,
                                                         &length);
    os_file_close(file);
    return verdict;
}

// The route play_file takes for the file, and why, decided by the plugin's
// own steps: the WAV player's reading of the file's chunk headers, the MCI
// open (the simulated drivers answer from the measurement), the in-memory
// route's reading of the ID3v2 header (`head`: the file's first bytes) and
// the decoder's walk that measured the file. Nothing is decoded again.
void probe_route(CheckedFile* f, const FileHead& head, const SimAudioFile& measured)
{
    const int wav = ends_with_wav(f->windows_path.c_str());
    std::string driver, driver_why;
    if (wav) {
        OsWaveFormat format{};
        const WavVerdict verdict = wav_verdict(*f, head.size, &format);
        if (verdict == kWavPlayable && waveout_opens(format)) {
            f->route = FileRoute::waveout;
            f->why = "waveOut plays it from memory as it is";
            return;
        }
        const std::string refusal = verdict == kWavPlayable ? "the wave mapper cannot open its format"
                                                            : wav_refusal(verdict, format, head.size);
        f->why = "waveOut refuses it (" + refusal + ")";
        if (probe_mci(f, 1, &driver)) {
            const SimAcmCodec* codec = sim_acm_codec(measured.format_tag);
            f->why += "; MCI " + driver + " plays it" +
                      (codec ? std::string(" through Windows' ") + codec->name + " codec" : std::string());
        } else {
            sim_mci_driver_accepts("waveaudio", measured, &driver_why);
            f->why += "; MCI waveaudio cannot open it (" + driver_why + ")";
        }
        return;
    }

    const bool mci = probe_mci(f, 0, &driver);
    // The in-memory route: its header rule, then a decode that yields samples
    // the wave mapper takes (what the measuring walk found).
    bool in_memory = false;
    if (head.size >= kMp3MinFileSize && head.size <= kMp3MaxFileSize &&
        mp3_ram_audio_start(head.bytes, static_cast<std::uint32_t>(head.size)) != 0 &&
        measured.kind == SimAudioKind::mp3 && (measured.channels == 1 || measured.channels == 2)) {
        in_memory = waveout_opens(pcm16_format(static_cast<std::uint16_t>(measured.channels), measured.rate));
    }
    const bool tagged = head.size >= 3 && std::memcmp(head.bytes, "ID3", 3) == 0;
    if (!mci) {
        sim_mci_driver_accepts("mpegvideo", measured, &driver_why);
        if (in_memory) {
            f->route = FileRoute::waveout;
            f->why = "MCI cannot open it; decoded in memory and played through waveOut";
            f->in_memory_fallback = 1;
            return;
        }
        f->why = "MCI cannot open it (" + driver_why + ")";
    } else {
        f->why = "MCI " + driver + " plays it";
        f->in_memory_fallback = in_memory ? 1 : 0;
    }
    if (in_memory) {
        f->why += "; if MCI fails, it is decoded in memory (it begins with an ID3v2 tag)";
    } else {
        f->why += tagged ? "; the in-memory route cannot decode it either"
                         : "; no in-memory fallback: it does not begin with an ID3v2 tag";
    }
}

// The file's length, format, level, loudness and stream, from its one
// measurement.
void describe(CheckedFile* f, std::uint64_t measured_bytes, const SimAudioFile& a, const SoundFigures& figures)
{
    f->measured = true;
    f->seconds = a.rate ? static_cast<double>(a.frames) / a.rate : 0;
    if (a.kind == SimAudioKind::wav) {
        f->format = wav_format_text(a);
    } else {
        f->format = mp3_format_text(a, measured_bytes, f->seconds);
        if (a.stream_changed)
            f->problems.push_back("the stream changes (rate, layer or channels) at " + seconds_text(f->seconds) +
                                  ": playback stops there");
    }
    f->peak_dbfs = level_db(figures.peak);
    f->loudness_measured = figures.loudness_ok;
    f->lufs = figures.lufs;
    f->lra = figures.lra;
    f->true_peak_dbtp = figures.true_peak_dbtp;
    f->leading_silence = figures.leading_silence;
    f->trailing_silence = figures.trailing_silence;
    if (figures.clipped > 0)
        f->problems.push_back("clipping: " + std::to_string(figures.clipped) + " samples at full scale");
}

// Longer silence than this at a loop's start or end is heard as a gap.
constexpr double kLoopSilenceLimit = 0.020;

// What the route the file takes costs its author, each with the fix.
void warn_of_route(CheckedFile* f)
{
    const bool wav_route = f->route == FileRoute::mci_waveaudio ||
                           (f->route == FileRoute::waveout && f->in_memory_fallback != 1);
    if (settings.EnableFades && is_music_cue(*f) && wav_route)
        f->warnings.push_back(
            "a WAV cannot fade (EnableFades is on): its fades and crossfades are skipped and it "
            "stops at once; export it as an MP3 to fade");
    if (f->route == FileRoute::mci_waveaudio)
        f->warnings.push_back(
            "MCI waveaudio plays it at its recorded level: the Volumes settings and the game's "
            "sliders do not change it; export it as an MP3 (MCI mpegvideo follows both)");
    if ((f->cue == "_loop" || f->cue == "_amb_loop") && f->measured && f->leading_silence < f->seconds) {
        char gap[128];
        if (f->leading_silence > kLoopSilenceLimit || f->trailing_silence > kLoopSilenceLimit) {
            std::snprintf(gap, sizeof gap, "%.3f s of silence at its start and %.3f s at its end", f->leading_silence,
                          f->trailing_silence);
            const bool mp3 = f->format.compare(0, 4, "WAV ") != 0;
            f->warnings.push_back(std::string("a loop with ") + gap + ": each pass leaves a gap; trim the silence" +
                                  (mp3 ? " (an MP3 encoder adds some at the start of its own: a WAV loops without it)"
                                       : ""));
        }
    }
}

// Flags the stages and files no objective reaches, and the objectives at
// which nothing starts.
void place_in_mission(int objectives, FolderCheck* check)
{
    check->objectives = objectives;
    check->first_stage = first_stage_of_mission(check->code, &check->offset_rule);
    const std::int64_t last = check->first_stage + objectives - 1;
    const std::string reach = std::to_string(objectives) +
                              (objectives == 1 ? " objective reaches stage " : " objectives reach stages ") +
                              std::to_string(check->first_stage) + (objectives == 1 ? "" : "-" + std::to_string(last));
    for (CheckedFile& f : check->files) {
        if (f.stage < 1 || (f.stage >= check->first_stage && f.stage <= last)) continue;
        f.problems.push_back("stage " + std::to_string(f.stage) + " is beyond the mission: its " + reach);
        if (f.outcome == FileOutcome::plays) f.outcome = FileOutcome::beyond_mission;
    }
    for (StageSummary& s : check->stages) s.beyond_mission = s.stage < check->first_stage || s.stage > last;
    std::set<std::int64_t> sounding_stages;
    for (const StageSummary& s : check->stages)
        for (const StageCue& c : s.cues)
            if (c.acts) sounding_stages.insert(s.stage);
    for (std::int64_t stage = check->first_stage; stage <= last; ++stage)
        if (!sounding_stages.count(stage)) check->silent_objectives.push_back(stage);
}

// What the INI's text hides from the plugin: a UTF-8 byte-order mark glued
// to the first section's name (that section's keys are never found), and a
// note written after a text value (it becomes part of the value). Returns
// the text keys whose value holds such a note.
std::set<std::string> read_ini_as_written(const std::string& real_path, std::vector<std::string>* notes)
{
    std::set<std::string> commented;
    std::vector<std::uint8_t> bytes;
    if (!sim_read_real_file(real_path, &bytes)) return commented;
    const std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        std::size_t eol = text.find('\n');
        std::string first = text.substr(3, eol == std::string::npos ? std::string::npos : eol - 3);
        const std::size_t close = first.find(']');
        if (!first.empty() && first[0] == '[' && close != std::string::npos) {
            std::string keys;
            for (std::size_t at = eol; at != std::string::npos && at + 1 < text.size();) {
                const std::size_t next = text.find('\n', at + 1);
                std::string line = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
                at = next;
                const std::size_t start = line.find_first_not_of(" \t\r");
                if (start == std::string::npos || line[start] == ';') continue;
                if (line[start] == '[') break;
                const std::size_t eq = line.find('=');
                if (eq == std::string::npos) continue;
                std::string key = line.substr(start, eq - start);
                key.erase(key.find_last_not_of(" \t") + 1);
                keys += (keys.empty() ? "" : ", ") + key;
            }
            notes->push_back(
                "KAVRI_SoundTether.ini begins with a UTF-8 byte-order mark: the plugin never sees its first section, " +
                first.substr(0, close + 1) + ", so " +
                (keys.empty() ? std::string("its keys keep") : "its keys (" + keys + ") keep") +
                " their defaults; save the file without the mark (ANSI, or UTF-8 without BOM)");
        }
    }
    for (const char* key : {"Code", "FallbackCode"}) {
        const char* value = std::string(key) == "Code" ? settings.Code : settings.FallbackCode;
        const char* mark = std::strpbrk(value, ";#");
        if (!mark) continue;
        commented.insert(key);
        notes->push_back(std::string("the INI's ") + key + "=" + value +
                         " holds a note after the value: the plugin reads "
                         "the whole text up to 7 characters, '" +
                         value + "', as the " + key +
                         ", never the word before the note; put the note on a line of its own");
    }
    return commented;
}

// The codes the lookup searches, in order, as find_track chooses them.
std::vector<std::string> codes_to_search()
{
    char codes[2][kCodeCapacity];
    const int count = searched_codes(tracking.tracker.settled_code, codes[0], codes[1]);
    return std::vector<std::string>(codes, codes + count);
}

// The real paths that sound (or wait in the narration queue) right now.
std::vector<std::string> sounding()
{
    std::vector<std::string> paths;
    for (int i = 0; i < kChannelCount; ++i)
        if (kChannels[i].role != ChannelRole::preview && AllChannels[i]->active)
            paths.push_back(real_of(AllChannels[i]->path));
    for (std::int32_t i = 0; i < director.narration_queue.count; ++i)
        paths.push_back(real_of(director.narration_queue
                                    .paths[(director.narration_queue.head + static_cast<std::uint32_t>(i)) %
                                           kNarrationQueueSize]));
    return paths;
}

}  // namespace

std::int64_t first_stage_of_mission(const std::string& code, std::string* rule)
{
    const std::int32_t fixed = lookup_mission_offset(code.c_str());
    if (fixed >= 0 && fixed <= 5) {
        *rule = "MissionOffsets " + code + "=" + std::to_string(fixed);
        return fixed;
    }
    if (!settings.AutoAlignFirstObjective) {
        *rule = "ObjectiveOffset=" + std::to_string(settings.ObjectiveOffset) + ", automatic alignment off";
        return settings.ObjectiveOffset;
    }
    *rule = "the automatic alignment";
    return 1;
}

bool parse_mission_code(const std::string& text, std::string* code)
{
    std::string c = text;
    if (c.size() == 8 && (c[0] == 'S' || c[0] == 's') && (c[1] == 'D' || c[1] == 'd') && (c[2] == '/' || c[2] == '\\'))
        c = c.substr(3);
    if (!is_mission_code(c.c_str())) return false;
    *code = c;
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// Loading the plugin: the INI as the plugin reads it, and what it hides.
// ---------------------------------------------------------------------------

// What the settings do to the mission's code, and the line that sums them up.
void note_settings(const std::string& code, const std::set<std::string>& commented, FolderCheck* check)
{
    char live[8] = "";
    if (text_equal(settings.Code, "AUTO") && !read_mission_code(live))
        check->notes.push_back("the plugin refuses the code " + code +
                               " as the game reports it; FallbackCode's folder is used");
    if (!text_equal(settings.Code, "AUTO")) {
        if (is_mission_code(settings.Code)) {
            if (code != settings.Code)
                check->notes.push_back(std::string("the INI sets Code=") + settings.Code +
                                       ": that folder is used, whatever the mission's code");
        } else if (!commented.count("Code")) {
            check->notes.push_back(std::string("the INI's Code=") + settings.Code +
                                   " is neither AUTO nor five letters or digits: the plugin finds no file at all");
        }
    }
    if (!settings.AutoPlay) check->notes.push_back("AutoPlay=0: no stage starts its cues (F10 still previews)");
    check->settings_line = std::string("Code=") + settings.Code + " FallbackCode=" + settings.FallbackCode +
                           " PreferWav=" + std::to_string(settings.PreferWav) +
                           " PlainNumbersAsOneShots=" + std::to_string(settings.PlainNumbersAsOneShots) +
                           " QueueNarration=" + std::to_string(settings.QueueNarration);
}

// The plugin, loaded in a simulated game whose mission carries the code;
// its log goes nowhere, so the author's log stays as it is.
void load_plugin(const std::string& game_dir, const std::string& code, FolderCheck* check)
{
    sim_reset(game_dir, kExePath, 1000000);
    // Nothing changes the folder while it is checked: each folder is listed
    // from the disk once.
    sim_keep_folder_listings(true);
    sim_attach_core();
    reset_process_state();
    build_process_paths();
    sim_fail(SimFault::log);
    std::string ini_real;
    check->ini_found = sim_path_kind(runtime.paths.ini_path, &ini_real) == SimPathKind::file;
    load_settings();
    const std::set<std::string> commented = check->ini_found ? read_ini_as_written(ini_real, &check->notes)
                                                             : std::set<std::string>{};
    sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal), "SD/" + code);
    note_settings(code, commented, check);
}

// ---------------------------------------------------------------------------
// The walk and each file's classification: where it lies, its stage and cue,
// its sound and the route that plays it.
// ---------------------------------------------------------------------------

// One code folder under one root, as the walk reaches it.
struct WalkedFolder {
    std::string real;     // its real path
    std::string windows;  // as the plugin names it
    std::string code;
    int root = 0;  // index in kSoundRoots
};

// Every file below a folder, in the order an author counts.
std::vector<fs::path> files_below(const std::string& real)
{
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(fs::u8path(real), fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        // A device or a FIFO lies in the folder like a file (and never plays).
        if (!it->is_directory(ec)) found.push_back(it->path());
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return natural_less(a.generic_u8string(), b.generic_u8string());
    });
    return found;
}

// Where the file lies below its code folder; true when a folder on the way
// begins with a dot.
bool place_file(const fs::path& p, const WalkedFolder& folder, CheckedFile* f)
{
    // The folder as the simulated disk spells it, then the rest with '/'
    // whatever separator the host's paths use.
    const fs::path below = p.lexically_relative(fs::u8path(folder.real));
    f->real_path = folder.real + "/" + below.generic_u8string();
    f->path = relative_of(f->real_path);
    f->root = kSoundRoots[folder.root];
    f->root_order = folder.root + 1;
    f->code = folder.code;
    std::string windows_below;
    int depth = -1;
    bool dot_folder = false;
    for (auto part = below.begin(); part != below.end(); ++part) {
        ++depth;
        if (std::next(part) != below.end() && part->u8string()[0] == '.') dot_folder = true;
        windows_below += (windows_below.empty() ? "" : "\\") + part->u8string();
    }
    f->depth = depth;
    f->windows_path = folder.windows + "\\" + windows_below;
    if (dot_folder) {
        f->counted = false;
        f->problems.push_back("in a folder whose name begins with a dot: never searched (set aside)");
    } else if (depth > kTrackSearchDepth) {
        f->problems.push_back("too deep: " + std::to_string(depth) +
                              " folder levels below the code folder; the plugin looks 2 deep");
    }
    return dot_folder;
}

// The stage number the name gives, when the plugin ever asks for it.
void read_stage(const ParsedName& name, CheckedFile* f)
{
    if (name.stage_text.empty()) {
        f->problems.push_back("no stage number: a cue file is named [prefix]<stage><cue>, such as 3_.mp3");
    } else if (name.stage_text.size() > 1 && name.stage_text[0] == '0') {
        f->problems.push_back("the stage number has a leading zero: the plugin asks for " +
                              std::to_string(std::strtoll(name.stage_text.c_str(), nullptr, 10)) + ", never " +
                              name.stage_text);
    } else if (name.stage_text.size() > 5 || std::strtoll(name.stage_text.c_str(), nullptr, 10) > kMaxStage ||
               name.stage_text == "0") {
        f->problems.push_back("stage " + name.stage_text + " is outside 1-16384: no objective reaches it");
    } else {
        f->stage = std::strtoll(name.stage_text.c_str(), nullptr, 10);
    }
}

// The cue the rest of the name gives, when it is one the plugin asks for
// with the extension it asks for; else why not, and the name it was
// probably meant to have.
void read_cue(const ParsedName& name, CheckedFile* f)
{
    if (name.stage_text.empty()) return;
    const std::size_t dot = name.rest.find('.');
    const std::string base = name.rest.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : lower(name.rest.substr(dot));
    const CueName* cue = find_cue_name(base.c_str());
    if (!cue) {
        std::string problem = "'" + name.rest + "' after the stage number is no cue name the plugin asks for";
        if (const CueName* meant = nearest_cue(base)) {
            const bool sound = extension == ".mp3" || extension == ".wav";
            if (meant->marker || sound) {
                f->rename_to = name.prefix + name.stage_text + meant->suffix + (meant->marker ? "" : extension);
                problem += ": did you mean " + std::string(meant->suffix) + "? rename it to " + f->rename_to;
            }
        }
        f->problems.push_back(problem);
    } else if (cue->marker && dot != std::string::npos) {
        f->problems.push_back(std::string("a marker has no extension: the plugin asks for <stage>") + cue->suffix +
                              ", never this name");
    } else if (!cue->marker && extension != ".mp3" && extension != ".wav") {
        f->problems.push_back(extension.empty()
                                  ? std::string("no extension: a sound cue ends in .mp3 or .wav")
                                  : "the extension " + extension + " is never played: only .mp3 and .wav are");
    } else {
        f->named = true;
        f->cue = cue->suffix;
        f->kind = kind_of(*cue);
        f->marker = cue->marker;
    }
}

// What a sound file's bytes say, read once: its size and first bytes, its
// measurement and every figure of it.
struct FileMeasure {
    FileHead head{0, {}};
    bool measured = false;
    SimAudioFile audio{};
    SoundFigures figures;
};

// Reads and measures one file. Touches no simulated world: the files of a
// folder are measured side by side.
FileMeasure measure_one(const std::string& real_path)
{
    FileMeasure m;
    SimHostFile host;
    sim_host_file(real_path, &host);
    // A file that cannot be read is as good as empty to every route; a device
    // or a FIFO is not opened (reading one might never end).
    std::FILE* in = host.kind == SimHostKind::file ? sim_host_open_file(real_path, "rb") : nullptr;
    if (in) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(host.size, sizeof m.head.bytes));
        if (std::fread(m.head.bytes, 1, want, in) == want) m.head.size = host.size;
        std::fclose(in);
    }
    m.measured = m.head.size > 0 && measure_sound_file(real_path, host.size, &m.audio, &m.figures);
    return m;
}

// Measures files[i] for each i in `which`, on as many threads as the machine
// has cores (the measuring is most of a check's time).
std::vector<FileMeasure> measure_all(const std::vector<CheckedFile>& files, const std::vector<std::size_t>& which)
{
    std::vector<FileMeasure> out(which.size());
    // The largest first, so that no thread is left with a long file at the end.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    for (std::size_t k = 0; k < which.size(); ++k) {
        SimHostFile host;
        sim_host_file(files[which[k]].real_path, &host);
        order.emplace_back(host.size, k);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
            const std::size_t k = order[i].second;
            out[k] = measure_one(files[which[k]].real_path);
        }
    };
    const std::size_t threads = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                                       which.size()});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
    return out;
}

// A sound file's measurement, the format its bytes call for, and (when the
// lookup reaches it) the route that plays it.
void describe_measured(const FileMeasure& m, bool reached, CheckedFile* f)
{
    const FileHead& head = m.head;
    const SimAudioFile& measured = m.audio;
    // A file beyond the bound is measured as the sound card measures it: its
    // length from its header and its size, its figures from the part read.
    if (m.measured) describe(f, std::min(head.size, kMeasuredHeadBytes), measured, m.figures);
    const std::string file_name = fs::path(f->real_path).filename().string();
    const std::string stem = file_name.substr(0, file_name.rfind('.'));
    const std::string extension = lower(file_name.substr(file_name.rfind('.')));
    if (head.size == 0) {
        f->problems.push_back("empty file: it holds no sound at all");
    } else if (extension == ".wav" && measured.kind == SimAudioKind::mp3) {
        f->rename_to = stem + ".mp3";
        f->problems.push_back("holds MP3 data: rename it to " + f->rename_to);
    } else if (extension == ".mp3" && measured.kind == SimAudioKind::wav) {
        f->rename_to = stem + ".wav";
        f->problems.push_back("holds RIFF/WAVE data: rename it to " + f->rename_to);
    }
    // The dispatches open it again: the world answers from this measurement
    // instead of reading it.
    sim_remember_measurement(f->real_path, measured);
    if (!reached) {
        f->why = "the lookup never finds it";
        return;
    }
    if (head.size == 0) {
        f->why = "an empty file: no route has anything to play";
    } else {
        probe_route(f, head, measured);
        if (f->route == FileRoute::none) f->problems.push_back("no route plays it: " + f->why);
    }
    warn_of_route(f);
}

// One file found by the walk, as the plugin sees it (or never does); whether
// the lookup can reach it.
CheckedFile classify_file(const fs::path& p, const WalkedFolder& folder, bool* reached)
{
    CheckedFile f;
    const bool dot_folder = place_file(p, folder, &f);
    const ParsedName name = parse_name(p.filename().u8string());
    f.prefix = name.prefix;
    read_stage(name, &f);
    read_cue(name, &f);
    *reached = !dot_folder && f.depth <= kTrackSearchDepth;
    return f;
}

// Every file under the code folders of the codes the lookup searches, and
// whether the lookup can reach each one.
void walk_code_folders(FolderCheck* check, std::vector<bool>* reachable)
{
    const std::vector<std::string> codes = codes_to_search();
    for (std::size_t i = 0; i < codes.size(); ++i) check->codes_searched += (i ? ", then " : "") + codes[i];
    std::set<std::string> listed;  // a folder two codes name (they differ in case only) is listed once
    for (const std::string& c : codes) {
        for (int r = 0; r < static_cast<int>(kSoundRootCount); ++r) {
            WalkedFolder folder{"", sim.windows_dir + kSoundRoots[r] + c, c, r};
            const bool exists = sim_path_kind(folder.windows.c_str(), &folder.real) == SimPathKind::directory;
            std::string shown = std::string(kSoundRoots[r]) + c + "/";
            std::replace(shown.begin(), shown.end(), '\\', '/');
            check->folders.push_back(CheckedFolder{exists ? relative_of(folder.real) + "/" : shown, c, r + 1, exists});
            if (!exists || !listed.insert(folder.real).second) continue;
            for (const fs::path& p : files_below(folder.real)) {
                bool reached = false;
                check->files.push_back(classify_file(p, folder, &reached));
                reachable->push_back(reached);
            }
        }
    }
}

// Measures every sound file the walk found (side by side), then says what
// each one's bytes mean and how it plays.
void measure_sound_files(const std::vector<bool>& reachable, FolderCheck* check)
{
    std::vector<std::size_t> sounds;
    for (std::size_t i = 0; i < check->files.size(); ++i)
        if (check->files[i].named && !check->files[i].marker) sounds.push_back(i);
    const std::vector<FileMeasure> measures = measure_all(check->files, sounds);
    for (std::size_t k = 0; k < sounds.size(); ++k)
        describe_measured(measures[k], reachable[sounds[k]], &check->files[sounds[k]]);
}

// ---------------------------------------------------------------------------
// Each stage dispatched as the plugin dispatches it, and what that shows.
// ---------------------------------------------------------------------------

// What the check knows of one stage while it explains it.
struct StageRun {
    std::int32_t stage = 0;
    std::vector<std::size_t> files;         // the stage's files the lookup may find, as indices in check.files
    std::vector<std::string> started;       // the real paths the dispatch started (or queued)
    std::uint16_t present = 0;              // cue_bit of every cue the lookup finds for the stage
    std::string found[kCueVocabularySize];  // the file found for each cue (relative), preferred format first
};

// The stage dispatched alone, from silence: what it started.
std::vector<std::string> dispatch_alone(std::int32_t stage)
{
    stop_all_audio();
    dispatch_stage(stage, "", 0);
    std::vector<std::string> started = sounding();
    stop_all_audio();
    return started;
}

// Why the lookup finds `winner` before `f` for the same name.
std::string why_first(const CheckedFile& winner, const CheckedFile& f)
{
    if (winner.code != f.code) return "the mission's own folder comes before FallbackCode's";
    if (winner.root_order != f.root_order) return "an earlier sound root";
    if (prefix_order(winner.prefix) != prefix_order(f.prefix)) return "a prefixed name comes first";
    if (winner.depth != f.depth) return "nearer the code folder";
    return "listed first";
}

// Marks each file of the stage that the lookup passes over for another of
// the same name. The dispatch has just asked every name of the stage, so the
// lookup cache answers without walking the folders again: a folder of
// thousands of stages costs one walk a stage, as the plugin's own dispatches
// do. True when the lookup finds any of the stage's files itself.
bool mark_shadowed(const std::map<std::string, std::size_t>& by_real, const StageRun& run, FolderCheck* check)
{
    bool any = false;
    for (std::size_t i : run.files) {
        CheckedFile& f = check->files[i];
        const std::string asked = f.cue + (f.marker ? "" : lower(f.real_path.substr(f.real_path.rfind('.'))));
        char found[kTrackPathCapacity] = "";
        if (!find_track(run.stage, asked.c_str(), tracking.tracker.settled_code, found)) continue;
        const std::string winner = real_of(found);
        if (winner == f.real_path) {
            any = true;
            continue;
        }
        const auto w = by_real.find(winner);
        const std::string reason = w == by_real.end() ? "listed first" : why_first(check->files[w->second], f);
        f.outcome = FileOutcome::shadowed;
        f.problems.push_back("shadowed by " + relative_of(winner) + " (" + reason + ")");
    }
    return any;
}

// What each cue of the stage resolves to, and whether it acts: a sound cue
// when the dispatch started it, a marker when no cue it yields to is found.
StageSummary resolve_cues(const std::map<std::string, std::size_t>& by_real, const FolderCheck& check, StageRun* run)
{
    auto relative_windows = [](const char* windows_path) { return relative_of(real_of(windows_path)); };
    StageSummary summary;
    summary.stage = run->stage;
    for (const CueName& cue : kCueVocabulary) {
        char primary[kTrackPathCapacity] = "";
        char secondary[kTrackPathCapacity] = "";
        const int found = cue.marker ? find_track(run->stage, cue.suffix, tracking.tracker.settled_code, primary)
                                     : find_stage_track(run->stage, cue.suffix, tracking.tracker.settled_code, primary,
                                                        secondary);
        if (!found) continue;
        StageCue sc;
        sc.cue = cue.suffix;
        sc.kind = kind_of(cue);
        sc.marker = cue.marker;
        sc.path = relative_windows(primary);
        if (secondary[0]) sc.alternate = relative_windows(secondary);
        run->present |= cue_bit(cue.kind);
        run->found[static_cast<unsigned>(cue.kind)] = sc.path;
        summary.cues.push_back(sc);
    }
    for (StageCue& sc : summary.cues) {
        const CueName& cue = *find_cue_name(sc.cue.c_str());
        if (cue.marker) sc.acts = (cue.yields_to & run->present) == 0;
        for (const std::string& real : run->started)
            if (!cue.marker &&
                (relative_of(real) == sc.path || (!sc.alternate.empty() && relative_of(real) == sc.alternate)))
                sc.acts = true;
        const auto primary = by_real.find(sim.game_dir + "/" + sc.path);
        if (primary != by_real.end()) {
            sc.route = check.files[primary->second].route;
            sc.seconds = check.files[primary->second].seconds;
        }
    }
    return summary;
}

// The cue found at the stage that keeps `cue` from acting: _stopall first,
// then the other markers, then the sound cues, in the vocabulary's order.
const CueName* yielded_to(const CueName& cue, const StageRun& run)
{
    const std::uint16_t blocking = cue.yields_to & run.present;
    for (bool markers : {true, false})
        for (const CueName& other : kCueVocabulary)
            if (other.marker == markers && (blocking & cue_bit(other.kind))) return &other;
    return nullptr;
}

// The channel a cue sounds on under the loaded settings: a plain number is
// narration, or music with PlainNumbersAsOneShots=0.
std::uint8_t channel_of(const CueName& cue)
{
    if (cue.kind == CueKind::plain_number && !settings.PlainNumbersAsOneShots) return kCueChannelMusic;
    return cue.channel;
}

// A marker found at the stage that the dispatch acts on after starting
// `cue`, silencing its channel at once; null when none.
const CueName* cut_by(const CueName& cue, const StageRun& run)
{
    for (const CueName& marker : kCueVocabulary)
        if ((cue.cut_by & run.present & cue_bit(marker.kind)) && (marker.stops & channel_of(cue))) return &marker;
    return nullptr;
}

// Why a sound file that the lookup finds does not start, as its outcome and
// the reason; an empty reason when one has been given already.
std::string why_silent(const CheckedFile& f, const CueName& cue, const StageCue& sc, const StageRun& run,
                       FileOutcome* outcome)
{
    *outcome = FileOutcome::yields;
    if (const CueName* winner = yielded_to(cue, run)) {
        const std::string& path = run.found[static_cast<unsigned>(winner->kind)];
        if (winner->kind == CueKind::stop_all) return path + " stops everything at this stage";
        return path + (winner->marker ? " comes first" : " plays instead");
    }
    if (const CueName* marker = cut_by(cue, run))
        return "started and stopped at once by " + run.found[static_cast<unsigned>(marker->kind)];
    if (sc.path != f.path) {
        *outcome = FileOutcome::second_format;
        return "the other format, " + sc.path + ", comes first (PreferWav=" + std::to_string(settings.PreferWav) +
               "); this one plays only if that one fails to start";
    }
    *outcome = f.route == FileRoute::none ? FileOutcome::unplayable : FileOutcome::fails;
    return f.route == FileRoute::none ? "" : "it does not start (the plugin's log says why)";
}

// Every file of the stage that the lookup finds: does it start (or act),
// and if not, why not.
void explain_files(const StageSummary& summary, const StageRun& run, FolderCheck* check)
{
    for (std::size_t i : run.files) {
        CheckedFile& f = check->files[i];
        if (f.outcome == FileOutcome::shadowed) continue;
        const StageCue* sc = nullptr;
        for (const StageCue& c : summary.cues)
            if (c.cue == f.cue) sc = &c;
        if (!sc) continue;
        const CueName& cue = *find_cue_name(f.cue.c_str());
        if (f.marker) {
            f.outcome = sc->acts ? FileOutcome::plays : FileOutcome::yields;
            const CueName* winner = sc->acts ? nullptr : yielded_to(cue, run);
            if (winner)
                f.problems.push_back("never acts: " + run.found[static_cast<unsigned>(winner->kind)] +
                                     (winner->kind == CueKind::stop_all ? " stops everything first" : " comes first"));
            continue;
        }
        const bool started = std::find(run.started.begin(), run.started.end(), f.real_path) != run.started.end();
        if (started) {
            f.outcome = FileOutcome::plays;
            if (sc->path != f.path) f.problems.push_back("plays in place of " + sc->path + ", which cannot start");
            continue;
        }
        const std::string why = why_silent(f, cue, *sc, run, &f.outcome);
        if (!why.empty()) f.problems.push_back("never starts: " + why);
    }
}

// The files the lookup may find, by stage.
std::map<std::int64_t, std::vector<std::size_t>> files_by_stage(const FolderCheck& check)
{
    std::map<std::int64_t, std::vector<std::size_t>> by_stage;
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const CheckedFile& f = check.files[i];
        if (f.named && f.stage >= 1 && f.counted && f.depth <= kTrackSearchDepth) by_stage[f.stage].push_back(i);
    }
    return by_stage;
}

// Each stage as the plugin dispatches it, alone, from silence; a music loop
// sounds on into the stages that start no music of their own.
void dispatch_stages(const CheckOptions& options, FolderCheck* check)
{
    std::map<std::string, std::size_t> by_real;
    for (std::size_t i = 0; i < check->files.size(); ++i) by_real[check->files[i].real_path] = i;
    std::size_t carried_music = kNoCarriedMusic;
    for (const auto& [stage_number, indices] : files_by_stage(*check)) {
        StageRun run;
        run.stage = static_cast<std::int32_t>(stage_number);
        run.files = indices;
        run.started = dispatch_alone(run.stage);
        if (!mark_shadowed(by_real, run, check)) continue;
        StageSummary summary = resolve_cues(by_real, *check, &run);
        explain_files(summary, run, check);
        balance_stage(*check, by_real, run.started, &carried_music, options, &summary);
        clip_stage(*check, by_real, run.started, &summary);
        check->stages.push_back(std::move(summary));
    }
}

}  // namespace

bool check_folder(const std::string& game_dir, const std::string& code, FolderCheck* out, std::string* error,
                  const CheckOptions& options)
{
    if (sim_host_kind(game_dir) != SimHostKind::directory) {
        *error = "game folder '" + game_dir + "' does not exist";
        return false;
    }
    FolderCheck& check = *out;
    check = FolderCheck{};
    check.game_dir = game_dir;
    check.code = code;
    load_plugin(game_dir, code, &check);
    std::vector<bool> reachable;
    walk_code_folders(&check, &reachable);
    measure_sound_files(reachable, &check);
    dispatch_stages(options, &check);
    stop_all_audio();
    if (options.objectives > 0) place_in_mission(options.objectives, &check);
    return true;
}
