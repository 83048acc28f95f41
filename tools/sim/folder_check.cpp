#include "tools/sim/folder_check.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "director/stage_dispatch.h"
#include "director/narration_queue.h"
#include "director/upkeep.h"
#include "lookup/track_search.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_sound_bytes.h"
#include "platform/sim/sim_world.h"
#include "playback/audio_channel.h"
#include "playback/play_file.h"
#include "playback/wav_player.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "tools/sim/sim_run.h"
#include "tracking/game_state.h"
#include "tracking/mission_tracker.h"
#include "worker/worker.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExePath = "C:\\Games\\GTA San Andreas\\gta_sa.exe";

// The names an author gives cue files, after the stage number, in the order
// the README lists them.
struct CueName {
    const char* suffix;
    const char* kind;
    bool marker;
};
constexpr CueName kCues[] = {
    {"_", "music once", false},
    {"_loop", "music loop", false},
    {"", "plain number", false},
    {"_voice", "voice", false},
    {"_sfx", "effect", false},
    {"_amb", "ambience once", false},
    {"_amb_loop", "ambience loop", false},
    {"_stopall", "stop all", true},
    {"_stop", "stop music", true},
    {"_fadeout", "fade music out", true},
    {"_voice_stop", "stop voices", true},
    {"_sfx_stop", "stop effect", true},
    {"_amb_stop", "stop ambience", true},
};

constexpr std::int64_t kMaxStage = 16384;
// An in-memory MP3 this long or longer holds its decoded samples for minutes.
constexpr double kLongInMemorySeconds = 60;

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

bool starts_with_folded(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == lower(prefix);
}

std::string plain_number_kind()
{
    return settings.PlainNumbersAsOneShots ? "narration one-shot" : "music once";
}

std::string kind_of(const CueName& cue)
{
    return cue.suffix[0] == '\0' ? plain_number_kind() : cue.kind;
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

// How a file's name reads to the lookup.
struct ParsedName {
    std::string prefix;
    std::string stage_text;
    std::string rest;  // everything after the stage number
};

ParsedName parse_name(const std::string& name)
{
    ParsedName p;
    std::size_t at = 0;
    for (const char* prefix : kNamePrefixes) {
        const std::string pre = prefix;
        if (pre.empty() || !starts_with_folded(name, pre)) continue;
        // "STD" counts only before a digit, as the cue identity rule reads it.
        if (pre == "STD" && (name.size() <= 3 || name[3] < '0' || name[3] > '9')) continue;
        p.prefix = pre;
        at = pre.size();
        break;
    }
    std::size_t end = at;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    p.stage_text = name.substr(at, end - at);
    p.rest = name.substr(end);
    return p;
}

const CueName* cue_by_suffix(const std::string& suffix)
{
    for (const CueName& c : kCues)
        if (lower(suffix) == c.suffix) return &c;
    return nullptr;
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
    case kWavPlayable: return "";
    case kWavNotRiffWave: return "not a RIFF/WAVE file";
    case kWavNoChunks: return "no usable \"fmt \" and \"data\" chunks";
    case kWavFormatTag: {
        char tag[64];
        std::snprintf(tag, sizeof tag, "format tag 0x%04X", f.format_tag);
        std::string text = tag;
        if (f.format_tag == 0xFFFE) text += " (WAVE_FORMAT_EXTENSIBLE)";
        else if (const SimAcmCodec* codec = sim_acm_codec(f.format_tag)) text += std::string(" (") + codec->name + ")";
        return text + ": its table takes 1 (PCM) and 3 (float) only";
    }
    case kWavChannels: return std::to_string(f.channels) + " channels: its table takes 1 or 2";
    case kWavRate: return std::to_string(f.samples_per_sec) + " Hz: its table takes 8000 to 192000 Hz";
    case kWavBitsPerSample:
        return std::to_string(f.bits_per_sample) + " bits per sample: its table takes 8, 16, 24 or 32 (float: 32)";
    case kWavBlockAlign: return "a block align that does not match the bits and channels";
    case kWavBytesPerSecond: return "bytes per second that do not match the rate and block align";
    case kWavPartialBlock: return "a data chunk that ends in part of a block";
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
    if (seconds > 0) text += ", about " + std::to_string(static_cast<long>(bytes * 8 / seconds / 1000 + 0.5)) + " kbit/s";
    return text + ", " + std::to_string(a.rate) + " Hz, " + channels_text(a.channels);
}

// The loudest sample and how many samples sit clipped at full scale (runs of
// three or more in a channel, or a float sample beyond it).
struct Level {
    bool ok = false;
    double peak = 0;
    std::uint64_t clipped = 0;
};

struct ClipCounter {
    std::vector<int> runs;
    std::uint64_t clipped = 0;
    double peak = 0;
    void sample(int channel, double v)
    {
        const double a = std::fabs(v);
        peak = std::max(peak, a);
        int& run = runs[static_cast<std::size_t>(channel)];
        if (a > 1.0) {
            ++clipped;
            run = 0;
        } else if (a >= 0.9999) {
            if (++run == 3) clipped += 3;
            else if (run > 3) ++clipped;
        } else {
            run = 0;
        }
    }
};

Level wav_level(const std::vector<std::uint8_t>& bytes)
{
    Level level;
    SF_INFO info{};
    SimSoundBytes memory;
    SNDFILE* sound = sim_open_sound_bytes(&memory, bytes.data(), bytes.size(), &info);
    if (!sound) return level;
    ClipCounter counter;
    counter.runs.assign(static_cast<std::size_t>(std::max(info.channels, 1)), 0);
    std::vector<float> block(16384);
    const sf_count_t per_read = static_cast<sf_count_t>(block.size()) / std::max(info.channels, 1);
    for (sf_count_t got; (got = sf_readf_float(sound, block.data(), per_read)) > 0;)
        for (sf_count_t i = 0; i < got * info.channels; ++i)
            counter.sample(static_cast<int>(i % info.channels), block[static_cast<std::size_t>(i)]);
    sf_close(sound);
    level.ok = true;
    level.peak = counter.peak;
    level.clipped = counter.clipped;
    return level;
}

Level mp3_level(const std::vector<std::uint8_t>& bytes)
{
    Level level;
    std::unique_ptr<SimMp3Walk> walk(new SimMp3Walk);
    if (!sim_mp3_walk_begin(walk.get(), bytes.data(), bytes.size())) return level;
    ClipCounter counter;
    counter.runs.assign(2, 0);
    while (const int frames = sim_mp3_walk_next(walk.get()))
        for (int i = 0; i < frames * walk->channels; ++i)
            counter.sample(i % walk->channels, walk->pcm[i] / (walk->pcm[i] < 0 ? 32768.0 : 32767.0));
    level.ok = true;
    level.peak = counter.peak;
    level.clipped = counter.clipped;
    return level;
}

// Starts the file on the preview channel as the plugin starts any file and
// notes the route it took; for an MP3 that MCI opened, tries again with
// every MCI open failing to learn whether the in-memory route takes over.
// bytes are the file's, measured its measurement (zero when there is none).
void probe_route(CheckedFile* f, const std::vector<std::uint8_t>& bytes, const SimAudioFile& measured)
{
    const bool wav = ends_with_wav(f->windows_path.c_str()) != 0;
    AudioChannel* channel = &PreviewChannel;
    if (play_file(channel, f->windows_path.c_str(), 0, 1000, -1)) {
        if (channel->waveout != kNoHandle) {
            f->route = "waveout";
        } else if (!sim_sound.sources.empty()) {
            f->route = "mci-" + sim_sound.sources.back().driver;
        }
        const bool in_memory = channel->pcm != nullptr;
        stop_channel(channel);
        if (in_memory) {
            f->why = "MCI cannot open it; decoded in memory and played through waveOut";
            f->in_memory_fallback = 1;
            return;
        }
    }
    std::string driver_why;

    if (wav) {
        OsWaveFormat format{};
        std::uint32_t position = 0, length = 0;
        WavVerdict verdict = kWavNotRiffWave;
        if (bytes.size() >= kWavMinFileSize && bytes.size() <= kWavMaxFileSize)
            verdict = read_wav_for_waveout(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &format, &position,
                                           &length);
        const std::string refusal = wav_refusal(verdict, format, bytes.size());
        if (f->route == "waveout") {
            f->why = "waveOut plays it from memory as it is";
        } else {
            sim_mci_driver_accepts("waveaudio", measured, &driver_why);
            f->why = "waveOut refuses it (" + refusal + ")";
            if (f->route == "mci-waveaudio") {
                const SimAcmCodec* codec = sim_acm_codec(measured.format_tag);
                f->why += "; MCI waveaudio plays it" +
                          (codec ? std::string(" through Windows' ") + codec->name + " codec" : std::string());
            } else if (f->route == "none") {
                f->why += "; MCI waveaudio cannot open it (" + driver_why + ")";
            }
        }
        return;
    }

    if (f->route == "none") {
        sim_mci_driver_accepts("mpegvideo", measured, &driver_why);
        f->why = "MCI cannot open it (" + driver_why + ")";
    } else {
        f->why = "MCI " + f->route.substr(4) + " plays it";
    }
    sim.faults.push_back(SimFaultRule{SimFault::mci_open, "*"});
    const int started = play_file(channel, f->windows_path.c_str(), 0, 1000, -1);
    const bool in_memory = started && channel->pcm != nullptr;
    stop_channel(channel);
    sim.faults.pop_back();
    if (f->route != "none") f->in_memory_fallback = in_memory ? 1 : 0;
    const bool tagged = bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0;
    if (in_memory) {
        f->why += f->route == "none" ? "" : "; if MCI fails, it is decoded in memory (it begins with an ID3v2 tag)";
    } else {
        f->why += tagged ? "; the in-memory route cannot decode it either"
                         : "; no in-memory fallback: it does not begin with an ID3v2 tag";
    }
}

// The file's length, format, level and stream, from its measurement.
void describe(CheckedFile* f, const std::vector<std::uint8_t>& bytes, const SimAudioFile& a)
{
    f->measured = true;
    f->seconds = a.rate ? static_cast<double>(a.frames) / a.rate : 0;
    f->decoded_bytes = a.frames * a.channels * 2;
    Level level;
    if (a.kind == SimAudioKind::wav) {
        f->format = wav_format_text(a);
        level = wav_level(bytes);
    } else {
        f->format = mp3_format_text(a, bytes.size(), f->seconds);
        level = mp3_level(bytes);
        if (a.stream_changed)
            f->problems.push_back("the stream changes (rate, layer or channels) at " + seconds_text(f->seconds) +
                                  ": playback stops there");
    }
    if (level.ok) {
        f->peak_dbfs = level.peak > 0 ? 20 * std::log10(level.peak) : -200;
        if (level.clipped > 0)
            f->problems.push_back("clipping: " + std::to_string(level.clipped) + " samples at full scale");
    }
}

// The codes the lookup searches, in order, as find_track chooses them.
std::vector<std::string> searched_codes()
{
    std::vector<std::string> codes;
    char live[8] = "";
    if (text_equal(settings.Code, "AUTO")) {
        if (read_mission_code(live)) codes.push_back(live);
        else if (is_valid_code(settings.FallbackCode)) codes.push_back(settings.FallbackCode);
    } else if (is_valid_code(settings.Code)) {
        codes.push_back(settings.Code);
    }
    if (!codes.empty() && is_valid_code(settings.FallbackCode) && codes.front() != settings.FallbackCode)
        codes.push_back(settings.FallbackCode);
    return codes;
}

// The real paths that sound (or wait in the narration queue) right now.
std::vector<std::string> sounding()
{
    std::vector<std::string> paths;
    AudioChannel* channels[] = {&MusicChannels[0], &MusicChannels[1], &VoiceChannel, &SfxChannel, &AmbienceChannel};
    for (AudioChannel* c : channels)
        if (c->active) paths.push_back(real_of(c->path));
    for (AudioChannel& c : EventChannels)
        if (c.active) paths.push_back(real_of(c.path));
    for (std::int32_t i = 0; i < narration_queue.count; ++i)
        paths.push_back(real_of(narration_queue.paths[(narration_queue.head + static_cast<std::uint32_t>(i)) %
                                                      kNarrationQueueSize]));
    return paths;
}

}  // namespace

int FolderCheck::status() const
{
    if (files.empty()) return 1;  // nothing at all will play
    for (const CheckedFile& f : files)
        if (f.counted && !f.plays) return 1;
    return 0;
}

bool parse_mission_code(const std::string& text, std::string* code)
{
    std::string c = text;
    if (c.size() == 8 && (c[0] == 'S' || c[0] == 's') && (c[1] == 'D' || c[1] == 'd') && (c[2] == '/' || c[2] == '\\'))
        c = c.substr(3);
    if (!is_valid_code(c.c_str())) return false;
    *code = c;
    return true;
}

bool check_folder(const std::string& game_dir, const std::string& code, FolderCheck* out, std::string* error)
{
    if (sim_host_kind(game_dir) != SimHostKind::directory) {
        *error = "game folder '" + game_dir + "' does not exist";
        return false;
    }
    FolderCheck& check = *out;
    check = FolderCheck{};
    check.game_dir = game_dir;
    check.code = code;

    // The plugin, loaded in a simulated game whose mission carries the code;
    // its log goes nowhere, so the author's log stays as it is.
    sim_reset(game_dir, kExePath, 1000000);
    sim_attach_core();
    reset_process_state();
    build_process_paths();
    sim.faults.push_back(SimFaultRule{SimFault::log, ""});
    std::string ini_real;
    check.ini_found = sim_path_kind(ini_path, &ini_real) == SimPathKind::file;
    load_settings();
    sim_set_code_text(static_cast<std::uint32_t>(settings.CodeGlobal), "SD/" + code);
    char live[8] = "";
    if (text_equal(settings.Code, "AUTO") && !read_mission_code(live))
        check.notes.push_back("the plugin refuses the code " + code + " as the game reports it; FallbackCode's folder is used");
    if (!text_equal(settings.Code, "AUTO")) {
        if (is_valid_code(settings.Code)) {
            if (code != settings.Code)
                check.notes.push_back(std::string("the INI sets Code=") + settings.Code +
                                      ": that folder is used, whatever the mission's code");
        } else {
            check.notes.push_back(std::string("the INI's Code=") + settings.Code +
                                  " is neither AUTO nor five letters or digits: the plugin finds no file at all");
        }
    }
    if (!settings.AutoPlay) check.notes.push_back("AutoPlay=0: no stage starts its cues (F10 still previews)");
    check.settings_line = std::string("Code=") + settings.Code + " FallbackCode=" + settings.FallbackCode +
                          " PreferWav=" + std::to_string(settings.PreferWav) +
                          " PlainNumbersAsOneShots=" + std::to_string(settings.PlainNumbersAsOneShots) +
                          " QueueNarration=" + std::to_string(settings.QueueNarration);

    // Every file under the code folders of the codes the lookup searches.
    const std::vector<std::string> codes = searched_codes();
    for (std::size_t i = 0; i < codes.size(); ++i) check.codes_searched += (i ? ", then " : "") + codes[i];
    std::set<std::string> listed;  // a folder two codes name (they differ in case only) is listed once
    for (const std::string& c : codes) {
        for (int r = 0; r < static_cast<int>(kSoundRootCount); ++r) {
            const std::string windows = sim.windows_dir + kSoundRoots[r] + c;
            std::string real;
            const bool exists = sim_path_kind(windows.c_str(), &real) == SimPathKind::directory;
            std::string shown = std::string(kSoundRoots[r]) + c + "/";
            std::replace(shown.begin(), shown.end(), '\\', '/');
            check.folders.push_back(CheckedFolder{exists ? relative_of(real) + "/" : shown, c, r + 1, exists});
            if (!exists || !listed.insert(real).second) continue;
            std::error_code ec;
            std::vector<fs::path> found;
            for (fs::recursive_directory_iterator it(real, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec))
                // A device or a FIFO lies in the folder like a file (and never plays).
                if (!it->is_directory(ec)) found.push_back(it->path());
            std::sort(found.begin(), found.end());
            for (const fs::path& p : found) {
                CheckedFile f;
                f.real_path = p.string();
                f.path = relative_of(f.real_path);
                f.root = kSoundRoots[r];
                f.root_order = r + 1;
                f.code = c;
                const fs::path below = p.lexically_relative(real);
                std::string windows_below;
                int depth = -1;
                bool dot_folder = false;
                for (auto part = below.begin(); part != below.end(); ++part) {
                    ++depth;
                    if (std::next(part) != below.end() && part->string()[0] == '.') dot_folder = true;
                    windows_below += (windows_below.empty() ? "" : "\\") + part->string();
                }
                f.depth = depth;
                f.windows_path = windows + "\\" + windows_below;
                const ParsedName name = parse_name(p.filename().string());
                f.prefix = name.prefix;

                if (dot_folder) {
                    f.counted = false;
                    f.problems.push_back("in a folder whose name begins with a dot: never searched (set aside)");
                } else if (depth > kTrackSearchDepth) {
                    f.problems.push_back("too deep: " + std::to_string(depth) +
                                         " folder levels below the code folder; the plugin looks 2 deep");
                }
                if (name.stage_text.empty()) {
                    f.problems.push_back("no stage number: a cue file is named [prefix]<stage><cue>, such as 3_.mp3");
                } else if (name.stage_text.size() > 1 && name.stage_text[0] == '0') {
                    f.problems.push_back("the stage number has a leading zero: the plugin asks for " +
                                         std::to_string(std::strtoll(name.stage_text.c_str(), nullptr, 10)) +
                                         ", never " + name.stage_text);
                } else if (name.stage_text.size() > 5 ||
                           std::strtoll(name.stage_text.c_str(), nullptr, 10) > kMaxStage ||
                           name.stage_text == "0") {
                    f.problems.push_back("stage " + name.stage_text + " is outside 1-16384: no objective reaches it");
                } else {
                    f.stage = std::strtoll(name.stage_text.c_str(), nullptr, 10);
                }

                const std::size_t dot = name.rest.find('.');
                const std::string base = name.rest.substr(0, dot);
                const std::string extension = dot == std::string::npos ? "" : lower(name.rest.substr(dot));
                const CueName* cue = cue_by_suffix(base);
                if (!name.stage_text.empty()) {
                    if (!cue) {
                        f.problems.push_back("'" + name.rest + "' after the stage number is no cue name the plugin asks for");
                    } else if (cue->marker && dot != std::string::npos) {
                        f.problems.push_back(std::string("a marker has no extension: the plugin asks for <stage>") +
                                             cue->suffix + ", never this name");
                    } else if (!cue->marker && extension != ".mp3" && extension != ".wav") {
                        f.problems.push_back(extension.empty()
                                                 ? std::string("no extension: a sound cue ends in .mp3 or .wav")
                                                 : "the extension " + extension + " is never played: only .mp3 and .wav are");
                    } else {
                        f.named = true;
                        f.cue = cue->suffix;
                        f.kind = kind_of(*cue);
                        f.marker = cue->marker;
                    }
                }
                if (f.named && !f.marker) {
                    std::vector<std::uint8_t> bytes;
                    SimAudioFile measured{};
                    SimHostFile host;
                    sim_host_file(f.real_path, &host);
                    if (sim_read_real_file(f.real_path, &bytes, kMeasuredHeadBytes) &&
                        sim_measure_audio_head(bytes.data(), bytes.size(), host.size, &measured))
                        describe(&f, bytes, measured);
                    if (!dot_folder && depth <= kTrackSearchDepth) {
                        probe_route(&f, bytes, measured);
                        if (f.route == "none") f.problems.push_back("no route plays it: " + f.why);
                    } else {
                        f.why = "the lookup never finds it";
                    }
                    if (f.in_memory_fallback == 1 && f.seconds >= kLongInMemorySeconds) {
                        char mb[32];
                        std::snprintf(mb, sizeof mb, "%.1f MB", static_cast<double>(f.decoded_bytes) / 1e6);
                        f.problems.push_back(std::string("if MCI fails, the in-memory route holds ") + mb +
                                             " of decoded samples for " + seconds_text(f.seconds));
                    }
                }
                check.files.push_back(std::move(f));
            }
        }
    }

    // Which file the lookup finds for each name, and which of the two formats
    // it prefers.
    std::map<std::string, std::size_t> by_real;
    for (std::size_t i = 0; i < check.files.size(); ++i) by_real[check.files[i].real_path] = i;
    auto relative_windows = [](const char* windows_path) { return relative_of(real_of(windows_path)); };

    std::vector<std::int64_t> stages;
    for (CheckedFile& f : check.files) {
        const bool reachable = f.counted && f.depth <= kTrackSearchDepth;
        if (!f.named || f.stage < 1 || !reachable) continue;
        const std::int32_t stage = static_cast<std::int32_t>(f.stage);
        const std::string asked = f.cue + (f.marker ? "" : lower(f.real_path.substr(f.real_path.rfind('.'))));
        char found[kTrackPathCapacity] = "";
        if (!find_track(stage, asked.c_str(), tracker.settled_code, found)) continue;
        const std::string winner = real_of(found);
        if (winner != f.real_path) {
            auto w = by_real.find(winner);
            std::string reason = "listed first";
            if (w != by_real.end()) {
                const CheckedFile& o = check.files[w->second];
                if (o.code != f.code) reason = "the mission's own folder comes before FallbackCode's";
                else if (o.root_order != f.root_order) reason = "an earlier sound root";
                else if (prefix_order(o.prefix) != prefix_order(f.prefix)) reason = "a prefixed name comes first";
                else if (o.depth != f.depth) reason = "nearer the code folder";
            }
            f.problems.push_back("shadowed by " + relative_of(winner) + " (" + reason + ")");
            continue;
        }
        if (std::find(stages.begin(), stages.end(), f.stage) == stages.end()) stages.push_back(f.stage);
    }
    std::sort(stages.begin(), stages.end());

    // Each stage as the plugin dispatches it, alone, from silence.
    for (std::int64_t stage_number : stages) {
        const std::int32_t stage = static_cast<std::int32_t>(stage_number);
        stop_all_audio();
        stage_retry = StageRetry{};
        dispatch_stage(stage, os_tick_count());
        const std::vector<std::string> started = sounding();
        stop_all_audio();

        StageSummary summary{stage_number, {}};
        std::map<std::string, std::string> present;  // suffix -> relative path of the primary
        for (const CueName& cue : kCues) {
            StageCue sc;
            sc.cue = cue.suffix;
            sc.kind = kind_of(cue);
            sc.marker = cue.marker;
            char primary[kTrackPathCapacity] = "";
            char secondary[kTrackPathCapacity] = "";
            const int found = cue.marker ? find_track(stage, cue.suffix, tracker.settled_code, primary)
                                         : find_stage_track(stage, cue.suffix, tracker.settled_code, primary, secondary);
            if (!found) continue;
            sc.path = relative_windows(primary);
            if (secondary[0]) sc.alternate = relative_windows(secondary);
            present[cue.suffix] = sc.path;
            summary.cues.push_back(sc);
        }
        auto has = [&](const char* suffix) { return present.count(suffix) != 0; };
        for (StageCue& sc : summary.cues) {
            if (sc.marker) {
                sc.acts = sc.cue == "_stopall" || !has("_stopall");
                if (sc.cue == "_fadeout" && has("_stop")) sc.acts = false;
            } else {
                for (const std::string& real : started)
                    if (relative_of(real) == sc.path || (!sc.alternate.empty() && relative_of(real) == sc.alternate))
                        sc.acts = true;
            }
            auto primary = by_real.find(sim.game_dir + "/" + sc.path);
            if (primary != by_real.end()) {
                sc.route = check.files[primary->second].route;
                sc.seconds = check.files[primary->second].seconds;
            }
        }

        // Every file of the stage that the lookup finds: does it start (or
        // act), and if not, why not.
        for (CheckedFile& f : check.files) {
            if (f.stage != stage_number || !f.named || !f.counted || f.depth > kTrackSearchDepth) continue;
            bool shadowed = false;
            for (const std::string& p : f.problems) shadowed = shadowed || p.compare(0, 12, "shadowed by ") == 0;
            if (shadowed) continue;
            const StageCue* sc = nullptr;
            for (const StageCue& c : summary.cues)
                if (c.cue == f.cue) sc = &c;
            if (!sc) continue;
            const bool is_primary = sc->path == f.path;
            if (f.marker) {
                f.plays = sc->acts;
                if (!f.plays)
                    f.problems.push_back("never acts: " +
                                         (has("_stopall") ? present["_stopall"] + " stops everything first"
                                                          : present["_stop"] + " comes first"));
                continue;
            }
            for (const std::string& real : started) f.plays = f.plays || real == f.real_path;
            if (f.plays) {
                if (!is_primary)
                    f.problems.push_back("plays in place of " + sc->path + ", which cannot start");
                continue;
            }
            std::string why;
            if (has("_stopall")) {
                why = present["_stopall"] + " stops everything at this stage";
            } else if ((f.cue == "_" || f.cue == "_loop") && (has("_stop") || has("_fadeout"))) {
                why = (has("_stop") ? present["_stop"] : present["_fadeout"]) + " comes first";
            } else if (f.cue == "_loop" && has("_")) {
                why = present["_"] + " plays instead";
            } else if (f.cue.empty() && (has("_") || has("_loop"))) {
                why = (has("_") ? present["_"] : present["_loop"]) + " plays instead";
            } else if (f.cue.empty() && settings.PlainNumbersAsOneShots && has("_voice_stop")) {
                why = "started and stopped at once by " + present["_voice_stop"];
            } else if (f.cue == "_amb_loop" && has("_amb")) {
                why = present["_amb"] + " plays instead";
            } else if (!is_primary) {
                why = "the other format, " + sc->path + ", comes first (PreferWav=" +
                      std::to_string(settings.PreferWav) + "); this one plays only if that one fails to start";
            } else if (f.route == "none") {
                continue;  // said already
            } else {
                why = "it does not start (the plugin's log says why)";
            }
            f.problems.push_back("never starts: " + why);
        }
        check.stages.push_back(std::move(summary));
    }
    stop_all_audio();
    return true;
}
