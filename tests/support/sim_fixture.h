// A clean simulated process for one test: a fresh game folder in the build
// tree, a reset world and every process-wide record at its load value.
#pragma once

#include <gtest/gtest.h>

#include <string>

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The real folder that stands for C:\Games\GTA San Andreas\.
    std::string game_dir;

    // Writes a file under the game folder (folders created as needed).
    void write_file(const std::string& relative, const std::string& content);
    // Reads a file of the simulated disk as the run left it (the log lies in
    // its layer, never in game_dir).
    std::string read_file(const std::string& relative) const;
    // The log's lines, without their CR LF.
    std::string log_text() const;
};

// Expects the simulated world to hold nothing open or allocated: files,
// listings, mutexes, MCI aliases, waveOut devices, reservations, decoder
// buffers; and to have seen no plain read of game memory that is not mapped.
void expect_nothing_left_open();

// The bytes of tests/fixtures/<name>, empty when it cannot be read.
std::string fixture(const std::string& name);

// A new empty folder under the build tree, unique to the running test.
std::string make_test_folder(const std::string& tag);
