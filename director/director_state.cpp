/*
 * Defines the single DirectorState record shared by the director's modules.
 */
#include "director/director_state.h"

DirectorState director;
