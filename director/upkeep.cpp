#include "director/upkeep.h"

void audio_upkeep()
{
}

void stop_all_audio()
{
}
