/*
 * Holds the fourteen channel records as globals and gives each its fixed alias in the idle state;
 * reset_channels must run before an alias is read, since it is null until then.
 */
#include "playback/audio_channel.h"

AudioChannel PreviewChannel;
AudioChannel VoiceChannel;
AudioChannel SfxChannel;
AudioChannel AmbienceChannel;
AudioChannel EventChannels[8];
AudioChannel MusicChannels[2];

namespace {

// Overwrites the record without releasing anything, so the channel must hold no device, file or
// buffer at this point.
void make_idle(AudioChannel* channel, const char* alias)
{
    *channel = AudioChannel{};
    channel->alias = alias;
}

}  // namespace

void reset_channels()
{
    static const char* const kEventAliases[8] = {"kavriev0", "kavriev1", "kavriev2", "kavriev3",
                                                 "kavriev4", "kavriev5", "kavriev6", "kavriev7"};
    make_idle(&PreviewChannel, "kavritest");
    make_idle(&VoiceChannel, "kavrivoice");
    make_idle(&SfxChannel, "kavrisfx");
    make_idle(&AmbienceChannel, "kavriamb");
    for (int i = 0; i < 8; ++i) make_idle(&EventChannels[i], kEventAliases[i]);
    make_idle(&MusicChannels[0], "kavrimus0");
    make_idle(&MusicChannels[1], "kavrimus1");
}

void stop_channel(AudioChannel* channel)
{
    (void)channel;
}
