// The KAVRI_SoundTether.ini that the players' download ships: read beside the
// simulated game as the plugin reads it, it must give exactly the record that
// holds without any file, and it must name every key the plugin reads.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "platform/platform.h"
#include "runtime/process_paths.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"
#include "support/sim_fixture.h"

namespace {

std::string shipped_ini()
{
    std::ifstream in(ST_SOURCE_DIR "/package/KAVRI_SoundTether.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole record as bytes. Both sides start from zeroed memory, so bytes
// that no field owns compare equal and every field counts, also one added
// after this test was written.
static_assert(std::is_trivially_copyable<Settings>::value, "compared as bytes");
struct SettingsBytes {
    unsigned char bytes[sizeof(Settings)];
};

SettingsBytes snapshot()
{
    SettingsBytes out;
    std::memcpy(out.bytes, &settings, sizeof settings);
    return out;
}

// "offset N: X instead of Y" for every 32-bit word that differs.
std::string differences(const SettingsBytes& loaded, const SettingsBytes& defaults)
{
    std::string out;
    for (std::size_t at = 0; at + 4 <= sizeof(Settings); at += 4) {
        std::int32_t a = 0;
        std::int32_t b = 0;
        std::memcpy(&a, loaded.bytes + at, 4);
        std::memcpy(&b, defaults.bytes + at, 4);
        if (a != b)
            out += "offset " + std::to_string(at) + ": " + std::to_string(a) + " instead of " + std::to_string(b) +
                   "\n";
    }
    return out;
}

}  // namespace

class ShippedIniTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        build_process_paths();
        shipped = shipped_ini();
        ASSERT_FALSE(shipped.empty()) << "package/KAVRI_SoundTether.ini is missing or empty";
    }
    std::string shipped;
};

TEST_F(ShippedIniTest, LoadsToExactlyTheDefaults)
{
    std::memset(&settings, 0, sizeof settings);
    reset_settings();
    const SettingsBytes defaults = snapshot();

    write_file("KAVRI_SoundTether.ini", shipped);
    std::memset(&settings, 0, sizeof settings);
    load_settings();
    const SettingsBytes loaded = snapshot();

    EXPECT_EQ(differences(loaded, defaults), "");
    EXPECT_EQ(std::memcmp(loaded.bytes, defaults.bytes, sizeof(Settings)), 0);
    EXPECT_EQ(log_text(), "CONFIG mission code: AUTO\n");
}

// Found through the same profile rules as the load (sections, comments), so a
// key that is misspelt, under the wrong section or commented out is missing.
TEST_F(ShippedIniTest, NamesEveryKeyThePluginReads)
{
    write_file("KAVRI_SoundTether.ini", shipped);
    ASSERT_GT(setting_key_count(), 0u);
    const char* const absent = "\x01 absent";
    for (std::uint32_t i = 0; i < setting_key_count(); ++i) {
        const SettingKey key = setting_key(i);
        char value[64];
        os_ini_string(key.section, key.key, absent, value, sizeof value, runtime.paths.ini_path);
        EXPECT_STRNE(value, absent) << "[" << key.section << "] " << key.key << " is not in the shipped INI";
    }
    // Past the last key the names are null: the list ends where its count says.
    EXPECT_EQ(setting_key(setting_key_count()).section, nullptr);
}
