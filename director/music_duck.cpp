#include "director/music_duck.h"

#include "director/director_state.h"
#include "playback/mix_gain.h"
#include "runtime/plugin_clock.h"
#include "runtime/runtime_state.h"

namespace {

constexpr std::int32_t kNoDuck = 1000;

// The gains of the mix in effect, the music's ducked to `level`.
MixGains gains_at(std::int32_t level)
{
    const MissionMix& mix = runtime.mix.in_effect;
    MixGains gains;
    gains.music = mix.Music * level / kNoDuck;
    gains.voice = mix.Voice;
    gains.sfx = mix.SFX;
    gains.ambience = mix.Ambience;
    return gains;
}

// A move to `to` from where the duck stands: the whole way down (1000 to
// MusicUnderVoice) takes DuckFadeMs, part of it its part. A mix that no
// longer ducks lets the music back at once.
void start_move(MusicDuck* duck, std::int32_t to, std::uint32_t now)
{
    const MissionMix& mix = runtime.mix.in_effect;
    const std::int64_t whole = kNoDuck - mix.MusicUnderVoice;
    const std::int64_t way = to > duck->level ? to - duck->level : duck->level - to;
    std::int64_t duration = whole > 0 ? mix.DuckFadeMs * way / whole : 0;
    if (duration > mix.DuckFadeMs) duration = mix.DuckFadeMs;
    duck->from = duck->level;
    duck->to = to;
    duck->start_tick = now;
    duck->duration_ms = static_cast<std::int32_t>(duration);
}

}  // namespace

void update_music_duck()
{
    MusicDuck& duck = director.music_duck;
    const std::int32_t under = runtime.mix.in_effect.MusicUnderVoice;
    const std::int32_t target = under < kNoDuck && voice_sounding() ? under : kNoDuck;
    if (target != duck.to || duck.level != duck.to) {
        const std::uint32_t now = plugin_ticks();
        if (target != duck.to) start_move(&duck, target, now);
        const std::uint32_t elapsed = now - duck.start_tick;
        if (duck.duration_ms <= 0 || elapsed >= static_cast<std::uint32_t>(duck.duration_ms)) {
            duck.level = duck.to;
        } else {
            const std::int64_t moved = static_cast<std::int64_t>(duck.to - duck.from) * elapsed / duck.duration_ms;
            duck.level = duck.from + static_cast<std::int32_t>(moved);
        }
    }
    apply_mix_gains(gains_at(duck.level));
}

void reset_music_duck()
{
    director.music_duck = MusicDuck{};
    apply_mix_gains(gains_at(kNoDuck));
}
