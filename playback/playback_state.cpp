/*
 * Defines the one PlaybackState record that the playback code shares.
 */
#include "playback/playback_state.h"

PlaybackState playback;
