// The runtime's process-wide state in one record: the plugin clock and the
// paths beside the host executable. RuntimeState{} is its value at load.
#pragma once

#include <cstdint>

constexpr unsigned kModuleDirCapacity = 512;
constexpr unsigned kFilePathCapacity = 640;

struct PluginClock {
    std::uint32_t paused_ms;  // paused time taken out so far, modulo 2^32
    std::uint32_t frozen_at;  // the tick count when the clock stopped
    std::int32_t frozen;      // 1 while the game holds the plugin paused
};

struct ProcessPaths {
    char module_dir[kModuleDirCapacity];  // folder of the host executable, ending with its separator
    char ini_path[kFilePathCapacity];     // module_dir + "KAVRI_SoundTether.ini"
    char log_path[kFilePathCapacity];     // module_dir + "KAVRI_SoundTether.log"
};

struct RuntimeState {
    PluginClock clock;   // running, with no paused time
    ProcessPaths paths;  // empty until build_process_paths
};

extern RuntimeState runtime;
