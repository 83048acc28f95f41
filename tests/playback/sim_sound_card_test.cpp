// The simulated sound card behaves like a Windows machine's MCI and waveOut,
// ends sounds at their exact length in virtual time, and records what it did.
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback_fixture.h"

namespace {

class SimSoundCardTest : public PlaybackTest {
protected:
    std::uint32_t send(const std::string& command)
    {
        // Clears the last reply, so a command that writes none cannot leave old text to be read as
        // its own; the fault test relies on this.
        reply_[0] = '\0';
        return os_mci_send(command.c_str(), reply_, sizeof reply_);
    }
    std::string mode(const std::string& alias)
    {
        EXPECT_EQ(send("status " + alias + " mode"), 0u);
        return reply_;
    }
    static std::string error_text(std::uint32_t code)
    {
        char text[220];
        os_mci_error_text(code, text, sizeof text);
        return text;
    }
    char reply_[80];
};

TEST_F(SimSoundCardTest, DriversOpenWhatWindowsOpens)
{
    put("a.mp3", fixture("tone_mono_8k.mp3"));
    put("pcm.wav", make_wav(1, 2, 44100, 16, 441));
    put("float.wav", make_wav(3, 1, 44100, 32, 441));
    // MP3 data under an ending that picks no driver: without a type the open is refused for the
    // name, whatever the content is.
    put("song.ogg", fixture("tone_mono_8k.mp3"));
    put("junk.mp3", std::string(4000, 'x'));
    // waveaudio takes the rates a sound card's driver takes.
    put("r7999.wav", make_wav(1, 1, 7999, 16, 441));
    put("r8000.wav", make_wav(1, 1, 8000, 16, 441));
    put("r192000.wav", make_wav(1, 2, 192000, 16, 441));
    put("r192001.wav", make_wav(1, 2, 192001, 16, 441));
    struct Case {
        const char* command;
        std::uint32_t result;
    };
    // mpegvideo takes MP3 as well as PCM and float WAVs, while waveaudio takes PCM alone, from
    // 8000 to 192000 Hz; the rates one step outside both ends are refused. float.wav without a
    // type fails as it does on waveaudio, which shows the driver its ending picks. A.MP3 opens the
    // file written as a.mp3, so case matters neither in the name nor in the ending.
    const Case cases[] = {
        {"open \"C:\\Games\\GTA San Andreas\\a.mp3\" type mpegvideo alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\pcm.wav\" type mpegvideo alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\float.wav\" type mpegvideo alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\pcm.wav\" type waveaudio alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\float.wav\" type waveaudio alias x", kMciErrInvalidFile},
        {"open \"C:\\Games\\GTA San Andreas\\a.mp3\" type waveaudio alias x", kMciErrInvalidFile},
        {"open \"C:\\Games\\GTA San Andreas\\r7999.wav\" type waveaudio alias x", kMciErrInvalidFile},
        {"open \"C:\\Games\\GTA San Andreas\\r8000.wav\" type waveaudio alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\r192000.wav\" type waveaudio alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\r192001.wav\" type waveaudio alias x", kMciErrInvalidFile},
        {"open \"C:\\Games\\GTA San Andreas\\junk.mp3\" type mpegvideo alias x", kMciErrInvalidFile},
        {"open \"C:\\Games\\GTA San Andreas\\missing.mp3\" type mpegvideo alias x", kMciErrFileNotFound},
        // Without a type the extension picks the driver.
        {"open \"C:\\Games\\GTA San Andreas\\A.MP3\" alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\pcm.wav\" alias x", 0},
        {"open \"C:\\Games\\GTA San Andreas\\float.wav\" alias x", kMciErrInvalidFile},
        {"open \"C:\\Games\\GTA San Andreas\\song.ogg\" alias x", kMciErrExtensionNotFound},
        {"open \"C:\\Games\\GTA San Andreas\\a.mp3\" type cdaudio alias x", kMciErrInvalidDeviceName},
        {"open \"C:\\Games\\GTA San Andreas\\a.mp3 alias x", kMciErrNoClosingQuote},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(c.command), c.result) << c.command;
        // All cases share the alias x, so it has to be free again before the next one. After a
        // refused open this close fails too, which is ignored, and the count below then shows that
        // the refused open left nothing behind.
        os_mci_send("close x", nullptr, 0);
        EXPECT_EQ(sim.accounting.open_mci_aliases, 0) << c.command;
    }
    EXPECT_EQ(error_text(kMciErrFileNotFound),
              "Cannot find the specified file. Make sure the path and filename are correct.");
}

TEST_F(SimSoundCardTest, AnAliasIsOpenOnceAndCommandsNeedAnOpenAlias)
{
    const std::string open = "open \"" + put("a.mp3", fixture("tone_mono_8k.mp3")) + "\" type mpegvideo alias Music";
    EXPECT_EQ(send(open), 0u);
    // The second open fails although it names the same file, and the first stays open: the count
    // remains 1.
    EXPECT_EQ(send(open), kMciErrDuplicateAlias);
    EXPECT_EQ(sim.accounting.open_mci_aliases, 1);
    EXPECT_EQ(send("play nothere from 0"), kMciErrInvalidDeviceName);
    // The alias is open here, so the error is about the unknown verb and not the device.
    EXPECT_EQ(send("bogus music"), kMciErrUnrecognizedCommand);
    EXPECT_EQ(error_text(kMciErrInvalidDeviceName), "The specified device is not open or is not recognized by MCI.");
    EXPECT_EQ(send("close MUSIC"), 0u);  // aliases ignore case
    EXPECT_EQ(send("close music"), kMciErrInvalidDeviceName);
    EXPECT_EQ(sim.accounting.open_mci_aliases, 0);
}

TEST_F(SimSoundCardTest, ModeFollowsPlaySeekStopAndTheExactEnd)
{
    // 441 frames at 44100 Hz: exactly 10 ms.
    put("ten.wav", make_wav(1, 1, 44100, 16, 441));
    ASSERT_EQ(send("open \"" + win("ten.wav") + "\" type waveaudio alias w"), 0u);
    EXPECT_EQ(mode("w"), "stopped");
    ASSERT_EQ(send("play w from 0"), 0u);
    EXPECT_EQ(mode("w"), "playing");
    wait_ms(9);
    EXPECT_EQ(mode("w"), "playing");
    wait_ms(1);
    EXPECT_EQ(mode("w"), "stopped");
    // Played to its end, "play" alone stays at the end; seek brings it back.
    ASSERT_EQ(send("play w"), 0u);
    EXPECT_EQ(mode("w"), "stopped");
    ASSERT_EQ(send("seek w to start"), 0u);
    ASSERT_EQ(send("play w"), 0u);
    EXPECT_EQ(mode("w"), "playing");
    // 4 ms at 44.1 frames per ms is 176.4, of which 176 whole frames count as played.
    wait_ms(4);
    ASSERT_EQ(send("stop w"), 0u);
    EXPECT_EQ(mode("w"), "stopped");
    // The position must not move while stopped; if it did, these 100 ms would run past the end and
    // the next play would have nothing left.
    wait_ms(100);
    ASSERT_EQ(send("play w"), 0u);  // resumes from frame 176: 265 frames, 6.01 ms
    wait_ms(6);
    EXPECT_EQ(mode("w"), "playing");
    // The remaining 6.01 ms round up, so the sound still plays at 6 and has stopped at 7.
    wait_ms(1);
    EXPECT_EQ(mode("w"), "stopped");
    EXPECT_EQ(send("close w"), 0u);
}

TEST_F(SimSoundCardTest, VolumeWorksOnMpegvideoOnly)
{
    put("a.mp3", fixture("tone_mono_8k.mp3"));
    put("a.wav", make_wav(1, 1, 8000, 16, 80));
    ASSERT_EQ(send("open \"" + win("a.mp3") + "\" type mpegvideo alias m"), 0u);
    ASSERT_EQ(send("open \"" + win("a.wav") + "\" type waveaudio alias w"), 0u);
    EXPECT_EQ(send("setaudio m volume to 250"), 0u);
    EXPECT_EQ(send("setaudio m volume to 1001"), kMciErrOutOfRange);
    // Two different refusals: waveaudio does not know the command at all, while the fault below
    // makes a driver that knows it say the function is unsupported.
    EXPECT_EQ(send("setaudio w volume to 250"), kMciErrUnrecognizedCommand);
    sim_fail(SimFault::setaudio);
    EXPECT_EQ(send("setaudio m volume to 300"), kMciErrUnsupportedFunction);
    send("close m");
    send("close w");
}

TEST_F(SimSoundCardTest, FaultRulesMakeTheirCommandsFail)
{
    put("keep.mp3", fixture("tone_mono_8k.mp3"));
    put("bad.mp3", fixture("tone_mono_8k.mp3"));
    // The pattern needs no folder, ignores case and takes wildcards: BAD.* hits bad.mp3.
    sim_fail(SimFault::mci_open, "BAD.*");
    EXPECT_NE(send("open \"" + win("bad.mp3") + "\" type mpegvideo alias a"), 0u);
    EXPECT_NE(send("open \"" + win("bad.mp3") + "\" alias a"), 0u);
    sim_heal();
    sim_fail(SimFault::mci_typed_open, "*.mp3");
    EXPECT_NE(send("open \"" + win("keep.mp3") + "\" type mpegvideo alias a"), 0u);
    // Opened without a type, the same file passes the typed rule. It stays open as alias a for the
    // play and status faults below, and the refused opens before it did not take the alias.
    EXPECT_EQ(send("open \"" + win("keep.mp3") + "\" alias a"), 0u);
    sim_heal();
    sim_fail(SimFault::mci_play);
    sim_fail(SimFault::mci_status);
    EXPECT_NE(send("play a from 0"), 0u);
    EXPECT_NE(send("play a"), 0u);
    EXPECT_NE(send("status a mode"), 0u);
    EXPECT_STREQ(reply_, "");
    sim_heal();
    // The failed plays started nothing: once healed, the alias is still stopped.
    EXPECT_EQ(mode("a"), "stopped");
    send("close a");
}

TEST_F(SimSoundCardTest, WaveOutMarksTheBufferDoneAfterItsExactDuration)
{
    // 1000 frames at 44100 Hz end at 22.67 ms: done at 23, not at 22.
    std::vector<std::int16_t> samples(1000, 0);
    // The fields follow from each other: 16-bit mono is 2 bytes per frame, and 44100 frames of 2
    // bytes are 88200 bytes per second.
    OsWaveFormat format{1, 1, 44100, 88200, 2, 16, 0};
    OsHandle device = kNoHandle;
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    ASSERT_NE(device, kNoHandle);
    OsWaveHeader header{};
    header.data = reinterpret_cast<char*>(samples.data());
    header.buffer_length = 2000;
    EXPECT_EQ(os_wave_write(device, &header), kWaverrUnprepared);
    ASSERT_EQ(os_wave_prepare(device, &header), 0u);
    ASSERT_EQ(os_wave_write(device, &header), 0u);
    wait_ms(22);
    EXPECT_FALSE(header.flags & kWaveHeaderDone);
    wait_ms(1);
    EXPECT_TRUE(header.flags & kWaveHeaderDone);
    EXPECT_EQ(sim.sound.events.back().kind, SimSoundEventKind::end);
    EXPECT_EQ(sim.sound.events.back().time_ms, 23u);

    // Reset stops a playing buffer at once and returns it done; a device
    // closed while a buffer still plays stays open.
    header.flags = 0;
    ASSERT_EQ(os_wave_prepare(device, &header), 0u);
    ASSERT_EQ(os_wave_write(device, &header), 0u);
    // The buffer just written still plays, so this close has no effect and the handle stays valid
    // for the reset below.
    os_wave_close(device);
    EXPECT_EQ(sim.accounting.open_wave_devices, 1);
    os_wave_reset(device);
    EXPECT_TRUE(header.flags & kWaveHeaderDone);
    // Reset, unprepare, close is the order to keep: the reset takes the buffer back from the
    // device, and a header still prepared at the close would count as a leak.
    os_wave_unprepare(device, &header);
    os_wave_close(device);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    EXPECT_EQ(sim.accounting.prepared_wave_headers_at_close, 0);

    // A header still prepared when its device closes is a leak, counted once
    // however often it was prepared; one unprepared in time is not.
    OsWaveHeader other{};
    other.data = header.data;
    other.buffer_length = 2;
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    // header goes in twice and other once. Only other is unprepared, so one header is left at the
    // close and the count is 1, not 2.
    for (OsWaveHeader* h : {&header, &other, &header}) ASSERT_EQ(os_wave_prepare(device, h), 0u);
    os_wave_unprepare(device, &other);
    os_wave_close(device);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
    EXPECT_EQ(sim.accounting.prepared_wave_headers_at_close, 1);
    sim.accounting.prepared_wave_headers_at_close = 0;

    // A header that the device still queues, cleared and prepared again (as
    // a ring that lost count would), is counted: on Windows it breaks the
    // device's queue.
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    ASSERT_EQ(os_wave_prepare(device, &header), 0u);
    ASSERT_EQ(os_wave_write(device, &header), 0u);
    ASSERT_TRUE(header.flags & kWaveHeaderInQueue);
    // The copy keeps the data pointer and length, since the next line wipes the whole header
    // together with its in-queue flag.
    const OsWaveHeader queued = header;
    header = OsWaveHeader{};
    header.data = queued.data;
    header.buffer_length = queued.buffer_length;
    // The prepare itself reports success, so the reuse shows up in the accounting alone.
    EXPECT_EQ(os_wave_prepare(device, &header), 0u);
    EXPECT_EQ(sim.accounting.wave_headers_reused_in_queue, 1);
    sim.accounting.wave_headers_reused_in_queue = 0;
    os_wave_reset(device);
    os_wave_unprepare(device, &header);
    os_wave_close(device);
}

TEST_F(SimSoundCardTest, WaveOutRefusesFormatsTheMapperCannotTake)
{
    const OsWaveFormat bad[] = {
        {2, 1, 44100, 88200, 2, 16, 0},  // ADPCM tag
        {1, 1, 44100, 88200, 4, 16, 0},  // block align disagrees
        {1, 2, 44100, 88200, 4, 16, 0},  // byte rate disagrees
        {3, 1, 44100, 88200, 2, 16, 0},  // 16-bit float
    };
    for (const OsWaveFormat& f : bad) {
        // Starts at a value that is not kNoHandle, so the check below proves that a refused open
        // overwrites it.
        OsHandle device = 7;
        EXPECT_EQ(os_wave_open(&device, &f), kWaverrBadFormat);
        EXPECT_EQ(device, kNoHandle);
    }
    sim_fail(SimFault::waveout_open);
    // 48000 frames of 4 bytes are 192000 bytes per second: the format is valid, so the failure
    // comes from the fault rule.
    const OsWaveFormat good{1, 2, 48000, 192000, 4, 16, 0};
    OsHandle device = 7;
    EXPECT_NE(os_wave_open(&device, &good), 0u);
    EXPECT_EQ(device, kNoHandle);
    EXPECT_EQ(sim.accounting.open_wave_devices, 0);
}

TEST_F(SimSoundCardTest, RecordsCommandsAndWhatEachSourcePlayed)
{
    sim.sound.keep_samples = 1;
    put("a.wav", make_wav(1, 1, 8000, 16, 800));  // 100 ms
    ASSERT_EQ(send("open \"" + win("a.wav") + "\" type mpegvideo alias a"), 0u);
    wait_ms(5);
    send("setaudio a volume to 400");
    send("play a from 0");
    wait_ms(30);
    send("stop a");
    send("close a");

    ASSERT_EQ(sim.sound.commands.size(), 5u);
    EXPECT_EQ(sim.sound.commands[1].time_ms, 5u);
    EXPECT_EQ(sim_mci_command(sim.sound.commands[1]), "setaudio a volume to 400");
    ASSERT_EQ(sim.sound.sources.size(), 1u);
    const SimSoundSource& s = sim.sound.sources[0];
    EXPECT_EQ(s.route, SimRoute::mci);
    EXPECT_EQ(s.driver, "mpegvideo");
    EXPECT_EQ(s.audio.frames, 800u);
    EXPECT_EQ(s.audio.rate, 8000u);

    struct Expect {
        SimSoundEventKind kind;
        std::uint64_t time_ms;
        std::uint64_t frame;
        int volume;
    };
    // 30 ms at 8 frames per ms put the stop at frame 240. The open carries the full volume of
    // 1000, and -1 marks the events that carry none.
    const Expect expect[] = {
        {SimSoundEventKind::open, 0, 0, 1000}, {SimSoundEventKind::volume, 5, 0, 400},
        {SimSoundEventKind::start, 5, 0, -1},  {SimSoundEventKind::stop, 35, 240, -1},
        {SimSoundEventKind::close, 35, 0, -1},
    };
    ASSERT_EQ(sim.sound.events.size(), std::size(expect));
    for (std::size_t i = 0; i < std::size(expect); ++i) {
        EXPECT_EQ(sim.sound.events[i].kind, expect[i].kind) << i;
        EXPECT_EQ(sim.sound.events[i].time_ms, expect[i].time_ms) << i;
        EXPECT_EQ(sim.sound.events[i].frame, expect[i].frame) << i;
        EXPECT_EQ(sim.sound.events[i].volume, expect[i].volume) << i;
    }
}

// Buffers written while others wait play right after them, as one run whose
// samples the record keeps together; a buffer that comes after the device
// has played out all it had starts a new run and counts as an underrun.
TEST_F(SimSoundCardTest, WaveOutPlaysQueuedBuffersBackToBackAndCountsUnderruns)
{
    sim.sound.keep_samples = 1;
    // 80 frames at 8 per ms are 10 ms; the samples not listed are zero. The distinct first values
    // let the end of the test see which buffer's data came first.
    std::int16_t first[80] = {1, -2, 3, -4};  // 10 ms at 8000 Hz
    std::int16_t second[40] = {5, -6};        // 5 ms
    OsWaveFormat format{1, 1, 8000, 16000, 2, 16, 0};
    OsHandle device = kNoHandle;
    ASSERT_EQ(os_wave_open(&device, &format), 0u);
    OsWaveHeader a{};
    OsWaveHeader b{};
    a.data = reinterpret_cast<char*>(first);
    a.buffer_length = sizeof first;
    b.data = reinterpret_cast<char*>(second);
    b.buffer_length = sizeof second;
    const std::uint64_t t0 = sim.now_ms;
    for (OsWaveHeader* h : {&a, &b}) {
        ASSERT_EQ(os_wave_prepare(device, h), 0u);
        ASSERT_EQ(os_wave_write(device, h), 0u);
    }
    // a is still queued, so writing it again is refused and adds nothing to the run; the 120
    // frames below confirm that.
    EXPECT_EQ(os_wave_write(device, &a), kWaverrStillPlaying);
    wait_ms(10);
    EXPECT_TRUE(a.flags & kWaveHeaderDone);
    EXPECT_FALSE(b.flags & kWaveHeaderDone);
    wait_ms(5);
    EXPECT_TRUE(b.flags & kWaveHeaderDone);
    const int source = static_cast<int>(sim.sound.sources.size()) - 1;
    ASSERT_EQ(sim.sound.events.back().kind, SimSoundEventKind::end);
    EXPECT_EQ(sim.sound.events.back().time_ms, t0 + 15);
    // 80 frames of a and 40 of b: one end event for the whole run, since b joined before a was
    // done.
    EXPECT_EQ(sim.sound.events.back().frame, 120u);
    EXPECT_EQ(sim.sound.sources.back().underruns, 0);

    // Dry now: every later write is a new run after a gap.
    for (int pass = 0; pass < 2; ++pass) {
        wait_ms(3);
        // a stays prepared after it is done, so it can be written again as it is. Each pass writes
        // 3 ms after the device ran dry, adds one underrun, and waits out its 10 ms so that the
        // device is dry for the next.
        ASSERT_EQ(os_wave_write(device, &a), 0u);
        wait_ms(10);
    }
    EXPECT_EQ(sim.sound.sources.back().underruns, 2);
    // A reset is no underrun: the program took its buffers back.
    wait_ms(3);
    ASSERT_EQ(os_wave_write(device, &a), 0u);
    EXPECT_EQ(sim.sound.sources.back().underruns, 3);
    os_wave_reset(device);
    // The write follows a reset, not a dry device, so the count stays at 3.
    ASSERT_EQ(os_wave_write(device, &a), 0u);
    os_wave_reset(device);
    EXPECT_EQ(sim.sound.sources.back().underruns, 3);
    for (OsWaveHeader* h : {&a, &b}) os_wave_unprepare(device, h);
    os_wave_close(device);

    std::vector<SimSoundEvent> starts;
    for (const SimSoundEvent& e : sim.sound.events)
        if (e.kind == SimSoundEventKind::start && e.source == source) starts.push_back(e);
    // Five runs: a with b, the two passes, the write after the third gap and the one after the
    // reset.
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0].frames, 120u);
    // block is the run's number in the sample record. 160 bytes of a and 80 of b must come out in
    // order, with nothing between them.
    const std::vector<std::uint8_t> run = sim_written_samples(starts[0].block);
    ASSERT_EQ(run.size(), sizeof first + sizeof second);
    EXPECT_EQ(std::memcmp(run.data(), first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(run.data() + sizeof first, second, sizeof second), 0);
}

TEST_F(SimSoundCardTest, MeasuresMp3ByDecodingIt)
{
    SimAudioFile f;
    const std::string mono = fixture("tone_mono_8k.mp3");
    ASSERT_TRUE(sim_measure_audio(reinterpret_cast<const std::uint8_t*>(mono.data()), mono.size(), &f));
    EXPECT_EQ(f.kind, SimAudioKind::mp3);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.rate, 8000u);
    EXPECT_GE(f.frames, 2000u);  // 0.25 s plus the encoder's delay and padding
    const std::string stereo = fixture("tone_stereo_44k.mp3");
    ASSERT_TRUE(sim_measure_audio(reinterpret_cast<const std::uint8_t*>(stereo.data()), stereo.size(), &f));
    // f still held the mono results, so 2 channels and 44100 Hz prove that the second call filled
    // it anew.
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.rate, 44100u);
    EXPECT_GE(f.frames, 8820u);
}

}  // namespace
