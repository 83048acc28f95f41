/*
 * Defines the one record that the tracker and worker share.
 */
#include "tracking/tracking_state.h"

TrackingState tracking;
