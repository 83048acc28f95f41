/*
 * Runs each playback test in a simulated process and turns what the sim recorded into strings,
 * samples and command lists a test can compare. Files are written by their path relative to the
 * game folder and then named to the player by the matching Windows path. take_commands moves an
 * index over the sim's command record, so each command is handed out once. The builders at the end
 * make audio bytes and touch no shared state.
 */
#include "playback_fixture.h"

#include <filesystem>
#include <sstream>

#include "platform/sim/sim_multimedia.h"
#include "platform/sim/sim_world.h"
#include "playback/mci_player.h"
#include "runtime/process_paths.h"
#include "runtime/settings.h"

void PlaybackTest::SetUp()
{
    SimTest::SetUp();
    build_process_paths();
    commands_seen_ = 0;
}

void PlaybackTest::TearDown()
{
    SimTest::TearDown();
}

std::string PlaybackTest::put(const std::string& relative, const std::string& content)
{
    write_file(relative, content);
    return win(relative);
}

std::string PlaybackTest::win(const std::string& relative)
{
    std::string path = "C:\\Games\\GTA San Andreas\\" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

void PlaybackTest::wait_ms(std::uint64_t ms)
{
    sim_advance_to(sim.now_ms + ms);
}

void PlaybackTest::play_out(AudioChannel* channel, std::uint64_t most_ms)
{
    const std::uint64_t until = sim.now_ms + most_ms;
    // The limit is checked before each step, so the last step may pass it by less than one PollMs.
    while (channel->active && sim.now_ms < until) {
        wait_ms(static_cast<std::uint64_t>(settings.PollMs));
        poll_channel(channel);
    }
}

std::vector<std::uint8_t> PlaybackTest::last_run()
{
    return sim.sound.sample_runs == 0 ? std::vector<std::uint8_t>{} : sim_written_samples(sim.sound.sample_runs - 1);
}

std::vector<std::string> PlaybackTest::log_lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(log_text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> PlaybackTest::take_commands()
{
    std::vector<std::string> out;
    for (; commands_seen_ < sim.sound.commands.size(); ++commands_seen_)
        out.push_back(sim_mci_command(sim.sound.commands[commands_seen_]));
    return out;
}

std::string make_wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     std::uint32_t frames)
{
    std::uint16_t align = static_cast<std::uint16_t>(bits / 8 * channels);
    std::string samples(static_cast<std::size_t>(frames) * align, '\0');
    // The byte ramp wraps at 256: byte 36 is 252 and byte 37 is 3.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(i * 7);
    return pcm_wav(tag, channels, rate, bits, samples);
}

std::string id3_tagged(const std::string& audio, std::uint32_t tag_size, bool footer)
{
    // Seven bits go in each byte, high part first: a size of 300 becomes 0, 0, 2, 44.
    std::string size{static_cast<char>((tag_size >> 21) & 0x7F), static_cast<char>((tag_size >> 14) & 0x7F),
                     static_cast<char>((tag_size >> 7) & 0x7F), static_cast<char>(tag_size & 0x7F)};
    std::string flags(1, footer ? '\x10' : '\0');
    // The explicit length 2 keeps the zero byte, at which a plain literal would end.
    std::string out = "ID3" + std::string("\x04\x00", 2) + flags + size + std::string(tag_size, '\0');
    if (footer) out += "3DI" + std::string("\x04\x00", 2) + flags + size;
    return out + audio;
}

std::string mp3_frame_44k(bool mono, bool starved)
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';  // MPEG-1, layer III, no CRC
    frame[2] = '\x90';  // 128 kbit/s, 44100 Hz, no padding
    frame[3] = mono ? '\xC0' : '\x00';
    if (starved) {
        frame[4] = '\xFF';  // main_data_begin: nine bits of 1
        frame[5] = '\x80';
    }
    return frame;
}
