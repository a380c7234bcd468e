// A registry value set again: written to the settings file when its type, size or bytes changed, and
// the file left alone (not even written anew) when it already holds the value.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class RegistryValues : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vh_regvalues_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (const char* home = std::getenv("VARNHOLD_HOME")) previousHome = home;
        ::setenv("VARNHOLD_HOME", dir.c_str(), 1);
        platform::ReloadRegistry();
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key);
        if (previousHome.empty()) ::unsetenv("VARNHOLD_HOME");
        else ::setenv("VARNHOLD_HOME", previousHome.c_str(), 1);
        platform::ReloadRegistry();
        fs::remove_all(dir);
    }
    std::string FileText() const {
        std::ifstream in(platform::RegistryFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The settings file as the system knows it: a file written anew is another file.
    ino_t FileIdentity() const {
        struct stat st{};
        EXPECT_EQ(::stat(platform::RegistryFile().c_str(), &st), 0);
        return st.st_ino;
    }
    LONG Set(DWORD type, const BYTE* bytes, DWORD size) { return RegSetValueExA(key, "Volume", 0, type, bytes, size); }

    fs::path dir;
    std::string previousHome;
    HKEY key = nullptr;
};

TEST_F(RegistryValues, AValueIsWrittenWhenItChangesAndOnlyThen) {
    const BYTE first[4] = {0x88, 0x13, 0, 0}, second[4] = {0x10, 0x27, 0, 0};
    ASSERT_EQ(Set(REG_DWORD, first, sizeof first), ERROR_SUCCESS);
    ASSERT_NE(FileText().find("Volume=4:88130000"), std::string::npos) << FileText();

    // The same again: the file keeps what it holds and is not written anew.
    const ino_t written = FileIdentity();
    const std::string text = FileText();
    ASSERT_EQ(Set(REG_DWORD, first, sizeof first), ERROR_SUCCESS);
    EXPECT_EQ(FileIdentity(), written) << "the file was written anew for a value it already held";
    EXPECT_EQ(FileText(), text);

    // Other bytes of the same size, then the same bytes as another type: each is written.
    ASSERT_EQ(Set(REG_DWORD, second, sizeof second), ERROR_SUCCESS);
    EXPECT_NE(FileText().find("Volume=4:10270000"), std::string::npos) << FileText();
    ASSERT_EQ(Set(REG_BINARY, second, sizeof second), ERROR_SUCCESS);
    EXPECT_NE(FileText().find("Volume=3:10270000"), std::string::npos) << FileText();
    // Fewer bytes, the same as far as they go: another value.
    ASSERT_EQ(Set(REG_BINARY, second, 2), ERROR_SUCCESS);
    EXPECT_NE(FileText().find("Volume=3:1027\n"), std::string::npos) << FileText();

    // And what the file holds is what a new run reads.
    platform::ReloadRegistry();
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences", 0, KEY_READ, &again), ERROR_SUCCESS);
    BYTE read[4] = {};
    DWORD size = sizeof read, type = 0;
    ASSERT_EQ(RegQueryValueExA(again, "Volume", nullptr, &type, read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(read[0], 0x10);
    EXPECT_EQ(read[1], 0x27);
    RegCloseKey(again);
}

} // namespace
