// The folder of the host executable and the two files beside it.
#pragma once

constexpr unsigned kModuleDirCapacity = 512;
constexpr unsigned kFilePathCapacity = 640;

// Folder of the host executable, ending with its separator character.
extern char module_dir[kModuleDirCapacity];
// module_dir + "KAVRI_SoundTether.ini".
extern char ini_path[kFilePathCapacity];
// module_dir + "KAVRI_SoundTether.log".
extern char log_path[kFilePathCapacity];

// Fills the three buffers from the host executable's path.
void build_process_paths();

// Empties the three buffers (their value at load).
void reset_process_paths();
