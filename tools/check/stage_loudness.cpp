#include "tools/check/stage_loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "runtime/settings.h"
#include "tools/audio/loudness.h"
#include "tools/audio/mix_sound.h"

namespace {

// The volume setting a cue kind plays at (0..1000).
std::int32_t volume_setting(const CheckedFile& f)
{
    if (is_music_cue(f)) return settings.Music;
    if (f.cue == "_sfx") return settings.SFX;
    if (f.cue == "_amb" || f.cue == "_amb_loop") return settings.Ambience;
    return settings.Voice;
}

// An MP3 plays at its volume setting (MCI sets it, the in-memory route bakes
// it into the samples); a WAV plays at its recorded level.
bool follows_volume(const CheckedFile& f)
{
    return f.route == FileRoute::mci_mpegvideo || (f.route == FileRoute::waveout && f.in_memory_fallback == 1);
}

// Its loudness as it sounds: the file's, moved by its volume setting where
// the route follows it.
double heard_lufs(const CheckedFile& f)
{
    const std::int32_t volume = volume_setting(f);
    if (!follows_volume(f)) return f.lufs;
    return volume > 0 ? f.lufs + 20 * std::log10(volume / 1000.0) : -200;
}

std::string db_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The gain a cue plays at, linear.
double heard_gain(const CheckedFile& f)
{
    return follows_volume(f) ? volume_setting(f) / 1000.0 : 1.0;
}

}  // namespace

bool is_music_cue(const CheckedFile& f)
{
    return f.cue == "_" || f.cue == "_loop" || (f.cue.empty() && !settings.PlainNumbersAsOneShots);
}

// Warns of each voice, narration or effect that starts at the stage more than
// options.balance_lu below the music that sounds with it, naming both fixes:
// raise the file, or lower Music to the value that closes the gap.
void balance_stage(const FolderCheck& check, const std::map<std::string, std::size_t>& by_real,
                   const std::vector<std::string>& started, std::size_t* carried_music, const CheckOptions& options,
                   StageSummary* summary)
{
    std::size_t music = kNoCarriedMusic;
    std::vector<std::size_t> cues;
    for (const std::string& real : started) {
        const auto at = by_real.find(real);
        if (at == by_real.end()) continue;
        const CheckedFile& f = check.files[at->second];
        if (is_music_cue(f)) music = at->second;
        else if (f.cue == "_voice" || f.cue == "_sfx" || f.cue.empty()) cues.push_back(at->second);
    }
    bool music_stopped = false;
    for (const StageCue& c : summary->cues)
        music_stopped = music_stopped || (c.acts && (c.cue == "_stop" || c.cue == "_stopall" || c.cue == "_fadeout"));
    if (music == kNoCarriedMusic && !music_stopped) music = *carried_music;
    *carried_music = music != kNoCarriedMusic && check.files[music].cue == "_loop" ? music : kNoCarriedMusic;
    if (music == kNoCarriedMusic || !check.files[music].loudness_measured) return;

    const CheckedFile& m = check.files[music];
    const double music_heard = heard_lufs(m);
    for (std::size_t i : cues) {
        const CheckedFile& f = check.files[i];
        if (!f.loudness_measured) continue;
        const double gap = music_heard - heard_lufs(f);
        if (gap <= options.balance_lu) continue;
        const double raise = gap - options.balance_lu;
        std::string text = f.path + " (" + f.kind + ", " + db_text(heard_lufs(f)) + " LUFS as it plays) is " +
                           db_text(gap) + " LU below the music " + m.path + " (" + db_text(music_heard) +
                           " LUFS): raise the file by " + db_text(raise) + " dB";
        if (f.true_peak_dbtp + raise > 0)
            text += " (its true peak would reach " + db_text(f.true_peak_dbtp + raise) +
                    " dBTP: limit it as you raise it)";
        if (follows_volume(m)) {
            const double wanted = heard_lufs(f) + options.balance_lu - m.lufs;  // dB of gain on the music file
            const long music_setting = std::max(0L, static_cast<long>(std::floor(1000 * std::pow(10, wanted / 20))));
            text += ", or lower Music in the INI's [Volumes] from " + std::to_string(settings.Music) + " to " +
                    std::to_string(std::min(music_setting, 1000L));
        } else {
            text += ", or lower the music file by " + db_text(raise) +
                    " dB (a WAV plays at its recorded level: Music does not change it)";
        }
        summary->warnings.push_back(text);
    }
}

// Warns when what the stage starts together sums above full scale (a true
// peak above 0 dBTP), with the moment it first does. The sum of the files'
// own true peaks bounds the mix's, so only a stage whose bound is above full
// scale is mixed: its files are read and decoded once more, block by block.
void clip_stage(const FolderCheck& check, const std::map<std::string, std::size_t>& by_real,
                const std::vector<std::string>& started, StageSummary* summary)
{
    std::vector<std::size_t> sounds;
    double bound = 0;
    for (const std::string& real : started) {
        const auto at = by_real.find(real);
        if (at == by_real.end() || !check.files[at->second].measured) continue;
        const CheckedFile& f = check.files[at->second];
        if (f.true_peak_dbtp <= -199) continue;
        sounds.push_back(at->second);
        bound += std::pow(10, f.true_peak_dbtp / 20) * heard_gain(f);
    }
    if (sounds.size() < 2 || bound <= 1.0) return;

    std::vector<std::unique_ptr<MixStream>> streams;
    std::vector<double> gains;
    for (std::size_t i : sounds) {
        const CheckedFile& f = check.files[i];
        SimAudioFile measured{};
        std::string why;
        std::unique_ptr<MixStream> stream(new MixStream);
        if (!sim_measure_audio_file(f.real_path, &measured) || !stream->open_file(f.real_path, measured, 0, &why))
            continue;
        streams.push_back(std::move(stream));
        gains.push_back(heard_gain(f));
    }
    ebur128_state* meter = ebur128_init(2, kMixRate, EBUR128_MODE_TRUE_PEAK);
    if (!meter) return;
    constexpr std::size_t kBlock = 4410;  // 100 ms
    std::vector<float> mix(kBlock * 2), part(kBlock * 2);
    double worst = 0, first_over = -1;
    for (std::uint64_t at = 0;; at += kBlock) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        std::size_t longest = 0;
        for (std::size_t k = 0; k < streams.size(); ++k) {
            const std::size_t got = streams[k]->read(part.data(), kBlock);
            const int channels = streams[k]->channels();
            for (std::size_t n = 0; n < got; ++n)
                for (int c = 0; c < 2; ++c)
                    mix[n * 2 + static_cast<std::size_t>(c)] +=
                        static_cast<float>(gains[k]) *
                        part[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channels == 2 ? c : 0)];
            longest = std::max(longest, got);
        }
        if (longest == 0) break;
        ebur128_add_frames_float(meter, mix.data(), longest);
        for (unsigned c = 0; c < 2; ++c) {
            double peak = 0;
            if (ebur128_prev_true_peak(meter, c, &peak) != EBUR128_SUCCESS) continue;
            worst = std::max(worst, peak);
            if (peak > 1.0 && first_over < 0) first_over = static_cast<double>(at) / kMixRate;
        }
    }
    ebur128_destroy(&meter);
    if (first_over < 0) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "the stage's mix clips: its true peak reaches %+.1f dBTP, first at %.1f s after the stage starts; "
                  "lower the files that sound together by %.1f dB",
                  level_db(worst), first_over, level_db(worst));
    std::string fix = text;
    // Lowering the music alone is sure to help only when the rest stays
    // below full scale even at its peaks' sum.
    for (std::size_t i : sounds) {
        const CheckedFile& m = check.files[i];
        if (!is_music_cue(m) || !follows_volume(m)) continue;
        const double music_peak = std::pow(10, m.true_peak_dbtp / 20);
        const double rest = bound - music_peak * heard_gain(m);
        if (rest < 1.0)
            fix += ", or lower Music in the INI's [Volumes] from " + std::to_string(settings.Music) + " to " +
                   std::to_string(static_cast<long>(std::floor(1000 * (1.0 - rest) / music_peak)));
        break;
    }
    summary->warnings.push_back(fix);
}
