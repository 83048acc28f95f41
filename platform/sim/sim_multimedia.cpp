// The simulated sound card (see sim_multimedia.h): the MCI string interpreter,
// the waveOut devices, and the record of everything they did.
#include "platform/sim/sim_multimedia.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_countdown.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_state.h"

namespace {

// One MCI error code with the text that os_mci_error_text copies out for it.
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
    // Written without the dot and in folded form, because driver_for_extension compares it with an
    // extension that has been through sim_fold_name.
    const char* extension;
    // One of the two names mci_open also takes as an explicit type; sim_mci_driver_accepts tells
    // the drivers apart by comparing with "waveaudio".
    const char* driver;
};
constexpr ExtensionDriver kExtensionDrivers[] = {
    {"wav", "waveaudio"},  {"mp3", "mpegvideo"},  {"mp2", "mpegvideo"}, {"mpa", "mpegvideo"},
    {"mpg", "mpegvideo"},  {"mpeg", "mpegvideo"}, {"wma", "mpegvideo"}, {"aif", "mpegvideo"},
    {"aiff", "mpegvideo"}, {"au", "mpegvideo"},   {"snd", "mpegvideo"},
};

// Returns the index of a text in sim.sound.texts, adding it on first sight, so a command sent a
// thousand times is stored once. The text_index map holds positions in that list, so the two have
// to be emptied together; otherwise a remembered index would point at the wrong text or past the
// end.
std::uint32_t intern(const std::string& text)
{
    auto found = sim.drivers.text_index.find(text);
    if (found != sim.drivers.text_index.end()) return found->second;
    std::uint32_t index = static_cast<std::uint32_t>(sim.sound.texts.size());
    sim.sound.texts.push_back(text);
    sim.drivers.text_index.emplace(text, index);
    return index;
}

// Appends one event and leaves the order to the caller. Callers settle first, so sounds that ended
// earlier come before whatever is recorded now. A volume or block of -1 means the event carries
// none.
void record_event(std::uint64_t time_ms, SimSoundEventKind kind, int source, std::uint64_t frame = 0,
                  std::uint64_t frames = 0, int volume = -1, int block = -1)
{
    sim.sound.events.push_back(SimSoundEvent{time_ms, kind, source, frame, frames, volume, block});
}

// The reference points into sim.sound.sources, so it should not be held across a call that opens
// another source.
const SimAudioFile& audio_of(int source)
{
    return sim.sound.sources[static_cast<std::size_t>(source)].audio;
}

// Frames played since `start_ms`, at most `limit`.
std::uint64_t frames_since(std::uint64_t start_ms, std::uint32_t rate, std::uint64_t limit)
{
    // Rounds down to whole frames: 500 ms at 22050 Hz gives 11025. The subtraction is unsigned, so
    // start_ms must not lie after sim.now_ms.
    std::uint64_t played = (sim.now_ms - start_ms) * rate / 1000;
    return played < limit ? played : limit;
}

// The frame an alias has reached. While it plays, the position is worked out from the clock and
// the stored position is stale; when it is paused or stopped, the stored position is the answer.
std::uint64_t alias_position(const SimMciAlias& a)
{
    if (!a.playing) return a.position;
    const SimAudioFile& f = audio_of(a.source);
    return a.start_frame + frames_since(a.start_ms, f.rate, f.frames - a.start_frame);
}

// Ends every sound whose length has passed, in the order they ended.
void settle()
{
    // An ending found during the scan, held back until all of them can be sorted by time.
    struct Ended {
        std::uint64_t time_ms;
        int source;
        std::uint64_t frame;
    };
    std::vector<Ended> ended;
    for (SimMciAlias& a : sim.drivers.aliases) {
        if (!a.playing) continue;
        const SimAudioFile& f = audio_of(a.source);
        std::uint64_t left = f.frames - a.start_frame;
        // Compares without dividing, so rounding cannot end a sound early. With 22050 frames left
        // at 44100 Hz, the sound is over once the elapsed ms times 44100 reaches 22050000, which
        // is at 500 ms.
        if ((sim.now_ms - a.start_ms) * f.rate < left * 1000) continue;
        a.playing = 0;
        // Leaves the alias at its end, so a later play without "from" has nothing left to play,
        // while a seek or "from 0" starts it again.
        a.position = f.frames;
        // The event carries the time the sound ran out, not the current time, which may be much
        // later if the clock moved in a large step.
        ended.push_back(Ended{a.start_ms + sim_frames_to_ms(left, f.rate), a.source, f.frames});
    }
    for (SimWaveDevice& d : sim.drivers.devices) {
        const std::uint32_t rate = d.format.samples_per_sec;
        // One step of the clock can finish several buffers, so the loop takes them from the front
        // until one is still playing. A paused device is skipped because its origin_ms is out of
        // date until os_wave_restart sets it.
        while (!d.queue.empty() && !d.paused) {
            const SimWaveBuffer& b = d.queue.front();
            // Both are frame numbers within the run. Two buffers of 11025 frames end at 11025 and
            // 22050; at 44100 Hz and 300 ms into the run, the first is done and the second stays
            // queued.
            const std::uint64_t left = b.end_frame - d.origin_frame;
            if ((sim.now_ms - d.origin_ms) * rate < left * 1000) break;
            // Writes into the program's own header, which therefore has to stay valid for as long
            // as it is queued. This flag change is how the program learns that the buffer has been
            // played.
            b.header->flags = (b.header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
            // Copied out because the erase below ends the life of the element that b refers to.
            const std::uint64_t end_frame = b.end_frame;
            d.queue.erase(d.queue.begin());
            if (!d.queue.empty()) continue;
            // The last buffer has played out. If the program writes again without a reset,
            // os_wave_write counts the gap as an underrun.
            d.ran_dry = 1;
            ended.push_back(Ended{d.origin_ms + sim_frames_to_ms(left, rate), d.source, end_frame});
        }
    }
    // Aliases were scanned before devices, so the list is not yet in time order. The stable sort
    // keeps the scan order for sounds that ended in the same millisecond.
    std::stable_sort(ended.begin(), ended.end(), [](const Ended& x, const Ended& y) { return x.time_ms < y.time_ms; });
    for (const Ended& e : ended) record_event(e.time_ms, SimSoundEventKind::end, e.source, e.frame);
}

// Looks an alias up by its folded name, or returns null. The pointer leads into the aliases list
// and must not be used after an open or close changes that list.
SimMciAlias* find_alias(const std::string& name)
{
    const std::string key = sim_fold_name(name);
    for (SimMciAlias& a : sim.drivers.aliases)
        if (a.key == key) return &a;
    return nullptr;
}

// Where a playing device's run has got to.
std::uint64_t device_position(const SimWaveDevice& d)
{
    // Meaningful while the device is running. When it is paused, origin_frame alone is the
    // position, since the clock has moved on but the sound has not. The limit keeps the result
    // within the frames written so far.
    return d.origin_frame + frames_since(d.origin_ms, d.format.samples_per_sec, d.run_frames - d.origin_frame);
}

// The kept samples beyond what memory holds: a run moves its bytes out
// kSpillChunk at a time while it plays, and when it ends, the bytes it
// still holds go too once all the runs hold more than kHeldBudget.
constexpr std::size_t kSpillChunk = 256 * 1024;
constexpr std::uint64_t kHeldBudget = 4ull << 20;

// The spill file that takes the next bytes: null when none can be made.
std::FILE* spill_file()
{
    SimSampleSpill& spill = sim.drivers.spill;
    // The last file is used until it reaches spill_file_bytes; then a new one is started.
    // last_size describes the last file alone, so it goes back to 0 with each new file.
    if (!spill.files.empty() && spill.last_size < sim.sound.spill_file_bytes) return spill.files.back().get();
    // The folder is made on first need, so a simulation that never spills creates nothing on disk.
    if (spill.folder.path.empty() && !sim_host_make_private_folder(&spill.folder.path)) return nullptr;
    std::FILE* f = sim_host_open_file(spill.folder.path + "/samples" + std::to_string(spill.files.size()) + ".raw",
                                      "w+b");
    if (!f) return nullptr;
    spill.files.emplace_back(f);
    spill.last_size = 0;
    return f;
}

// Moves the bytes a run holds to the spill files. What cannot be written
// (a full disk) stays in memory: the mix is right, only heavier.
void spill_block(SimSampleBlock* b)
{
    // A block's bytes are split in two: the earlier part is on disk, listed by the spans in
    // `spilled`, and the tail is in `held`. So size minus held.size() is the number of bytes on
    // disk. Bytes have to leave from the front of `held` for this to remain true.
    SimSampleSpill& spill = sim.drivers.spill;
    std::size_t done = 0;
    while (done < b->held.size() && !spill.failed) {
        std::FILE* f = spill_file();
        // Has to come after spill_file(), which may have started a new file and set last_size to
        // 0. The cap fills the current file exactly to its limit; the loop then carries on in the
        // next one.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(b->held.size() - done,
                                                                               sim.sound.spill_file_bytes -
                                                                                   spill.last_size));
        // The seek to the end is needed because sim_sample_block_read moves the position in the
        // same file, and C requires a seek between reading and writing a stream open for both.
        if (!f || std::fseek(f, 0, SEEK_END) != 0 || std::fwrite(b->held.data() + done, 1, n, f) != n) {
            // Stops all further spilling, for other runs as well. Bytes from a failed write are
            // not added to last_size or to a span, so they still count as held.
            spill.failed = true;
            break;
        }
        const int file = static_cast<int>(spill.files.size()) - 1;
        // Where this piece starts within the block. `held` is not trimmed until the loop ends,
        // hence the added `done`: with a size of 600000, 262144 held and nothing done yet, the
        // piece starts at 337856.
        const std::uint64_t offset = b->size - b->held.size() + done;
        SimSampleSpan* last = b->spilled.empty() ? nullptr : &b->spilled.back();
        // If this block also wrote the last bytes of the file, its span just grows. When another
        // run has written in between, the file positions no longer join up and a new span is
        // needed.
        if (last && last->file == file && last->at + last->bytes == spill.last_size) last->bytes += n;
        else b->spilled.push_back(SimSampleSpan{file, spill.last_size, offset, n});
        spill.last_size += n;
        done += n;
    }
    // Drops just what reached the disk; after a failure the rest remains as the tail. The shared
    // total goes down by the same amount.
    b->held.erase(b->held.begin(), b->held.begin() + static_cast<std::ptrdiff_t>(done));
    spill.held -= done;
}

void keep_run_bytes(int block, const std::uint8_t* bytes, std::size_t size)
{
    // Adds to the tail of the block and raises block size and shared total together, since the
    // split between disk and memory is worked out from these numbers. A write may push `held` past
    // kSpillChunk, in which case the whole tail is moved out, not just one chunk.
    SimSampleBlock& b = sim.sound.blocks[static_cast<std::size_t>(block)];
    SimSampleSpill& spill = sim.drivers.spill;
    b.held.insert(b.held.end(), bytes, bytes + size);
    b.size += size;
    spill.held += size;
    if (b.held.size() >= kSpillChunk) spill_block(&b);
}

// A run is over: what it holds stays in memory while there is room.
void end_run(int block)
{
    // A block of -1 means that the run kept no samples.
    if (block < 0 || static_cast<std::size_t>(block) >= sim.sound.blocks.size()) return;  // a test emptied the record
    SimSampleBlock& b = sim.sound.blocks[static_cast<std::size_t>(block)];
    // Compares the total of all runs, but moves out just the one that is ending. Runs that ended
    // earlier keep what they hold.
    if (sim.drivers.spill.held > kHeldBudget) spill_block(&b);
    // Erasing from a vector does not give back its memory, so without this a spilled run would
    // still occupy its largest size.
    b.held.shrink_to_fit();
}

// Returns null for an unknown or closed handle. The pointer is good until a device is opened or
// closed, so callers look it up afresh in each call.
SimWaveDevice* find_device(OsHandle handle)
{
    for (SimWaveDevice& d : sim.drivers.devices)
        if (d.handle == handle) return &d;
    return nullptr;
}

// Counts a header that the device still queues being prepared or written
// again (its fields may have been cleared first, so the pointer tells).
void note_reuse_in_queue(const SimWaveDevice& d, const OsWaveHeader* header)
{
    for (const SimWaveBuffer& b : d.queue)
        if (b.header == header) {
            ++sim.accounting.wave_headers_reused_in_queue;
            return;
        }
}

// Stops a playing or paused alias where it is, recording the stop.
void halt(SimMciAlias* a)
{
    // The position was stored when the alias was paused, so it is recorded as it stands.
    if (a->paused) {
        a->paused = 0;
        record_event(sim.now_ms, SimSoundEventKind::stop, a->source, a->position);
        return;
    }
    if (!a->playing) return;
    // Must come before playing is cleared, because alias_position works from the clock only while
    // that flag is set.
    a->position = alias_position(*a);
    a->playing = 0;
    record_event(sim.now_ms, SimSoundEventKind::stop, a->source, a->position);
}

struct Token {
    std::string text;
    bool quoted;
};

// Splits a command string into words; a double-quoted part is one word.
bool tokenize(const char* command, std::vector<Token>* tokens)
{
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
    // Eighteen digits are at most 999999999999999999, which fits in 64 bits, so the loop below
    // cannot overflow. Signs and spaces are refused, and *value is left alone on failure.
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
    // A dot before the last slash belongs to a folder: C:\my.dir\song has no extension and gives
    // null.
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

// Decides whether a driver can play a measured file. The checks run from the kind of data to the
// details, so `why` names the first obstacle. MP3 data and floating-point WAVs are closed to
// waveaudio alone; compressed WAVs are judged by their codec, whichever driver is asked. `why` may
// be null and is written only on refusal.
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
        if (driver == "waveaudio" && !f.pcm) {
            reason = "waveaudio plays integer PCM, not floating point";
        } else if (driver == "waveaudio" && (f.rate < kSimWaveRateMin || f.rate > kSimWaveRateMax)) {
            reason = "waveaudio plays " + std::to_string(kSimWaveRateMin) + " to " + std::to_string(kSimWaveRateMax) +
                     " Hz, not " + std::to_string(f.rate) + " Hz";
        } else if (driver == "waveaudio" &&
                   (f.channels > 8 || !(f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32) ||
                    f.block_align != f.bits / 8 * f.channels)) {
            reason = "waveaudio plays 8-, 16-, 24- or 32-bit samples in up to 8 channels";
        } else {
            ok = true;
        }
    } else if (const SimAcmCodec* codec = sim_acm_codec(f.format_tag)) {
        bool rate_ok = false;
        // The rate must match one of the listed values exactly; nothing is rounded to a near one.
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

// Handles "open <path> [type <driver>] [alias <name>]". Checks run in a fixed order, which decides
// the error when several things are wrong: syntax, duplicate alias, driver, simulated faults,
// missing file, unplayable file. Nothing is stored before all have passed, so a failed open leaves
// no source, alias or event behind.
std::uint32_t mci_open(const std::vector<Token>& t)
{
    if (t.size() < 2) return kMciErrMissingDeviceName;
    const std::string path = t[1].text;
    std::string type;
    // Without an alias keyword, the path itself becomes the name that later commands use.
    std::string alias = path;
    // Options come in pairs of keyword and value, in either order; a keyword with no value after
    // it is an error. If one is repeated, the last wins.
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
    if (find_alias(alias)) return kMciErrDuplicateAlias;

    std::string driver;
    if (!type.empty()) {
        if (type != "mpegvideo" && type != "waveaudio") return kMciErrInvalidDeviceName;
        driver = type;
    } else {
        // With no type given, the extension picks the driver. The file's contents are checked
        // against that choice further down, so MP3 data in a .wav file is refused.
        const char* chosen = driver_for_extension(path);
        if (!chosen) return kMciErrExtensionNotFound;
        driver = chosen;
    }
    if (sim_fault_active(SimFault::mci_open, path.c_str())) return kMciErrInvalidFile;
    if (!type.empty() && sim_fault_active(SimFault::mci_typed_open, path.c_str())) return kMciErrCannotLoadDriver;

    std::string real;
    if (sim_path_kind(path.c_str(), &real) != SimPathKind::file) return kMciErrFileNotFound;
    SimAudioFile audio;
    sim_measure_audio_file(real, &audio);
    if (!sim_mci_driver_accepts(driver, audio, nullptr)) return kMciErrInvalidFile;

    // The source's index is taken before it is added. Sources stay in the list after a close, so
    // recorded events can go on referring to them by index.
    int source = static_cast<int>(sim.sound.sources.size());
    sim.sound.sources.push_back(SimSoundSource{SimRoute::mci, alias, driver, path, real, audio, sim.now_ms});
    sim.drivers.aliases.push_back(SimMciAlias{sim_fold_name(alias), source, 0, 0, 0, 0, 1000, 0});
    ++sim.accounting.open_mci_aliases;
    record_event(sim.now_ms, SimSoundEventKind::open, source, 0, 0, 1000);
    return 0;
}

// Starts an alias from its current position, or from the "from" time in milliseconds. Every check
// comes before halt, so a play that fails leaves the present sound running.
std::uint32_t mci_play(SimMciAlias* a, const std::vector<Token>& t)
{
    const SimAudioFile& f = audio_of(a->source);
    std::uint64_t from = alias_position(*a);
    for (std::size_t i = 2; i < t.size(); i += 2) {
        const std::string keyword = sim_fold_name(t[i].text);
        std::uint64_t ms = 0;
        if (keyword != "from") return kMciErrUnrecognizedKeyword;
        if (i + 1 >= t.size() || !parse_unsigned(t[i + 1].text, &ms)) return kMciErrBadInteger;
        // At 44100 Hz, "from 1500" is frame 66150. Starting exactly at the end is allowed and
        // gives a sound of no length.
        from = ms * f.rate / 1000;
        if (from > f.frames) return kMciErrOutOfRange;
    }
    if (sim_fault_active(SimFault::mci_play)) return kMciErrHardware;
    // Playing an alias that is already playing or paused records a stop for the old stretch before
    // the new start.
    halt(a);
    a->playing = 1;
    a->start_ms = sim.now_ms;
    a->start_frame = from;
    record_event(sim.now_ms, SimSoundEventKind::start, a->source, from, f.frames - from);
    settle();  // a sound with nothing left to play ends at once
    return 0;
}

std::uint32_t mci_setaudio(SimMciAlias* a, const std::vector<Token>& t)
{
    const SimSoundSource& s = sim.sound.sources[static_cast<std::size_t>(a->source)];
    // Volume is refused for waveaudio before the words are looked at, so even a malformed setaudio
    // gets this error there.
    if (s.driver == "waveaudio") return kMciErrUnrecognizedCommand;
    // The one form taken is "setaudio <alias> volume to <n>", with n from 0 to 1000.
    if (t.size() != 5 || sim_fold_name(t[2].text) != "volume" || sim_fold_name(t[3].text) != "to")
        return kMciErrUnrecognizedKeyword;
    std::uint64_t volume = 0;
    if (!parse_unsigned(t[4].text, &volume)) return kMciErrBadInteger;
    if (volume > 1000) return kMciErrOutOfRange;
    if (sim_fault_active(SimFault::setaudio)) return kMciErrUnsupportedFunction;
    a->volume = static_cast<int>(volume);
    record_event(sim.now_ms, SimSoundEventKind::volume, a->source, 0, 0, a->volume);
    return 0;
}

// Answers "status <alias> mode" alone. os_mci_send has settled before this runs, so a sound whose
// length has passed already reads as stopped. When override_mode is set, mode_reply is given
// instead of the real state.
std::uint32_t mci_status(SimMciAlias* a, const std::vector<Token>& t, std::string* answer)
{
    if (t.size() != 3 || sim_fold_name(t[2].text) != "mode") return kMciErrUnrecognizedKeyword;
    if (sim_fault_active(SimFault::mci_status)) return kMciErrDeviceNotReady;
    *answer = sim.sound.override_mode ? sim.sound.mode_reply
                                      : (a->playing  ? "playing"
                                         : a->paused ? "paused"
                                                     : "stopped");
    return 0;
}

// Moves an alias to "start", "end" or a time in milliseconds and leaves it stopped there, even if
// it was playing. The next play without "from" begins at the target. A bad target is refused
// before halt, so the sound goes on.
std::uint32_t mci_seek(SimMciAlias* a, const std::vector<Token>& t)
{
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
    halt(a);
    // Set after halt, which would otherwise overwrite it with the place where the sound stopped.
    a->position = target;
    return 0;
}

// Holds a playing sound where it is; on a paused or stopped one it does nothing.
std::uint32_t mci_pause(SimMciAlias* a, const std::vector<Token>& t)
{
    if (t.size() != 2) return kMciErrUnrecognizedKeyword;
    if (sim_fault_active(SimFault::mci_pause)) return kMciErrHardware;
    if (!a->playing) return 0;
    // Taken while the playing flag is still set; afterwards alias_position would return the old
    // stored value.
    a->position = alias_position(*a);
    a->playing = 0;
    a->paused = 1;
    record_event(sim.now_ms, SimSoundEventKind::pause, a->source, a->position);
    return 0;
}

// A paused sound plays on from where it was held, with what it had left.
std::uint32_t mci_resume(SimMciAlias* a, const std::vector<Token>& t)
{
    if (t.size() != 2) return kMciErrUnrecognizedKeyword;
    if (sim_fault_active(SimFault::mci_resume)) return kMciErrHardware;
    if (!a->paused) return 0;
    const SimAudioFile& f = audio_of(a->source);
    a->paused = 0;
    a->playing = 1;
    // Playing is measured afresh from the held frame, so the time spent paused does not count as
    // played.
    a->start_ms = sim.now_ms;
    a->start_frame = a->position;
    record_event(sim.now_ms, SimSoundEventKind::resume, a->source, a->position, f.frames - a->position);
    settle();
    return 0;
}

// Records a stop first if the sound was still playing or paused, then the close. The erase shifts
// later aliases down, so `a` must not be used after it.
std::uint32_t mci_close(SimMciAlias* a)
{
    halt(a);
    record_event(sim.now_ms, SimSoundEventKind::close, a->source);
    sim.drivers.aliases.erase(sim.drivers.aliases.begin() + (a - sim.drivers.aliases.data()));
    --sim.accounting.open_mci_aliases;
    return 0;
}

// Runs one command and returns its MCI code, 0 for success. Only status fills `answer`.
std::uint32_t interpret(const char* command, std::string* answer)
{
    std::vector<Token> t;
    if (!tokenize(command, &t)) return kMciErrNoClosingQuote;
    if (t.empty()) return kMciErrMissingCommandString;
    const std::string verb = sim_fold_name(t[0].text);
    // Handled before the alias lookup below, since the name after "open" is a file and not yet an
    // alias.
    if (verb == "open") return mci_open(t);

    constexpr const char* kAliasVerbs[] = {"play", "setaudio", "status", "seek", "stop", "close", "pause", "resume"};
    bool known = false;
    for (const char* v : kAliasVerbs) known = known || verb == v;
    // The verb is judged before the alias, so an unknown verb on an unknown alias is reported as
    // an unknown command.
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
    // Stop and close take no words after the alias. Stopping an alias that is already stopped
    // succeeds and records nothing.
    if (t.size() != 2) return kMciErrUnrecognizedKeyword;
    if (verb == "stop") {
        halt(a);
        return 0;
    }
    return mci_close(a);
}

// Takes integer PCM (tag 1) and 32-bit float (tag 3) whose derived fields agree: 16-bit stereo at
// 44100 Hz needs a block_align of 4 and 176400 bytes per second. An accepted format has a
// block_align of at least 1, which os_wave_write relies on when it divides by it.
bool format_supported(const OsWaveFormat& f)
{
    bool bits_ok = (f.format_tag == 1 && (f.bits_per_sample == 8 || f.bits_per_sample == 16 ||
                                          f.bits_per_sample == 24 || f.bits_per_sample == 32)) ||
                   (f.format_tag == 3 && f.bits_per_sample == 32);
    return bits_ok && f.channels >= 1 && f.channels <= 8 && f.samples_per_sec >= 1000 && f.samples_per_sec <= 384000 &&
           f.block_align == f.bits_per_sample / 8 * f.channels &&
           f.avg_bytes_per_sec == f.samples_per_sec * f.block_align;
}

}  // namespace

const std::string& sim_mci_command(const SimMciRecord& record)
{
    return sim.sound.texts[record.text];
}

const std::string& sim_mci_reply(const SimMciRecord& record)
{
    return sim.sound.texts[record.reply];
}

// Copies up to `size` bytes from `offset` and returns how many were copied: 0 at or past the end,
// and fewer than asked near the end or when a spill file cannot be read. The spilled part is read
// first, then the tail in memory.
std::size_t sim_sample_block_read(const SimSampleBlock& block, std::uint64_t offset, std::uint8_t* out,
                                  std::size_t size)
{
    if (offset >= block.size) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size - offset));
    const std::uint64_t spilled = block.size - block.held.size();
    // Finds the first span that starts after `offset`, so the one before it contains the offset.
    // With spans at 0 and 262144, offset 300000 lies 37856 bytes into the second. The first span
    // starts at 0, so there is one before it whenever the offset is on disk.
    auto span = std::upper_bound(block.spilled.begin(), block.spilled.end(), offset,
                                 [](std::uint64_t at, const SimSampleSpan& s) { return at < s.offset; });
    std::size_t done = 0;
    for (; done < size && offset < spilled; ++span) {
        const SimSampleSpan& s = *(span - 1);
        const std::uint64_t within = offset - s.offset;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, s.bytes - within));
        std::FILE* f = sim.drivers.spill.files[static_cast<std::size_t>(s.file)].get();
        // No offset passes spill_file_bytes, so that limit has to fit in a long for this cast to
        // hold.
        if (std::fseek(f, static_cast<long>(s.at + within), SEEK_SET) != 0 || std::fread(out + done, 1, n, f) != n)
            return done;
        done += n;
        offset += n;
    }
    // By now `offset` has reached the spilled length or began beyond it, so the difference is a
    // position in `held`.
    if (done < size) std::memcpy(out + done, block.held.data() + (offset - spilled), size - done);
    return size;
}

std::vector<std::uint8_t> sim_sample_block_bytes(const SimSampleBlock& block)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(block.size));
    // Cuts the result to what was really read, so a failed read gives a shorter vector rather than
    // trailing zeros.
    bytes.resize(sim_sample_block_read(block, 0, bytes.data(), bytes.size()));
    return bytes;
}

std::uint64_t sim_sample_bytes_held()
{
    return sim.drivers.spill.held;
}

// Brings endings and header flags up to the current time without a sound call. The os_mci_send and
// os_wave functions each do the same on entry.
void sim_multimedia_advance()
{
    settle();
}

std::uint32_t os_mci_send(const char* command, char* reply, std::uint32_t reply_capacity)
{
    ++sim.other_calls.mci_commands;
    // Done before the command runs, so that it sees the state as of now and earlier endings are
    // recorded ahead of its own events.
    settle();
    if (reply && reply_capacity) reply[0] = '\0';
    // A call failed here is counted above but does not appear in sim.sound.commands, and the
    // command has no effect.
    if (sim_mci_call_fails(command)) return kMciErrHardware;
    std::string answer;
    std::uint32_t result = interpret(command ? command : "", &answer);
    if (result == 0 && !answer.empty() && reply) {
        // The terminating zero needs room too: "playing" takes 8 bytes. A reply that does not fit
        // is dropped whole, and the buffer keeps the empty string set above.
        if (answer.size() + 1 > reply_capacity) {
            result = kMciErrParamOverflow;
            answer.clear();
        } else {
            std::memcpy(reply, answer.c_str(), answer.size() + 1);
        }
    }
    if (result != 0) answer.clear();
    sim.sound.commands.push_back(SimMciRecord{sim.now_ms, intern(command ? command : ""), result, intern(answer)});
    return result;
}

void os_mci_error_text(std::uint32_t code, char* buffer, std::uint32_t capacity)
{
    // With no capacity there is no room even for the terminating zero, and capacity - 1 below
    // would wrap round.
    if (capacity == 0) return;
    buffer[0] = '\0';
    for (const ErrorText& e : kMciErrorTexts) {
        if (e.code != code) continue;
        // Cuts a long text to fit: a capacity of 10 gives 9 characters and the zero. An unknown
        // code leaves the empty string.
        std::size_t n = std::min<std::size_t>(std::strlen(e.text), capacity - 1);
        std::memcpy(buffer, e.text, n);
        buffer[n] = '\0';
        return;
    }
}

std::uint32_t os_wave_open(OsHandle* device, const OsWaveFormat* format)
{
    ++sim.other_calls.waveout_calls;
    settle();
    *device = kNoHandle;
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrNoDriver;
    if (sim_fault_active(SimFault::waveout_open)) return kMmsyserrNoDriver;
    if (!format || !format_supported(*format)) return kWaverrBadFormat;
    OsHandle handle = sim.drivers.next_device++;
    int source = static_cast<int>(sim.sound.sources.size());
    // Only the format is filled in, since a device has no file and its length depends on what the
    // program writes.
    SimAudioFile audio{};
    audio.format_tag = format->format_tag;
    audio.pcm = format->format_tag == 1 ? 1 : 0;
    audio.ieee_float = format->format_tag == 3 ? 1 : 0;
    audio.channels = format->channels;
    audio.rate = format->samples_per_sec;
    audio.bits = format->bits_per_sample;
    audio.block_align = format->block_align;
    // Each open makes a new source, named after its handle, so two devices opened in turn stay
    // apart in the record.
    sim.sound.sources.push_back(SimSoundSource{SimRoute::waveout, "waveout" + std::to_string(handle), std::string(),
                                               std::string(), std::string(), audio, sim.now_ms});
    sim.drivers.devices.push_back(SimWaveDevice{handle, source, *format, {}, 0, 0, 0, -1, -1, 0, 0, {}});
    ++sim.accounting.open_wave_devices;
    record_event(sim.now_ms, SimSoundEventKind::open, source);
    *device = handle;
    return 0;
}

std::uint32_t os_wave_prepare(OsHandle device, OsWaveHeader* header)
{
    ++sim.other_calls.waveout_calls;
    settle();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrNoMem;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (!header || !header->data) return kMmsyserrInvalParam;
    // Counted before the fault check, so the reuse is noted even when the prepare then fails.
    note_reuse_in_queue(*d, header);
    if (sim_fault_active(SimFault::waveout_prepare)) return kMmsyserrNoMem;
    header->flags |= kWaveHeaderPrepared;
    // A header prepared twice is listed once, so one unprepare clears it and os_wave_close counts
    // it once.
    if (std::find(d->prepared.begin(), d->prepared.end(), header) == d->prepared.end()) d->prepared.push_back(header);
    return 0;
}

// Queues a prepared buffer. A run is a stretch of buffers played without a gap; frames are counted
// from its start, and each queued buffer stores the frame where it ends. An empty queue starts a
// new run, otherwise the present one grows. Two writes of 4410 frames give buffers ending at 4410
// and 8820.
std::uint32_t os_wave_write(OsHandle device, OsWaveHeader* header)
{
    ++sim.other_calls.waveout_calls;
    settle();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrError;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (!header || !header->data) return kMmsyserrInvalParam;
    if (!(header->flags & kWaveHeaderPrepared)) return kWaverrUnprepared;
    // Catches reuse by the flag. The call below it catches a header that is still queued but whose
    // flag the program has cleared.
    if (header->flags & kWaveHeaderInQueue) return kWaverrStillPlaying;
    note_reuse_in_queue(*d, header);
    if (sim_fault_active(SimFault::waveout_write)) return kMmsyserrError;

    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(header->data);
    const std::uint64_t frames = header->buffer_length / d->format.block_align;
    SimSoundSource& source = sim.sound.sources[static_cast<std::size_t>(d->source)];
    // Keeps the address of the first header written; later ones do not replace it.
    if (source.header == 0) source.header = reinterpret_cast<std::uintptr_t>(header);
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    if (d->queue.empty()) {
        // A new run. After one that played out, the sound has had a gap.
        if (d->ran_dry) ++source.underruns;
        d->ran_dry = 0;
        d->origin_ms = sim.now_ms;
        d->origin_frame = 0;
        d->run_frames = frames;
        // Closes the block of a run that played out, which settle leaves open. After a reset, the
        // block is already -1 and nothing happens.
        end_run(d->block);
        d->block = -1;
        if (sim.sound.keep_samples) {
            d->block = static_cast<int>(sim.sound.blocks.size());
            sim.sound.blocks.push_back(SimSampleBlock{d->source, 0, {}, {}});
            keep_run_bytes(d->block, bytes, header->buffer_length);
        }
        d->queue.push_back(SimWaveBuffer{header, frames});
        // Taken before the event is added, so it is the index of the start event, whose frame
        // count later writes raise.
        d->play_event = static_cast<int>(sim.sound.events.size());
        record_event(sim.now_ms, SimSoundEventKind::start, d->source, 0, frames, -1, d->block);
        // A paused device takes the buffer but plays nothing until restarted.
        if (d->paused) record_event(sim.now_ms, SimSoundEventKind::pause, d->source, 0);
    } else {
        // Played right after the buffers before it: the run grows.
        d->run_frames += frames;
        d->queue.push_back(SimWaveBuffer{header, d->run_frames});
        // Depends on the run's block and not on keep_samples, so changing that setting during a
        // run does not leave a block with a gap.
        if (d->block >= 0) keep_run_bytes(d->block, bytes, header->buffer_length);
        // While paused, no event is extended: the resume event will carry everything left in the
        // run, including these frames.
        if (!d->paused) sim.sound.events[static_cast<std::size_t>(d->play_event)].frames += frames;
    }
    settle();  // an empty buffer is done at once
    return 0;
}

void os_wave_reset(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    settle();
    SimWaveDevice* d = find_device(device);
    if (!d) return;
    // Read before the flag is cleared, since it decides how the position is found: a paused device
    // stands at origin_frame, however much time has passed.
    const int was_paused = d->paused;
    d->paused = 0;
    // A reset is a deliberate stop, so the next write is not counted as an underrun.
    d->ran_dry = 0;
    if (d->queue.empty()) return;
    // A reset returns every queued buffer to the program, marked done.
    const std::uint64_t reached = was_paused ? d->origin_frame : device_position(*d);
    for (const SimWaveBuffer& b : d->queue) b.header->flags = (b.header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    d->queue.clear();
    end_run(d->block);
    d->block = -1;
    record_event(sim.now_ms, SimSoundEventKind::stop, d->source, reached);
}

std::uint32_t os_wave_pause(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    settle();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrError;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (sim_fault_active(SimFault::waveout_pause)) return kMmsyserrError;
    // A second pause must stop here; working out the position again would add the time spent
    // paused.
    if (d->paused) return 0;
    if (!d->queue.empty()) {
        // Folds the progress so far into origin_frame. Paused 200 ms into a run at 44100 Hz, the
        // device holds at frame 8820, and os_wave_restart begins a new time origin from there.
        d->origin_frame = device_position(*d);
        record_event(sim.now_ms, SimSoundEventKind::pause, d->source, d->origin_frame);
    }
    d->paused = 1;
    return 0;
}

std::uint32_t os_wave_restart(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    settle();
    if (sim_call_fails(SimCall::waveout_calls)) return kMmsyserrError;
    SimWaveDevice* d = find_device(device);
    if (!d) return kMmsyserrInvalHandle;
    if (sim_fault_active(SimFault::waveout_restart)) return kMmsyserrError;
    if (!d->paused) return 0;
    d->paused = 0;
    if (!d->queue.empty()) {
        d->origin_ms = sim.now_ms;
        // Later writes now extend the resume event rather than the start event before the pause.
        d->play_event = static_cast<int>(sim.sound.events.size());
        record_event(sim.now_ms, SimSoundEventKind::resume, d->source, d->origin_frame,
                     d->run_frames - d->origin_frame);
        // Finishes empty buffers that were written while the device was paused, which settle
        // passed over until now.
        settle();
    }
    return 0;
}

void os_wave_unprepare(OsHandle device, OsWaveHeader* header)
{
    ++sim.other_calls.waveout_calls;
    settle();
    SimWaveDevice* d = find_device(device);
    if (!d || !header) return;
    if (header->flags & kWaveHeaderInQueue) return;  // WAVERR_STILLPLAYING: the header stays prepared
    header->flags &= ~kWaveHeaderPrepared;
    // Takes the header off the list that os_wave_close counts as left prepared.
    d->prepared.erase(std::remove(d->prepared.begin(), d->prepared.end(), header), d->prepared.end());
}

void os_wave_close(OsHandle device)
{
    ++sim.other_calls.waveout_calls;
    settle();
    SimWaveDevice* d = find_device(device);
    if (!d) return;
    if (!d->queue.empty()) return;  // WAVERR_STILLPLAYING: a device still playing stays open
    // Closing does not unprepare: those headers' locked buffers are lost.
    sim.accounting.prepared_wave_headers_at_close += static_cast<int>(d->prepared.size());
    record_event(sim.now_ms, SimSoundEventKind::close, d->source);
    // The last run may have played out with its block still open, as settle does not close blocks.
    end_run(d->block);
    sim.drivers.devices.erase(sim.drivers.devices.begin() + (d - sim.drivers.devices.data()));
    --sim.accounting.open_wave_devices;
}
