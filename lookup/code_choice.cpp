#include "lookup/code_choice.h"

#include "runtime/settings.h"
#include "runtime/text.h"
#include "tracking/game_state.h"

int searched_codes(const char* settled_code, char* first, char* second)
{
    char live[8];
    const char* code = nullptr;
    // Exactly "AUTO": "auto" is neither this nor a valid code.
    if (text_equal(settings.Code, "AUTO")) {
        // The settled code wins; the game is read only while none has settled.
        if (is_mission_code(settled_code)) {
            code = settled_code;
        } else if (read_mission_code(live)) {
            code = live;
        } else if (is_mission_code(settings.FallbackCode)) {
            code = settings.FallbackCode;
        } else {
            return 0;
        }
    } else if (is_mission_code(settings.Code)) {
        code = settings.Code;
    } else {
        return 0;
    }
    copy_text(first, kCodeCapacity, code);
    // Byte for byte: a FallbackCode that differs only in case is searched too.
    if (!is_mission_code(settings.FallbackCode) || text_equal(settings.FallbackCode, code)) return 1;
    copy_text(second, kCodeCapacity, settings.FallbackCode);
    return 2;
}
