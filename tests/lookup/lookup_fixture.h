// A simulated game folder with module_dir in place, for the track lookup.
#pragma once

#include <cstdint>
#include <string>

#include "lookup/track_search.h"
#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "support/sim_fixture.h"
#include "tools/replay/core_attach.h"
#include "tracking/mission_tracker.h"
#include "tracking/tracking_state.h"
#include "worker/worker.h"

// module_dir as the sim presents the game folder.
inline const std::string kGame = "C:\\Games\\GTA San Andreas\\";

class LookupTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
    }

    void TearDown() override
    {
        // Every listing the search opened is closed again, found or not.
        EXPECT_EQ(sim.accounting.open_finds, 0);
        SimTest::TearDown();
    }

    // A fresh process whose tick count starts at start_tick.
    void restart_at(std::uint32_t start_tick)
    {
        sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", start_tick);
        sim_attach_core();
        reset_process_state();
        build_process_paths();
    }

    // An empty file at a path relative to the game folder, / as separator.
    void put(const std::string& relative) { write_file(relative, ""); }

    // The Windows path the lookup returns for a file below the game folder.
    static std::string win(const std::string& relative)
    {
        std::string path = kGame + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

    // find_track's path, or "" when it returns 0 (out must stay untouched).
    static std::string find(std::int32_t stage, const char* name)
    {
        char out[kTrackPathCapacity] = "untouched";
        if (find_track(stage, name, tracking.tracker.settled_code, out)) return out;
        EXPECT_STREQ(out, "untouched");
        return "";
    }
};
