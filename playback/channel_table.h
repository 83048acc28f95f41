// The fourteen channels, described once: each one's MCI alias, what it is
// for, and the names the authors' tools give it. Everything that names or
// walks the channels reads this table; its order is the order in which
// every walk of all fourteen goes (AllChannels, playback_state.h).
#pragma once

#include <cstdint>

enum class ChannelRole : std::uint8_t {
    music,        // the pair the music alternates on (slots 0 and 1)
    voice,        // voice lines
    effect,       // sound effects
    ambience,     // background loops
    event_voice,  // slots 0..7: narration (event voice 0) and one-shots
    preview,      // the F10 preview
};

struct ChannelSpec {
    const char* alias;  // the MCI alias, fixed for the life of the process
    ChannelRole role;
    std::uint8_t slot;       // which one of its role: music 0/1, event voice 0..7, else 0
    const char* lane_label;  // the channel as the tools name it to an author
    const char* lane_group;  // the timeline lane its sounds are drawn in
};

constexpr int kChannelCount = 14;
inline constexpr ChannelSpec kChannels[kChannelCount] = {
    {"kavrimus0", ChannelRole::music, 0, "music 1", "music A"},
    {"kavrimus1", ChannelRole::music, 1, "music 2", "music B"},
    {"kavrivoice", ChannelRole::voice, 0, "voice", "voice"},
    {"kavrisfx", ChannelRole::effect, 0, "effects", "effect"},
    {"kavriamb", ChannelRole::ambience, 0, "ambience", "ambience"},
    {"kavriev0", ChannelRole::event_voice, 0, "event voice 0", "event voices"},
    {"kavriev1", ChannelRole::event_voice, 1, "event voice 1", "event voices"},
    {"kavriev2", ChannelRole::event_voice, 2, "event voice 2", "event voices"},
    {"kavriev3", ChannelRole::event_voice, 3, "event voice 3", "event voices"},
    {"kavriev4", ChannelRole::event_voice, 4, "event voice 4", "event voices"},
    {"kavriev5", ChannelRole::event_voice, 5, "event voice 5", "event voices"},
    {"kavriev6", ChannelRole::event_voice, 6, "event voice 6", "event voices"},
    {"kavriev7", ChannelRole::event_voice, 7, "event voice 7", "event voices"},
    {"kavritest", ChannelRole::preview, 0, "preview (F10)", "preview"},
};

// The alias of the channel with this role and slot; null when there is none.
constexpr const char* channel_alias(ChannelRole role, int slot = 0)
{
    for (const ChannelSpec& c : kChannels)
        if (c.role == role && c.slot == slot) return c.alias;
    return nullptr;
}

// Every record of playback_state.h is in the table once: two music
// channels, eight event voices, one channel of each other role.
constexpr bool every_channel_once()
{
    constexpr struct {
        ChannelRole role;
        int slots;
    } kRoles[] = {{ChannelRole::music, 2},    {ChannelRole::voice, 1},       {ChannelRole::effect, 1},
                  {ChannelRole::ambience, 1}, {ChannelRole::event_voice, 8}, {ChannelRole::preview, 1}};
    int total = 0;
    for (const auto& r : kRoles) {
        for (int slot = 0; slot < r.slots; ++slot) {
            int found = 0;
            for (const ChannelSpec& c : kChannels) found += c.role == r.role && c.slot == slot;
            if (found != 1) return false;
        }
        total += r.slots;
    }
    return total == kChannelCount;
}
static_assert(every_channel_once(), "the channel table must name every channel exactly once");

// The channels a cue of a stage plays on besides the music pair: the voice,
// effects, ambience and event voices. Upkeep and stop-all walk them in the
// table's order, between the music pair and the preview.
constexpr bool is_cue_channel(const ChannelSpec& c)
{
    return c.role != ChannelRole::music && c.role != ChannelRole::preview;
}
