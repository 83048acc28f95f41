/*
 * Holds the one record that cache, stage walks and folder notes share.
 */
#include "lookup/lookup_state.h"

LookupState lookup;
