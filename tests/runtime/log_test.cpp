/*
 * Drives the log writer through a simulated game folder and compares the log file byte for byte
 * after each call. Each test first builds the process paths, because they include the path of the
 * log. Every line ends in CR LF, is added behind what the file already holds, and keeps at most
 * 900 characters of text.
 */
#include <string>

#include "platform/sim/sim_world.h"
#include "runtime/log.h"
#include "runtime/process_paths.h"
#include "support/sim_fixture.h"

class LogTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
    }
};

TEST_F(LogTest, CreatesTheFileThenAppendsWithCrLf)
{
    log_line("first");
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "first\r\n");
    log_line("second");
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "first\r\nsecond\r\n");
}

TEST_F(LogTest, KeepsWhatEarlierRunsWrote)
{
    write_file("KAVRI_SoundTether.log", "old run\r\n");
    log_line("new run");
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "old run\r\nnew run\r\n");
}

TEST_F(LogTest, EmptyAndNullTextsWriteEmptyLines)
{
    log_line("");
    log_line(nullptr);
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "\r\n\r\n");
}

TEST_F(LogTest, LongLinesAreCutAt900Characters)
{
    std::string text(1000, 'x');
    log_line(text.c_str());
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), std::string(900, 'x') + "\r\n");
}

TEST_F(LogTest, PairIsComposedIn920BytesThenCutAt900)
{
    // A null half counts as empty. In the last pair "X: " uses 3 of the 900 characters, which
    // leaves 897 for the path.
    log_pair("PLAY ONCE: ", "C:\\a.mp3");
    log_pair(nullptr, "bare");
    log_pair("prefix only", nullptr);
    std::string path(950, 'p');
    log_pair("X: ", path.c_str());
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"),
              "PLAY ONCE: C:\\a.mp3\r\nbare\r\nprefix only\r\nX: " + std::string(897, 'p') + "\r\n");
}

TEST_F(LogTest, UnwritableLogDropsLinesSilently)
{
    sim_fail(SimFault::log);
    log_line("lost");
    // The lost line is not kept back: after healing, only the new one appears.
    sim_heal();
    log_line("kept");
    EXPECT_EQ(read_file("KAVRI_SoundTether.log"), "kept\r\n");
}
