/*
 * Writes one line from the values the caller already read this pass, and reads only the mission
 * code itself, at the moment of the press.
 */
#include "tracking/diagnostic_hotkey.h"

#include "runtime/log.h"
#include "runtime/text.h"
#include "tracking/game_state.h"

void f11_hotkey_check(int down_now, int down_before, std::int32_t mission_flag, std::int32_t objective)
{
    // Only the change from up to down passes, so a held key logs once.
    if (!down_now || down_before) return;
    char line[160];
    copy_text(line, sizeof line, "F11 mission=");
    append_decimal(line, sizeof line, mission_flag);
    append_text(line, sizeof line, " objective=");
    append_decimal(line, sizeof line, objective);
    char code[8];
    if (read_mission_code(code)) {
        append_text(line, sizeof line, " code=");
        append_text(line, sizeof line, code);
    } else {
        append_text(line, sizeof line, " code=UNSET");
    }
    log_line(line);
}
