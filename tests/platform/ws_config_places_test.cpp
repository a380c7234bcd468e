// Where the settings file is looked for: the first place named by the environment, in the order
// `varnhold --help` and the README give.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class ConfigPlaces : public ::testing::Test {
protected:
    static constexpr const char* kNames[3] = {"VARNHOLD_HOME", "XDG_CONFIG_HOME", "HOME"};
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kNames[i])) kept[i] = v;
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) Set(kNames[i], kept[i]);
    }
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    std::optional<std::string> kept[3];
};

TEST_F(ConfigPlaces, TheFirstPlaceSetHoldsTheSettingsFile) {
    using V = std::optional<std::string>;
    struct Case {
        V varnholdHome, xdgConfigHome, home;
        const char* file;
    };
    const Case cases[] = {
        {"/v", "/x", "/h", "/v/registry.txt"},
        {std::nullopt, "/x", "/h", "/x/varnhold/registry.txt"},
        {std::nullopt, std::nullopt, "/h", "/h/.config/varnhold/registry.txt"},
        // A variable set to nothing names no place.
        {"", "", "/h", "/h/.config/varnhold/registry.txt"},
        {"", "/x", "/h", "/x/varnhold/registry.txt"},
        // Without even a home, beside the working directory.
        {std::nullopt, std::nullopt, std::nullopt, ".varnhold/registry.txt"},
    };
    for (const Case& c : cases) {
        Set("VARNHOLD_HOME", c.varnholdHome);
        Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        Set("HOME", c.home);
        EXPECT_EQ(platform::RegistryFile(), c.file);
    }
}

} // namespace
