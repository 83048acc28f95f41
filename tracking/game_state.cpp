#include "tracking/game_state.h"

#include "platform/platform.h"
#include "runtime/settings.h"

std::int32_t read_script_global(std::uint32_t index)
{
    return os_read_global(index);
}

namespace {

int is_letter_or_digit(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

int read_mission_code(char* out)
{
    std::uint8_t text[8];
    os_read_global_bytes(static_cast<std::uint32_t>(settings.CodeGlobal), text);
    if (text[0] != 'S') return 0;
    if (text[1] != 'D') return 0;
    if (text[2] != '/' && text[2] != '\\') return 0;
    for (int i = 0; i < 5; ++i) out[i] = static_cast<char>(text[3 + i]);
    out[5] = '\0';
    for (int i = 0; i < 5; ++i)
        if (!is_letter_or_digit(text[3 + i])) return 0;
    if (out[0] == 'A' && out[1] == 'B' && out[2] == 'C' && out[3] == 'D' && out[4] == 'E') return 0;
    return 1;
}
