#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_audio_file.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"
#include "support/wav_writer.h"

class SimFilesTest : public SimTest {};

TEST_F(SimFilesTest, PathComponentsMatchWithoutRegardToCaseAndEitherSeparator)
{
    write_file("userfiles/SD/AB12x/3_.mp3", "x");
    EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\userfiles\\SD\\AB12x\\3_.mp3"), 0x80u);
    EXPECT_EQ(os_file_attributes("c:/games/gta san andreas/USERFILES/sd/ab12X/3_.MP3"), 0x80u);
    EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\userfiles\\SD"), kOsAttributeDirectory);
    EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\userfiles\\SD\\AB12x\\4_.mp3"), kOsInvalidAttributes);
    // Outside the game folder nothing exists.
    EXPECT_EQ(os_file_attributes("D:\\elsewhere\\3_.mp3"), kOsInvalidAttributes);
    EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\..\\..\\etc"), kOsInvalidAttributes);
}

TEST_F(SimFilesTest, ListingsAreSortedByNameAndIncludeDotEntries)
{
    write_file("d/b.mp3", "");
    write_file("d/A.mp3", "");
    write_file("d/c/x", "");
    write_file("d/.hidden/x", "");
    OsDirEntry entry;
    OsHandle find = os_find_first("C:\\Games\\GTA San Andreas\\d\\*", &entry);
    ASSERT_NE(find, kNoHandle);
    std::vector<std::string> names{entry.name};
    std::vector<bool> dirs{(entry.attributes & kOsAttributeDirectory) != 0};
    while (os_find_next(find, &entry)) {
        names.push_back(entry.name);
        dirs.push_back((entry.attributes & kOsAttributeDirectory) != 0);
    }
    os_find_close(find);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "A.mp3", "b.mp3", "c"}));
    EXPECT_EQ(dirs, (std::vector<bool>{true, true, true, false, false, true}));
    EXPECT_EQ(sim.accounting.open_finds, 0);
    EXPECT_EQ(os_find_first("C:\\Games\\GTA San Andreas\\missing\\*", &entry), kNoHandle);
}

// Names that differ only in case can coexist on the real disk: a name
// without its exact spelling resolves to the first of them in listing order,
// whether the run keeps listings or reads the disk afresh, and so does a
// folder search that reads the listing itself.
TEST_F(SimFilesTest, CaseVariantsResolveToTheFirstInListingOrder)
{
    write_file("d/3_.Mp3", "");
    std::filesystem::create_directories(std::filesystem::path(game_dir) / "d" / "3_.MP3");
    write_file("d/x/A.wav", "");
    write_file("d/x/a.WAV/inside", "");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        sim_keep_folder_listings(keep);
        // "3_.MP3" sorts before "3_.Mp3": the directory answers.
        EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\d\\3_.mp3"), kOsAttributeDirectory);
        EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\d\\3_.Mp3"), 0x80u);
        EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\d\\x\\a.wav"), 0x80u);
        EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\d\\x\\a.WAV"), kOsAttributeDirectory);
    }
    sim_keep_folder_listings(false);
}

TEST_F(SimFilesTest, ListingFaultsByFolderName)
{
    write_file("SD/Code1/3_.mp3", "");
    write_file("SD/Code2/3_.mp3", "");
    SimEvent fail{};
    fail.kind = SimEventKind::fail;
    fail.fault = SimFault::listing;
    fail.text = "code1";
    sim.events.push_back(fail);
    sim_advance_to(0);
    OsDirEntry entry;
    EXPECT_EQ(os_find_first("C:\\Games\\GTA San Andreas\\SD\\CODE1\\*", &entry), kNoHandle);
    // Its files can still be asked for by name; other folders list.
    EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\SD\\Code1\\3_.mp3"), 0x80u);
    OsHandle find = os_find_first("C:\\Games\\GTA San Andreas\\SD\\Code2\\*", &entry);
    EXPECT_NE(find, kNoHandle);
    os_find_close(find);
}

TEST_F(SimFilesTest, ReadsSeeksAndFaultsByPattern)
{
    write_file("sounds/Voice.WAV", "0123456789");
    const char* path = "C:\\Games\\GTA San Andreas\\sounds\\voice.wav";
    OsHandle f = os_file_open_read(path);
    ASSERT_NE(f, kNoHandle);
    EXPECT_EQ(sim.accounting.open_files, 1);
    std::uint32_t size = 0;
    ASSERT_EQ(os_file_size(f, &size), 1);
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(os_file_seek(f, 6), 1);
    char buffer[8] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(os_file_read(f, buffer, 8, &got), 1);
    EXPECT_EQ(got, 4u);
    EXPECT_STREQ(buffer, "6789");
    os_file_close(f);
    EXPECT_EQ(sim.accounting.open_files, 0);

    sim_fail(SimFault::file_open, "*.WAV");
    EXPECT_EQ(os_file_open_read(path), kNoHandle);
    sim_heal();
    EXPECT_EQ(os_file_open_read("C:\\Games\\GTA San Andreas\\sounds"), kNoHandle) << "a folder is no file";
}

TEST_F(SimFilesTest, GlobPatterns)
{
    EXPECT_TRUE(sim_glob_match("*.mp3", "3_.MP3"));
    EXPECT_TRUE(sim_glob_match("3_?.wav", "3_x.wav"));
    EXPECT_TRUE(sim_glob_match("*", ""));
    EXPECT_TRUE(sim_glob_match("a*b*c", "aXXbYYc"));
    EXPECT_FALSE(sim_glob_match("a*b*c", "aXXbYY"));
    EXPECT_FALSE(sim_glob_match("?", ""));
}

TEST_F(SimFilesTest, AllocationsAreCountedAndCanFail)
{
    void* a = os_reserve(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(a)[99], 0u);
    EXPECT_EQ(sim.accounting.live_allocations, 1);
    os_release(a);
    EXPECT_EQ(sim.accounting.live_allocations, 0);
    sim_fail(SimFault::alloc);
    EXPECT_EQ(os_reserve(100), nullptr);
}

TEST_F(SimFilesTest, VirtualTimeWrapsTheTickCount)
{
    sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", 0xFFFFFF00u);
    EXPECT_EQ(os_tick_count(), 0xFFFFFF00u);
    os_sleep(0x100);
    EXPECT_EQ(os_tick_count(), 0u);
    EXPECT_EQ(sim.now_ms, 0x100u);
}

// Every name a listing of the folder shows, but "." and "..".
static std::vector<std::string> listed(const char* folder)
{
    std::vector<std::string> names;
    OsDirEntry entry;
    OsHandle find = os_find_first((std::string(folder) + "\\*").c_str(), &entry);
    if (find == kNoHandle) return names;
    do {
        if (entry.name[0] != '.') names.push_back(entry.name);
    } while (os_find_next(find, &entry));
    os_find_close(find);
    return names;
}

// What the run puts, removes and logs lives on the simulated disk above the
// real folder: the run sees it, listings and lookups (kept or read afresh)
// agree with it, and the real folder keeps every byte it had.
TEST_F(SimFilesTest, PutRemoveAndLogChangeOnlyTheSimulatedDisk)
{
    write_file("SD/AB12x/1_.wav", "real one");
    write_file("SD/AB12x/2_.wav", "real two");
    write_file("KAVRI_SoundTether.log", "old run\r\n");
    write_file("source.wav", "put one");
    const auto real = [&](const std::string& relative) {
        std::ifstream in(std::filesystem::path(game_dir) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
        sim_keep_folder_listings(keep);
        const char* folder = "C:\\Games\\GTA San Andreas\\sd\\ab12x";

        // A put over a real file (in another spelling) replaces it; one in a
        // new folder makes the folder; a remove hides a real file.
        ASSERT_TRUE(sim_put_file("sd\\AB12X\\1_.WAV", game_dir + "/source.wav"));
        ASSERT_TRUE(sim_put_file("SD/AB12x/new/3_.wav", ""));
        ASSERT_TRUE(sim_remove_file("SD/AB12x/2_.wav"));
        EXPECT_EQ(read_file("SD/AB12x/1_.wav"), "put one");
        EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\SD\\AB12x\\2_.wav"), kOsInvalidAttributes);
        EXPECT_EQ(os_file_attributes("C:\\Games\\GTA San Andreas\\SD\\AB12x\\new\\3_.wav"), 0x80u);
        EXPECT_EQ(listed(folder), (std::vector<std::string>{"1_.wav", "new"}));

        // The layer's own file can be removed, and a removed one put back.
        EXPECT_TRUE(sim_remove_file("SD/AB12x/1_.wav"));
        EXPECT_FALSE(sim_remove_file("SD/AB12x/1_.wav"));
        EXPECT_FALSE(sim_remove_file("SD/AB12x/new")) << "a folder is no file";
        EXPECT_TRUE(sim_put_file("SD/AB12x/2_.wav", ""));
        EXPECT_EQ(listed(folder), (std::vector<std::string>{"2_.wav", "new"}));
        EXPECT_EQ(read_file("SD/AB12x/2_.wav"), "");

        // Windows makes no file where a folder stands, nor a folder in a file.
        EXPECT_FALSE(sim_put_file("SD/AB12x/new", ""));
        EXPECT_FALSE(sim_put_file("SD/AB12x/2_.wav/x.wav", ""));

        // The log goes on from what the real one held.
        EXPECT_EQ(os_append_line("C:\\Games\\GTA San Andreas\\KAVRI_SoundTether.log", "new run", 7), 1);
        EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "old run\r\nnew run\r\n");
        EXPECT_EQ(os_append_line("C:\\Games\\GTA San Andreas\\nowhere\\x.log", "lost", 4), 0);
    }
    sim_keep_folder_listings(false);
    EXPECT_EQ(real("SD/AB12x/1_.wav"), "real one");
    EXPECT_EQ(real("SD/AB12x/2_.wav"), "real two");
    EXPECT_EQ(real("KAVRI_SoundTether.log"), "old run\r\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(game_dir) / "SD/AB12x/new"));

    // A new world starts from the real folder again, and its layer is gone.
    const std::string layer = sim.layer.path;
    sim_reset(game_dir, "C:\\Games\\GTA San Andreas\\gta_sa.exe", 1000000);
    EXPECT_EQ(read_file("SD/AB12x/2_.wav"), "real two");
    EXPECT_FALSE(std::filesystem::exists(layer));
}

// A device or a FIFO where a cue would be: listed as a file (it is there),
// opened as an empty one, never read; so nothing waits on it.
TEST_F(SimFilesTest, DevicesAndFifosReadAsEmptyFiles)
{
    std::filesystem::create_directories(std::filesystem::path(game_dir) / "d");
    std::filesystem::create_symlink("/dev/zero", std::filesystem::path(game_dir) / "d" / "1_.wav");
    ASSERT_EQ(::mkfifo((game_dir + "/d/2_.mp3").c_str(), 0644), 0);
    for (const char* path : {"C:\\Games\\GTA San Andreas\\d\\1_.wav", "C:\\Games\\GTA San Andreas\\d\\2_.mp3"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(os_file_attributes(path), 0x80u);
        OsHandle f = os_file_open_read(path);
        ASSERT_NE(f, kNoHandle);
        std::uint32_t size = 1, got = 1;
        char buffer[16];
        EXPECT_EQ(os_file_size(f, &size), 1);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(os_file_read(f, buffer, sizeof buffer, &got), 1);
        EXPECT_EQ(got, 0u);
        os_file_close(f);
        std::string real;
        ASSERT_TRUE(sim_resolve(path, &real));
        SimAudioFile audio;
        EXPECT_FALSE(sim_measure_audio_file(real, &audio));
    }
    EXPECT_EQ(listed("C:\\Games\\GTA San Andreas\\d"), (std::vector<std::string>{"1_.wav", "2_.mp3"}));
}

// A WAV is measured from its header and its size: a sparse file far larger
// than what measuring reads has its whole length.
TEST_F(SimFilesTest, AHugeWavIsMeasuredFromItsHeaderOnce)
{
    const std::uint32_t data_bytes = 512u << 20;  // 512 MiB of 16-bit mono at 8000 Hz
    const std::string header = pcm_wav_header(1, 1, 8000, 16, data_bytes);
    write_file("big.wav", header);
    const std::string real = game_dir + "/big.wav";
    std::filesystem::resize_file(real, header.size() + data_bytes);
    SimAudioFile audio;
    ASSERT_TRUE(sim_measure_audio_file(real, &audio));
    EXPECT_EQ(audio.frames, data_bytes / 2u);
    EXPECT_EQ(sim_frames_to_ms(audio.frames, audio.rate), 33554432u);
    // What was measured is kept only while the file stays the same.
    std::filesystem::resize_file(real, header.size() + 16000);
    ASSERT_TRUE(sim_measure_audio_file(real, &audio));
    EXPECT_EQ(audio.frames, 8000u);
}
