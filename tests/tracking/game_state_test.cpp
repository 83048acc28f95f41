/*
 * Plants bytes and globals in the simulated game and checks what the readers of game state make of
 * them. The mission code must have the right prefix and five letters or digits, and comes from the
 * slot named in the settings. The version check and the controls read single bytes at fixed
 * addresses, which the tests set, remove or make unreadable. Results are plain 0 or 1 and clamped
 * volumes, whatever the game holds.
 */
#include <cstring>
#include <string>

#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "support/sim_fixture.h"
#include "tracking/game_state.h"

class GameStateTest : public SimTest {
protected:
    // The length is given because the bytes may hold zeros and have no terminator. Slot 9905 is
    // where `read_mission_code` looks while CodeGlobal keeps its default.
    void write_code(const char bytes[8]) { sim_set_code_text(9905, std::string(bytes, 8)); }
};

TEST_F(GameStateTest, CodeTextCases)
{
    struct Case {
        const char bytes[8];
        int result;
        const char* code;
    };
    // The prefix is "SD" in capitals with either slash. "ABCDE" is refused although each of its
    // characters is in range, while "abcde" passes.
    const Case cases[] = {
        {{'S', 'D', '/', 'A', 'B', '1', '2', 'x'}, 1, "AB12x"},
        {{'S', 'D', '\\', 'A', 'B', '1', '2', 'x'}, 1, "AB12x"},
        {{'S', 'D', '/', 'A', 'B', '1', 0, 0}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'B', 'C', 'D', 'E'}, 0, nullptr},
        {{'S', 'D', '/', 'a', 'b', 'c', 'd', 'e'}, 1, "abcde"},
        {{'s', 'd', '/', 'A', 'B', '1', '2', 'x'}, 0, nullptr},
        {{'S', 'D', '-', 'A', 'B', '1', '2', 'x'}, 0, nullptr},
        {{'S', 'X', '/', 'A', 'B', '1', '2', 'x'}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'B', '_', '2', 'x'}, 0, nullptr},
        // The first and last of each range, then each range's neighbours.
        {{'S', 'D', '/', 'A', 'Z', 'a', 'z', '0'}, 1, "AZaz0"},
        {{'S', 'D', '/', '9', 'A', 'A', 'A', 'A'}, 1, "9AAAA"},
        {{'S', 'D', '/', 'A', 'A', 'A', 'A', '@'}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'A', 'A', 'A', '['}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'A', 'A', 'A', '`'}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'A', 'A', 'A', '{'}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'A', 'A', 'A', '/'}, 0, nullptr},
        {{'S', 'D', '/', 'A', 'A', 'A', 'A', ':'}, 0, nullptr},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr},
    };
    for (const Case& c : cases) {
        write_code(c.bytes);
        // Filled with 'z' so that a missing terminator shows: "AB12x" without its zero would read
        // back as "AB12xzz".
        char out[8] = "zzzzzzz";
        EXPECT_EQ(read_mission_code(out), c.result) << std::string(c.bytes, 8);
        if (c.code) {
            EXPECT_STREQ(out, c.code);
        }
    }
}

// A refusal is told by the result alone. The buffer is written all the same, so a caller must look
// at the result before using the text.
TEST_F(GameStateTest, RefusedCodeStillLeavesItsFiveBytes)
{
    write_code("SD/ABCDE");
    char out[8] = {};
    EXPECT_EQ(read_mission_code(out), 0);
    EXPECT_STREQ(out, "ABCDE");
}

TEST_F(GameStateTest, ReadsTheConfiguredSlots)
{
    settings.CodeGlobal = 100;
    sim_set_code_text(100, "SD/Zz9Q1");
    char out[8] = {};
    EXPECT_EQ(read_mission_code(out), 1);
    EXPECT_STREQ(out, "Zz9Q1");

    // A negative value must come back with its sign, and a high index must reach its own slot.
    sim_set_global(409, -1);
    sim_set_global(16001, 77);
    EXPECT_EQ(read_script_global(409), -1);
    EXPECT_EQ(read_script_global(16001), 77);
}

TEST_F(GameStateTest, OnlyTheOneZeroUsSignatureCountsAndItsReadNeverFaults)
{
    EXPECT_EQ(game_is_us10(), 1);  // the simulated game starts as 1.0 US
    sim_set_game_version(0);
    EXPECT_EQ(game_is_us10(), 0);
    sim_set_game_version(1);
    // Only the third byte changes, so the low half of the word stays 0x94BF; a comparison of 16
    // bits would still take it for 1.0 US.
    sim_set_game_byte(kSimVersionSignatureAddress + 2, 1);  // 0x000194BF: not the same word
    EXPECT_EQ(game_is_us10(), 0);
    // An executable that does not map the address at all.
    sim_set_game_version(1);
    // Removes the last of the word's four bytes: a word mapped only in part must count as no
    // match, not be read past its end.
    sim.game_bytes.erase(kSimVersionSignatureAddress + 3);
    EXPECT_EQ(game_is_us10(), 0);
    sim_set_game_version(1);
    sim_fail(SimFault::game_memory);
    EXPECT_EQ(game_is_us10(), 0);
    // Neither failed check may have touched memory the simulation does not map.
    EXPECT_EQ(sim.accounting.unmapped_game_reads, 0);
}

TEST_F(GameStateTest, PausedIsThePlayersPauseOrTheMenuAndSlidersStopAt64)
{
    struct Case {
        std::uint8_t user_pause;
        std::uint8_t code_pause;
        std::uint8_t menu;
        std::uint8_t radio;
        std::uint8_t sfx;
        GameControls expected;
    };
    // Any non-zero byte counts as set and is returned as 1, as the row with 2 and 7 shows. Volumes
    // above 64 come back as 64, so 65 and 255 give the same.
    const Case cases[] = {
        {0, 0, 0, 64, 64, {0, 64, 64}}, {1, 0, 0, 64, 64, {1, 64, 64}},  {0, 0, 1, 64, 64, {1, 64, 64}},
        {2, 0, 7, 0, 32, {1, 0, 32}},   {0, 1, 0, 65, 255, {0, 64, 64}},  // the game's own code pause is not the player's
    };
    for (const Case& c : cases) {
        sim_set_game_byte(kSimUserPauseAddress, c.user_pause);
        sim_set_game_byte(kSimCodePauseAddress, c.code_pause);
        sim_set_game_byte(kSimMenuActiveAddress, c.menu);
        sim_set_game_byte(kSimRadioVolumeAddress, c.radio);
        sim_set_game_byte(kSimSfxVolumeAddress, c.sfx);
        const GameControls got = read_game_controls();
        // The casts make the bytes print as numbers; a `std::uint8_t` would print as a character.
        EXPECT_EQ(got.paused, c.expected.paused) << int(c.user_pause) << int(c.menu);
        EXPECT_EQ(got.radio_volume, c.expected.radio_volume) << int(c.radio);
        EXPECT_EQ(got.sfx_volume, c.expected.sfx_volume) << int(c.sfx);
    }
}
