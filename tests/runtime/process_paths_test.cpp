/*
 * Checks how the folder, ini and log paths are derived from the path of the running program. Each
 * test sets the simulated program path first and then calls build_process_paths(), which fills
 * runtime.paths from it.
 */
#include <string>

#include "platform/sim/sim_world.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "support/sim_fixture.h"

class ProcessPathsTest : public SimTest {};

TEST_F(ProcessPathsTest, FolderKeepsItsLastSeparatorWhicheverKind)
{
    struct Case {
        const char* exe;
        const char* dir;
    };
    // The last separator of either kind ends the folder; a path without one is kept whole.
    const Case cases[] = {
        {"C:\\Games\\GTA San Andreas\\gta_sa.exe", "C:\\Games\\GTA San Andreas\\"},
        {"C:/Games/GTA/gta_sa.exe", "C:/Games/GTA/"},
        {"C:\\Games/mixed\\sub/gta_sa.exe", "C:\\Games/mixed\\sub/"},
        {"\\gta_sa.exe", "\\"},
        {"gta_sa.exe", "gta_sa.exe"},
        {"", ""},
    };
    for (const Case& c : cases) {
        sim.exe_path = c.exe;
        build_process_paths();
        EXPECT_STREQ(runtime.paths.module_dir, c.dir) << c.exe;
        EXPECT_EQ(std::string(runtime.paths.ini_path), std::string(c.dir) + "KAVRI_SoundTether.ini");
        EXPECT_EQ(std::string(runtime.paths.log_path), std::string(c.dir) + "KAVRI_SoundTether.log");
    }
}

TEST_F(ProcessPathsTest, AnOverlongPathIsCutBeforeItsFolderIsTaken)
{
    // The module path is cut at 511 characters first; the folder then ends at
    // the last separator within them.
    std::string exe = "C:";
    while (exe.size() < 600) exe += "\\dddddddd";
    exe += "\\gta_sa.exe";
    sim.exe_path = exe;
    build_process_paths();
    // The path has 616 characters. The last backslash among the first 511 is at index 506, so the
    // folder keeps 507 characters. With the 21 of the ini name that makes 528, so the ini path
    // needs more room than the 511 allowed for the module path.
    std::string expected = exe.substr(0, exe.substr(0, 511).find_last_of('\\') + 1);
    EXPECT_EQ(std::string(runtime.paths.module_dir), expected);
    EXPECT_EQ(std::string(runtime.paths.ini_path), expected + "KAVRI_SoundTether.ini");
}
