/*
 * Replays a scenario's timed events against the simulated world, whose whole state is the shared
 * value sim. After sim_reset has replaced that value, sim_advance_to moves the virtual clock from
 * event to event, lets the multimedia side catch up, and hands each event to apply_event. That
 * function changes the world through the setters below, or passes the work to the disk, fault and
 * countdown code. The event list must be sorted by time, because next_event is a cursor that steps
 * forward through it; a press adds its own release to the part still ahead.
 */
#include "platform/sim/sim_world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_multimedia.h"

namespace {

// Used when the scenario sets no press_hold_ms; a hold that is set to 0 is kept as 0.
constexpr std::int32_t kDefaultPressHoldMs = 50;

void apply_event(const SimEvent& event)
{
    switch (event.kind) {
    case SimEventKind::mission:
        sim_set_global(sim.mission_global, static_cast<std::int32_t>(event.number));
        break;
    case SimEventKind::objective:
        sim_set_global(sim.objective_global, static_cast<std::int32_t>(event.number));
        break;
    case SimEventKind::code:
        sim_set_code_text(sim.code_global, event.text);
        break;
    case SimEventKind::global:
        sim_set_global(static_cast<std::uint32_t>(event.number), static_cast<std::int32_t>(event.number2));
        break;
    case SimEventKind::keydown:
    case SimEventKind::keyup: {
        // Any key other than kKeyF10 acts on the F11 state, here and for a press.
        int down = event.kind == SimEventKind::keydown ? 1 : 0;
        (event.key == kKeyF10 ? sim.key_f10 : sim.key_f11) = down;
        break;
    }
    case SimEventKind::press: {
        (event.key == kKeyF10 ? sim.key_f10 : sim.key_f11) = 1;
        // The release lands one poll interval later, after every event
        // already due at that time.
        SimEvent release = event;
        release.kind = SimEventKind::keyup;
        const std::int32_t hold = sim.press_hold_ms ? *sim.press_hold_ms : kDefaultPressHoldMs;
        release.time_ms = event.time_ms + static_cast<std::uint64_t>(hold);
        // The search starts at next_event, which sim_advance_to has already moved past the press,
        // so the release cannot land among events already applied. A press at 1000 with a hold of
        // 50 is released at 1050, behind other events due at 1050.
        auto at = std::upper_bound(sim.events.begin() + static_cast<std::ptrdiff_t>(sim.next_event), sim.events.end(),
                                   release.time_ms, [](std::uint64_t t, const SimEvent& e) { return t < e.time_ms; });
        sim.events.insert(at, release);
        break;
    }
    case SimEventKind::put:
        sim_put_file(event.text, event.source);
        break;
    case SimEventKind::remove:
        sim_remove_file(event.text);
        break;
    case SimEventKind::pause:
        sim_set_game_byte(kSimUserPauseAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::menu:
        sim_set_game_byte(kSimMenuActiveAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::radio_volume:
        sim_set_game_byte(kSimRadioVolumeAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::sfx_volume:
        sim_set_game_byte(kSimSfxVolumeAddress, static_cast<std::uint8_t>(event.number));
        break;
    case SimEventKind::game_version:
        sim_set_game_version(event.number != 0 ? 1 : 0);
        break;
    case SimEventKind::fail:
        sim_fail(event.fault, event.text);
        break;
    case SimEventKind::heal:
        if (event.heal_all) {
            sim_heal();
        } else {
            sim_heal(event.fault, event.text);
        }
        break;
    case SimEventKind::fail_call:
        sim_countdown_arm_text(event.text);
        break;
    case SimEventKind::end:
        sim.ended = 1;
        // The flag belongs to whoever set the pointer, and there may be none.
        if (sim.running_flag) *sim.running_flag = 0;
        break;
    }
}

}  // namespace

void sim_reset(const std::string& game_dir, const std::string& exe_path, std::uint32_t start_tick)
{
    // Measured MP3s are known by their bytes, which no world changes: a sweep
    // that replays one mission thousands of times would spend a third of its
    // time decoding them again.
    const SimMeasuredMp3s measured_mp3s = sim.measured_mp3s;
    // One assignment clears everything, so values to be kept are saved before it and the start
    // values are written after it.
    sim = SimWorld{};
    sim.measured_mp3s = measured_mp3s;
    sim.start_tick = start_tick;
    sim.game_dir = game_dir;
    sim.exe_path = exe_path;
    // The folder keeps its trailing separator: "C:\Game\game.exe" gives "C:\Game\". A path without
    // a separator gives an empty string.
    std::size_t cut = exe_path.find_last_of("\\/");
    sim.windows_dir = cut == std::string::npos ? std::string() : exe_path.substr(0, cut + 1);
    sim_set_game_version(1);
    sim_set_game_byte(kSimCodePauseAddress, 0);
    sim_set_game_byte(kSimUserPauseAddress, 0);
    sim_set_game_byte(kSimMenuActiveAddress, 0);
    sim_set_game_byte(kSimSfxVolumeAddress, 64);
    sim_set_game_byte(kSimRadioVolumeAddress, 64);
}

namespace {

void report_progress()
{
    // Throttled by real time, not virtual time, so a fast replay prints at most about four times a
    // second. The carriage return rewrites the same console line.
    const auto now = std::chrono::steady_clock::now();
    if (now - sim.progress_shown < std::chrono::milliseconds(250)) return;
    sim.progress_shown = now;
    std::fprintf(stderr, "\rsoundtether-sim: replaying %llu of %llu s",
                 static_cast<unsigned long long>(sim.now_ms / 1000),
                 static_cast<unsigned long long>(sim.progress_end_ms / 1000));
}

}  // namespace

void sim_advance_to(std::uint64_t time_ms)
{
    if (sim.show_progress) report_progress();
    // The list's size is read again on each pass because a press can lengthen it. Advancing to
    // 2000 over a press at 1000 also applies its release at 1050 in the same call.
    while (sim.next_event < sim.events.size() && sim.events[sim.next_event].time_ms <= time_ms) {
        // Copy: applying a press inserts into the list.
        SimEvent event = sim.events[sim.next_event++];
        // An event dated before the present is applied at the current time, so the clock does not
        // run back. Otherwise multimedia is advanced first, so that sounds reach the event's
        // moment before the event changes anything.
        if (event.time_ms > sim.now_ms) {
            sim.now_ms = event.time_ms;
            sim_multimedia_advance();
        }
        apply_event(event);
    }
    if (time_ms > sim.now_ms) {
        sim.now_ms = time_ms;
        sim_multimedia_advance();
    }
}

void sim_set_global(std::uint32_t index, std::int32_t value)
{
    if (index < kSimGlobalCount) sim.globals[index] = value;
}

void sim_set_code_text(std::uint32_t index, const std::string& text)
{
    // Text beyond 8 bytes is cut, and shorter text leaves zeros behind it.
    std::uint8_t bytes[8] = {};
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        std::uint32_t value = 0;
        // The lowest byte comes first, as in the game's memory: "ABCD" becomes 0x44434241, and a
        // fifth letter goes into the low byte of the next slot.
        for (int b = 3; b >= 0; --b) value = (value << 8) | bytes[slot * 4 + static_cast<std::uint32_t>(b)];
        sim_set_global(index + slot, static_cast<std::int32_t>(value));
    }
}

void sim_set_game_byte(std::uint32_t address, std::uint8_t value)
{
    sim.game_bytes[address] = value;
}

void sim_set_game_version(int us10)
{
    const std::uint32_t signature = us10 ? kSimUs10Signature : kSimOtherSignature;
    // Stored with the low byte at the lowest address, the way a 32-bit read on x86 expects it.
    for (std::uint32_t b = 0; b < 4; ++b)
        sim_set_game_byte(kSimVersionSignatureAddress + b, static_cast<std::uint8_t>(signature >> (8 * b)));
}
