#include "tracking/game_state.h"

#include "platform/platform.h"
#include "runtime/settings.h"
#include "runtime/text.h"

std::int32_t read_script_global(std::uint32_t index)
{
    return os_read_global(index);
}

namespace {

// Where GTA San Andreas 1.0 US keeps what the plugin follows.
constexpr std::uint32_t kVersionSignatureAddress = 0x0082457Cu;
constexpr std::uint32_t kUs10Signature = 0x94BFu;
constexpr std::uint32_t kUserPauseAddress = 0x00B7CB49u;    // CTimer::m_UserPause
constexpr std::uint32_t kMenuActiveAddress = 0x00BA67A4u;   // the menu manager's m_bMenuActive
constexpr std::uint32_t kSfxVolumeAddress = 0x00BA6797u;    // m_nSfxVolume
constexpr std::uint32_t kRadioVolumeAddress = 0x00BA6798u;  // m_nRadioVolume
constexpr std::int32_t kHighestSlider = 64;

std::int32_t slider(std::uint8_t value)
{
    return value > kHighestSlider ? kHighestSlider : value;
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
        if (!is_letter_or_digit(static_cast<char>(text[3 + i]))) return 0;
    if (out[0] == 'A' && out[1] == 'B' && out[2] == 'C' && out[3] == 'D' && out[4] == 'E') return 0;
    return 1;
}

int game_is_us10()
{
    std::uint8_t bytes[4];
    if (!os_read_game_memory(kVersionSignatureAddress, bytes, sizeof bytes)) return 0;
    const std::uint32_t signature = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                    (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                    (static_cast<std::uint32_t>(bytes[3]) << 24);
    return signature == kUs10Signature ? 1 : 0;
}

GameControls read_game_controls()
{
    // The timer's code pause (m_CodePause, just before m_UserPause) is left
    // out: the game sets it for its own reasons, while the mission's audio
    // should hold only when the player pauses or opens the menu.
    GameControls controls;
    controls.paused = os_read_game_byte(kUserPauseAddress) != 0 || os_read_game_byte(kMenuActiveAddress) != 0 ? 1 : 0;
    controls.radio_volume = slider(os_read_game_byte(kRadioVolumeAddress));
    controls.sfx_volume = slider(os_read_game_byte(kSfxVolumeAddress));
    return controls;
}
