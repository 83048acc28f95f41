// Each stage dispatched as the plugin dispatches it, alone and from silence,
// and what that shows of every file the lookup finds for it; and the stages
// a mission's objectives reach.
#pragma once

#include <cstdint>
#include <string>

#include "tools/check/check_findings.h"

// Dispatches every stage the walk found files for, in order, and fills in
// check->stages and each file's outcome: whether it starts (or acts) and
// why not; a music loop sounds on into the stages that start no music of
// their own, for the balance of their cues.
void dispatch_stages(const CheckOptions& options, FolderCheck* check);

// The stage the mission's first objective reaches, as the plugin chooses the
// offset for `code` (its MissionOffsets entry, else the automatic rules)
// with DYOM's objectives counted from 0; the settings must be loaded. rule
// says which choice decided it.
std::int64_t first_stage_of_mission(const std::string& code, std::string* rule);

// Flags the stages and files no objective of a mission of `objectives`
// reaches, and the objectives at which nothing starts.
void place_in_mission(int objectives, FolderCheck* check);
