#include <cstring>
#include <string>

#include "platform/sim/sim_world.h"
#include "runtime/settings.h"
#include "support/sim_fixture.h"
#include "tracking/game_state.h"

class GameStateTest : public SimTest {
protected:
    void write_code(const char bytes[8])
    {
        sim_set_code_text(9905, std::string(bytes, 8));
    }
};

TEST_F(GameStateTest, CodeTextCases)
{
    struct Case {
        const char bytes[8];
        int result;
        const char* code;
    };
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
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr},
    };
    for (const Case& c : cases) {
        write_code(c.bytes);
        char out[8] = "zzzzzzz";
        EXPECT_EQ(read_mission_code(out), c.result) << std::string(c.bytes, 8);
        if (c.code) {
            EXPECT_STREQ(out, c.code);
        }
    }
}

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

    sim_set_global(409, -1);
    sim_set_global(16001, 77);
    EXPECT_EQ(read_script_global(409), -1);
    EXPECT_EQ(read_script_global(16001), 77);
}
