#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_folders.h"
#include "platform/sim/sim_world.h"
#include "support/sim_fixture.h"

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

    sim.faults.push_back(SimFaultRule{SimFault::file_open, "*.WAV"});
    EXPECT_EQ(os_file_open_read(path), kNoHandle);
    sim.faults.clear();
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
    sim.faults.push_back(SimFaultRule{SimFault::alloc, ""});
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
