// The simulated sound card's MCI driver (see sim_multimedia.h): the string
// interpreter over the open aliases, the drivers' verdict on a file, and the
// texts of their error codes.
#include "platform/sim/sim_multimedia.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_card_events.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_state.h"

namespace {

struct ErrorText {
    std::uint32_t code;
    const char* text;
};

// mciGetErrorString's texts for the codes the simulated drivers give.
constexpr ErrorText kMciErrorTexts[] = {
    {kMciErrUnrecognizedKeyword, "The driver cannot recognize the specified command parameter."},
    {kMciErrUnrecognizedCommand, "The driver cannot recognize the specified command."},
    {kMciErrHardware,
     "There is a problem with your media device. Make sure it is working correctly or contact the device "
     "manufacturer."},
    {kMciErrInvalidDeviceName, "The specified device is not open or is not recognized by MCI."},
    {kMciErrCannotLoadDriver, "There is an undetectable problem in loading the specified device driver."},
    {kMciErrMissingCommandString, "No command was specified."},
    {kMciErrParamOverflow,
     "The output string was too large to fit in the return buffer. Increase the size of the buffer."},
    {kMciErrBadInteger, "The specified integer is invalid for this command."},
    {kMciErrUnsupportedFunction, "The MCI device you are using does not support the specified command."},
    {kMciErrFileNotFound, "Cannot find the specified file. Make sure the path and filename are correct."},
    {kMciErrDeviceNotReady, "The device driver is not ready."},
    {kMciErrExtensionNotFound, "Cannot determine the device type from the given filename extension."},
    {kMciErrOutOfRange, "The specified parameter is out of range for the specified command."},
    {kMciErrDuplicateAlias, "The specified alias is already being used in this application. Use a unique alias."},
    {kMciErrMissingDeviceName,
     "The specified command requires an alias, file, driver, or device name. Please supply one."},
    {kMciErrNoClosingQuote, "A closing double-quotation mark is missing from the parameter value. Please supply one."},
    {kMciErrInvalidFile,
     "The specified file cannot be played on the specified MCI device. The file may be corrupt, or not in the "
     "correct format."},
};

// The [MCI Extensions] of a Windows machine, for the extensions that matter.
struct ExtensionDriver {
    // Lower case and without the dot, because driver_for_extension compares it with the folded
    // text after the dot.
    const char* extension;
    const char* driver;
};
constexpr ExtensionDriver kExtensionDrivers[] = {
    {"wav", "waveaudio"},  {"mp3", "mpegvideo"},  {"mp2", "mpegvideo"}, {"mpa", "mpegvideo"},
    {"mpg", "mpegvideo"},  {"mpeg", "mpegvideo"}, {"wma", "mpegvideo"}, {"aif", "mpegvideo"},
    {"aiff", "mpegvideo"}, {"au", "mpegvideo"},   {"snd", "mpegvideo"},
};

// Keeps each distinct text once and returns its index in sim.sound.texts, so a status command sent
// a thousand times costs a thousand records but one string. Texts are only appended here, and
// text_index must gain the same entry, or the text would be stored again.
std::uint32_t intern(const std::string& text)
{
    auto found = sim.drivers.text_index.find(text);
    if (found != sim.drivers.text_index.end()) return found->second;
    std::uint32_t index = static_cast<std::uint32_t>(sim.sound.texts.size());
    sim.sound.texts.push_back(text);
    sim.drivers.text_index.emplace(text, index);
    return index;
}

// The source index stays good after the alias is closed, since mci_close removes the alias and
// leaves its source in place.
const SimAudioFile& audio_of(int source)
{
    return sim.sound.sources[static_cast<std::size_t>(source)].audio;
}

// The stored position is current only while the sound is stopped or paused. While it plays, the
// position is worked out from start_frame and the time since start_ms, so nothing needs updating
// as the clock moves.
std::uint64_t alias_position(const SimMciAlias& a)
{
    if (!a.playing) return a.position;
    const SimAudioFile& f = audio_of(a.source);
    return a.start_frame + sim_frames_since(a.start_ms, f.rate, f.frames - a.start_frame);
}

// Names match without regard to case through the folded key. The pointer leads into the alias
// vector and must not be used after an open or a close has changed that vector.
SimMciAlias* find_alias(const std::string& name)
{
    const std::string key = sim_fold_name(name);
    for (SimMciAlias& a : sim.drivers.aliases)
        if (a.key == key) return &a;
    return nullptr;
}

// Stops a playing or paused alias where it is, recording the stop.
void halt(SimMciAlias* a)
{
    // A paused alias already has its position stored by mci_pause, so only the flag changes. An
    // alias is never both playing and paused, and one that is neither records no stop.
    if (a->paused) {
        a->paused = 0;
        sim_record_sound(sim.now_ms, SimSoundEventKind::stop, a->source, a->position);
        return;
    }
    if (!a->playing) return;
    // This must come before playing is cleared: alias_position returns the old stored position for
    // an alias that is not playing.
    a->position = alias_position(*a);
    a->playing = 0;
    sim_record_sound(sim.now_ms, SimSoundEventKind::stop, a->source, a->position);
}

struct Token {
    std::string text;
    bool quoted;
};

// Splits a command string into words; a double-quoted part is one word.
bool tokenize(const char* command, std::vector<Token>* tokens)
{
    // A quote counts only at the start of a word. The command open "a b.wav" alias x gives four
    // words, the second being a b.wav without its quotes. False means that a closing quote is
    // missing; words found before it stay in the list.
    const char* p = command;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return true;
        Token t{std::string(), false};
        if (*p == '"') {
            const char* close = std::strchr(p + 1, '"');
            if (!close) return false;
            t.text.assign(p + 1, close);
            t.quoted = true;
            p = close + 1;
        } else {
            while (*p != '\0' && *p != ' ' && *p != '\t') t.text += *p++;
        }
        tokens->push_back(t);
    }
}

bool parse_unsigned(const std::string& text, std::uint64_t* value)
{
    // Eighteen digits stay below 10^18 and so fit 64 bits without an overflow check in the loop.
    // An empty text, a sign or any other non-digit fails and leaves *value unchanged.
    if (text.empty() || text.size() > 18) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

const char* driver_for_extension(const std::string& path)
{
    std::size_t dot = path.find_last_of('.');
    std::size_t slash = path.find_last_of("\\/");
    // A dot before the last separator belongs to a folder name: "music.old\track" has no
    // extension, and an open without a type then ends in kMciErrExtensionNotFound.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const std::string extension = sim_fold_name(path.substr(dot + 1));
    for (const ExtensionDriver& e : kExtensionDrivers)
        if (extension == e.extension) return e.driver;
    return nullptr;
}

}  // namespace

const SimAcmCodec* sim_acm_codec(std::uint16_t format_tag)
{
    for (const SimAcmCodec& codec : kSimAcmCodecs)
        if (codec.format_tag == format_tag) return &codec;
    return nullptr;
}

// Tests run from the general to the particular and the first that fails supplies the reason. Only
// "waveaudio" is told apart; any other driver name gets the wider rules. The reason is written
// only on refusal, and why may be null, as mci_open passes it.
bool sim_mci_driver_accepts(const std::string& driver, const SimAudioFile& f, std::string* why)
{
    std::string reason;
    bool ok = false;
    if (f.kind == SimAudioKind::none) {
        reason = "neither a WAV with a format and data chunk that can be decoded nor MP3 data";
    } else if (f.kind == SimAudioKind::mp3) {
        ok = driver != "waveaudio";
        if (!ok) reason = "waveaudio plays WAV files only";
    } else if (f.pcm || f.ieee_float) {
        // These limits bind waveaudio alone. The other driver takes integer and floating-point
        // samples at whatever rate and layout the file has.
        if (driver == "waveaudio" && !f.pcm) {
            reason = "waveaudio plays integer PCM, not floating point";
        } else if (driver == "waveaudio" && (f.rate < kSimWaveRateMin || f.rate > kSimWaveRateMax)) {
            reason = "waveaudio plays " + std::to_string(kSimWaveRateMin) + " to " + std::to_string(kSimWaveRateMax) +
                     " Hz, not " + std::to_string(f.rate) + " Hz";
        } else if (driver == "waveaudio" &&
                   (f.channels > 8 || !(f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32) ||
                    f.block_align != f.bits / 8 * f.channels)) {
            // A block_align that does not match the samples ends here too: 16-bit stereo needs 16
            // / 8 * 2 = 4 bytes a frame.
            reason = "waveaudio plays 8-, 16-, 24- or 32-bit samples in up to 8 channels";
        } else {
            ok = true;
        }
    } else if (const SimAcmCodec* codec = sim_acm_codec(f.format_tag)) {
        // Compressed WAV data is judged by its codec and not by the driver, so both drivers give
        // the same verdict on it.
        bool rate_ok = false;
        for (std::uint32_t r : kSimAcmRates) rate_ok = rate_ok || f.rate == r;
        if (f.channels < 1 || f.channels > codec->max_channels) {
            reason = std::string("the ") + codec->name + " codec takes " +
                     (codec->max_channels == 1 ? "mono only" : "mono or stereo");
        } else if (!rate_ok) {
            reason = std::string("the ") + codec->name + " codec takes 8000, 11025, 22050 or 44100 Hz, not " +
                     std::to_string(f.rate) + " Hz";
        } else if (f.bits != codec->bits) {
            reason = std::string("the ") + codec->name + " codec takes " + std::to_string(codec->bits) +
                     " bits per sample, not " + std::to_string(f.bits);
        } else {
            ok = true;
        }
    } else {
        reason = "no codec that comes with Windows decodes format tag " + std::to_string(f.format_tag);
    }
    if (!ok && why) *why = reason;
    return ok;
}

namespace {

std::uint32_t mci_open(const std::vector<Token>& t)
{
    if (t.size() < 2) return kMciErrMissingDeviceName;
    // Without an alias word, the path as written becomes the name that later commands must use.
    const std::string path = t[1].text;
    std::string type;
    std::string alias = path;
    // The rest of the command is read as pairs of keyword and value. A keyword with no value is
    // refused before it is looked at, so even an unknown one gives kMciErrMissingDeviceName there.
    for (std::size_t i = 2; i < t.size(); i += 2) {
        const std::string keyword = sim_fold_name(t[i].text);
        if (i + 1 >= t.size()) return kMciErrMissingDeviceName;
        if (keyword == "type") {
            type = sim_fold_name(t[i + 1].text);
        } else if (keyword == "alias") {
            alias = t[i + 1].text;
        } else {
            return kMciErrUnrecognizedKeyword;
        }
    }
    // A taken alias is refused before the file is looked at. It has to be refused, because
    // find_alias returns the first match and a second alias of that name could never be reached.
    if (find_alias(alias)) return kMciErrDuplicateAlias;

    std::string driver;
    if (!type.empty()) {
        if (type != "mpegvideo" && type != "waveaudio") return kMciErrInvalidDeviceName;
        driver = type;
    } else {
        const char* chosen = driver_for_extension(path);
        if (!chosen) return kMciErrExtensionNotFound;
        driver = chosen;
    }
    if (sim_fault_active(SimFault::mci_open, path.c_str())) return kMciErrInvalidFile;
    // This fault hits only opens that name their type; the same file opened by its extension still
    // gets through.
    if (!type.empty() && sim_fault_active(SimFault::mci_typed_open, path.c_str())) return kMciErrCannotLoadDriver;

    std::string real;
    if (sim_path_kind(path.c_str(), &real) != SimPathKind::file) return kMciErrFileNotFound;
    SimAudioFile audio;
    sim_measure_audio_file(real, &audio);
    if (!sim_mci_driver_accepts(driver, audio, nullptr)) return kMciErrInvalidFile;

    // The size before the append is the new source's index. Everything that can fail lies above,
    // so a refused open leaves no source, alias or event behind.
    int source = static_cast<int>(sim.sound.sources.size());
    sim.sound.sources.push_back(SimSoundSource{SimRoute::mci, alias, driver, path, real, audio, sim.now_ms});
    // The alias begins stopped at frame 0 with volume 1000, the top of the range mci_setaudio
    // accepts and the value the open event records.
    sim.drivers.aliases.push_back(SimMciAlias{sim_fold_name(alias), source, 0, 0, 0, 0, 1000, 0});
    ++sim.accounting.open_mci_aliases;
    sim_record_sound(sim.now_ms, SimSoundEventKind::open, source, 0, 0, 1000);
    return 0;
}

std::uint32_t mci_play(SimMciAlias* a, const std::vector<Token>& t)
{
    const SimAudioFile& f = audio_of(a->source);
    // Without "from" the sound goes on from where it stands. After a sound has run to its end that
    // is the last frame, so playing it again needs "from 0" or a seek to the start.
    std::uint64_t from = alias_position(*a);
    for (std::size_t i = 2; i < t.size(); i += 2) {
        const std::string keyword = sim_fold_name(t[i].text);
        std::uint64_t ms = 0;
        if (keyword != "from") return kMciErrUnrecognizedKeyword;
        if (i + 1 >= t.size() || !parse_unsigned(t[i + 1].text, &ms)) return kMciErrBadInteger;
        // Milliseconds become frames, rounded down: 1500 ms at 44100 Hz is 1500 * 44100 / 1000 =
        // 66150. A start exactly at the end is allowed and leaves 0 frames to play.
        from = ms * f.rate / 1000;
        if (from > f.frames) return kMciErrOutOfRange;
    }
    if (sim_fault_active(SimFault::mci_play)) return kMciErrHardware;
    // The arguments and the fault are checked by now, so a refused play leaves the running sound
    // alone. Halting first records a stop for a sound that was playing or paused, ahead of its new
    // start, and clears the paused flag.
    halt(a);
    a->playing = 1;
    a->start_ms = sim.now_ms;
    a->start_frame = from;
    sim_record_sound(sim.now_ms, SimSoundEventKind::start, a->source, from, f.frames - from);
    sim_settle_sounds();  // a sound with nothing left to play ends at once
    return 0;
}

std::uint32_t mci_setaudio(SimMciAlias* a, const std::vector<Token>& t)
{
    const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(a->source)];
    if (s.driver == "waveaudio") return kMciErrUnrecognizedCommand;
    // The one accepted form has five words: setaudio, the alias, volume, to and a number from 0 to
    // 1000.
    if (t.size() != 5 || sim_fold_name(t[2].text) != "volume" || sim_fold_name(t[3].text) != "to")
        return kMciErrUnrecognizedKeyword;
    std::uint64_t volume = 0;
    if (!parse_unsigned(t[4].text, &volume)) return kMciErrBadInteger;
    if (volume > 1000) return kMciErrOutOfRange;
    if (sim_fault_active(SimFault::setaudio)) return kMciErrUnsupportedFunction;
    a->volume = static_cast<int>(volume);
    sim_record_sound(sim.now_ms, SimSoundEventKind::volume, a->source, 0, 0, a->volume);
    return 0;
}

std::uint32_t mci_status(SimMciAlias* a, const std::vector<Token>& t, std::string* answer)
{
    // The flags can be trusted to match the clock because os_mci_send settles finished sounds
    // before it interprets a command. A set override_mode replaces the answer whatever the alias
    // is doing.
    if (t.size() != 3 || sim_fold_name(t[2].text) != "mode") return kMciErrUnrecognizedKeyword;
    if (sim_fault_active(SimFault::mci_status)) return kMciErrDeviceNotReady;
    *answer = sim.sound.override_mode ? sim.sound.mode_reply
                                      : (a->playing  ? "playing"
                                         : a->paused ? "paused"
                                                     : "stopped");
    return 0;
}

std::uint32_t mci_seek(SimMciAlias* a, const std::vector<Token>& t)
{
    // A seek leaves the sound stopped, even one that was playing; it takes a play command to go on
    // from the target.
    if (t.size() != 4 || sim_fold_name(t[2].text) != "to") return kMciErrUnrecognizedKeyword;
    const std::string where = sim_fold_name(t[3].text);
    const SimAudioFile& f = audio_of(a->source);
    std::uint64_t target = 0;
    if (where == "start") {
        target = 0;
    } else if (where == "end") {
        target = f.frames;
    } else {
        std::uint64_t ms = 0;
        if (!parse_unsigned(where, &ms)) return kMciErrBadInteger;
        target = ms * f.rate / 1000;
        if (target > f.frames) return kMciErrOutOfRange;
    }
    // The stop is recorded at the old position first. Setting the target before halting would lose
    // it, as halt stores the current position of a playing sound.
    halt(a);
    a->position = target;
    return 0;
}

// Holds a playing sound where it is; on a paused or stopped one it does nothing.
std::uint32_t mci_pause(SimMciAlias* a, const std::vector<Token>& t)
{
    if (t.size() != 2) return kMciErrUnrecognizedKeyword;
    if (sim_fault_active(SimFault::mci_pause)) return kMciErrHardware;
    if (!a->playing) return 0;
    // As in halt, the position is read while playing is still set.
    a->position = alias_position(*a);
    a->playing = 0;
    a->paused = 1;
    sim_record_sound(sim.now_ms, SimSoundEventKind::pause, a->source, a->position);
    return 0;
}

// A paused sound plays on from where it was held, with what it had left.
std::uint32_t mci_resume(SimMciAlias* a, const std::vector<Token>& t)
{
    if (t.size() != 2) return kMciErrUnrecognizedKeyword;
    if (sim_fault_active(SimFault::mci_resume)) return kMciErrHardware;
    // Resuming a sound that is not paused succeeds and changes nothing; in particular it does not
    // start a stopped one.
    if (!a->paused) return 0;
    const SimAudioFile& f = audio_of(a->source);
    a->paused = 0;
    a->playing = 1;
    a->start_ms = sim.now_ms;
    a->start_frame = a->position;
    sim_record_sound(sim.now_ms, SimSoundEventKind::resume, a->source, a->position, f.frames - a->position);
    sim_settle_sounds();
    return 0;
}

std::uint32_t mci_close(SimMciAlias* a)
{
    // A sound still playing or paused gets its stop event before the close event. Both need the
    // alias, so they come before the erase, after which a no longer points to it.
    halt(a);
    sim_record_sound(sim.now_ms, SimSoundEventKind::close, a->source);
    // Subtracting data() turns the pointer back into an index. Aliases behind it move down one
    // place.
    sim.drivers.aliases.erase(sim.drivers.aliases.begin() + (a - sim.drivers.aliases.data()));
    --sim.accounting.open_mci_aliases;
    return 0;
}

std::uint32_t interpret(const char* command, std::string* answer)
{
    std::vector<Token> t;
    if (!tokenize(command, &t)) return kMciErrNoClosingQuote;
    if (t.empty()) return kMciErrMissingCommandString;
    const std::string verb = sim_fold_name(t[0].text);
    if (verb == "open") return mci_open(t);

    constexpr const char* kAliasVerbs[] = {"play", "setaudio", "status", "seek", "stop", "close", "pause", "resume"};
    bool known = false;
    for (const char* v : kAliasVerbs) known = known || verb == v;
    // An unknown verb is reported before a missing or unknown alias, so "rewind" alone gives
    // kMciErrUnrecognizedCommand, while "play" alone gives kMciErrMissingDeviceName.
    if (!known) return kMciErrUnrecognizedCommand;
    if (t.size() < 2) return kMciErrMissingDeviceName;
    SimMciAlias* a = find_alias(t[1].text);
    if (!a) return kMciErrInvalidDeviceName;
    if (verb == "play") return mci_play(a, t);
    if (verb == "setaudio") return mci_setaudio(a, t);
    if (verb == "status") return mci_status(a, t, answer);
    if (verb == "seek") return mci_seek(a, t);
    if (verb == "pause") return mci_pause(a, t);
    if (verb == "resume") return mci_resume(a, t);
    // Only stop and close get this far, and both take the alias and nothing more.
    if (t.size() != 2) return kMciErrUnrecognizedKeyword;
    if (verb == "stop") {
        halt(a);
        return 0;
    }
    return mci_close(a);
}

}  // namespace

void sim_mci_settle(std::vector<SimSoundEnd>* ended)
{
    for (SimMciAlias& a : sim.drivers.aliases) {
        if (!a.playing) continue;
        const SimAudioFile& f = audio_of(a.source);
        std::uint64_t left = f.frames - a.start_frame;
        // Both sides are multiplied out so that no division rounds the end away: 22050 frames at
        // 44100 Hz end at 500 ms, where 500 * 44100 equals 22050 * 1000, and not at 499. With
        // nothing left the sound ends at once.
        if ((sim.now_ms - a.start_ms) * f.rate < left * 1000) continue;
        a.playing = 0;
        a.position = f.frames;
        // The end is dated from the start time and the frames played, not from now, since the
        // clock may have jumped well past it.
        ended->push_back(SimSoundEnd{a.start_ms + sim_frames_to_ms(left, f.rate), a.source, f.frames});
    }
}

const std::string& sim_mci_command(const SimMciRecord& record)
{
    return sim.sound.texts[record.text];
}

const std::string& sim_mci_reply(const SimMciRecord& record)
{
    return sim.sound.texts[record.reply];
}

std::uint32_t os_mci_send(const char* command, char* reply, std::uint32_t reply_capacity)
{
    ++sim.other_calls.mci_commands;
    sim_settle_sounds();
    // The reply is emptied before anything can fail, so a caller with a buffer never sees the
    // answer to an earlier command.
    if (reply && reply_capacity) reply[0] = '\0';
    // A call failed here is neither interpreted nor added to the command record, though it is
    // counted above.
    if (sim_mci_call_fails(command)) return kMciErrHardware;
    std::string answer;
    std::uint32_t result = interpret(command ? command : "", &answer);
    if (result == 0 && !answer.empty() && reply) {
        // The terminator counts: "playing" needs 8 bytes. A smaller buffer gets an empty string
        // and kMciErrParamOverflow.
        if (answer.size() + 1 > reply_capacity) {
            result = kMciErrParamOverflow;
            answer.clear();
        } else {
            std::memcpy(reply, answer.c_str(), answer.size() + 1);
        }
    }
    if (result != 0) answer.clear();
    // Failed commands are recorded too, with their code and an empty reply. A null command is
    // recorded as an empty one.
    sim.sound.commands.push_back(SimMciRecord{sim.now_ms, intern(command ? command : ""), result, intern(answer)});
    return result;
}

void os_mci_error_text(std::uint32_t code, char* buffer, std::uint32_t capacity)
{
    if (capacity == 0) return;
    // A code that is not in the table leaves this empty string.
    buffer[0] = '\0';
    for (const ErrorText& e : kMciErrorTexts) {
        if (e.code != code) continue;
        std::size_t n = std::min<std::size_t>(std::strlen(e.text), capacity - 1);
        std::memcpy(buffer, e.text, n);
        buffer[n] = '\0';
        return;
    }
}
