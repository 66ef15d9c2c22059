// The built library as a host sees it: only the two entries exported, the attach run at load
// (resources registered under the library's handle), and an effect made and destroyed through
// the entries.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "host/effect_dialog.h"
#include "host/effect_interface.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/host/recording_host.h"

#ifdef EFFECT_LIBRARY

namespace {

// The functions and objects the library defines in its dynamic symbol table.
std::set<std::string> ExportedSymbols() {
    std::set<std::string> symbols;
    const std::string command = std::string("nm -D --defined-only ") + EFFECT_LIBRARY;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return symbols;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) symbols.insert(kind + " " + name);
    }
    pclose(pipe);
    return symbols;
}

TEST(Exports, OnlyTheTwoEntries) {
    const std::set<std::string> symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.empty());
    std::set<std::string> ours;
    for (const std::string& symbol : symbols) {
        const std::string name = symbol.substr(2);
        // The linker's own markers of the image are not functions of ours.
        if (name == "_init" || name == "_fini" || name == "_edata" || name == "_end" ||
            name == "__bss_start") {
            continue;
        }
        ours.insert(symbol);
    }
    EXPECT_EQ(ours, (std::set<std::string>{"T LoadEffect", "T ZQVELTDefProps"}));
}

class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = dlopen(EFFECT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        loadEffect_ = reinterpret_cast<LoadEffectFunction>(dlsym(library_, LOAD_EFFECT_EXPORT));
        defProps_ = reinterpret_cast<ZQVELTDefPropsFunction>(dlsym(library_, DEF_PROPS_EXPORT));
        ASSERT_NE(loadEffect_, nullptr);
        ASSERT_NE(defProps_, nullptr);
    }
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
    }

    void* library_ = nullptr;
    LoadEffectFunction loadEffect_ = nullptr;
    ZQVELTDefPropsFunction defProps_ = nullptr;
};

TEST_F(LoadedLibrary, DefaultsQueryThroughTheExport) {
    char name[16];
    std::memset(name, '#', sizeof(name));
    int32_t type = 0;
    DefaultProps props = {0, 5, 99, 0, 0};
    defProps_(name, &type, &props);
    EXPECT_EQ(std::memcmp(name, "Brontavelle\0", 12), 0);
    EXPECT_EQ(name[12], '#');
    EXPECT_EQ(type, 75);
    EXPECT_EQ(props.word0, 1);
    EXPECT_EQ(props.word4, 0);
    EXPECT_EQ(props.word8, 99);
    EXPECT_EQ(props.word12, 7);
    EXPECT_EQ(props.word16, 1);

    // Without a record only the name and the type code are written.
    std::memset(name, 0, sizeof(name));
    type = 0;
    defProps_(name, &type, nullptr);
    EXPECT_STREQ(name, "Brontavelle");
    EXPECT_EQ(type, 75);
}

TEST_F(LoadedLibrary, AttachRegisteredTheResourcesUnderTheLibrarysHandle) {
    HINSTANCE module = TamveroModuleFromAddress(reinterpret_cast<const void*>(loadEffect_));
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module, GetModuleHandleA(nullptr));
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(EFFECT_ICON_RESOURCE));
    ASSERT_NE(icon, nullptr);
    TAMVERO_ICON_INFO info{};
    ASSERT_TRUE(TamveroGetIconInfo(icon, &info));
    EXPECT_EQ(info.groupId, EFFECT_ICON_RESOURCE);
}

TEST_F(LoadedLibrary, AnEffectThroughTheEntries) {
    RecordingHost host;
    HWND parent = nullptr;
    ZQEffect* effect = loadEffect_(RecordingHost::Callback(), 17, parent);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->hostValue, 17);
    EXPECT_EQ(effect->int40, 2);
    EXPECT_EQ(host.Codes().size(), 8u);
    HWND dialog = effect->table->getWindow(effect);
    ASSERT_TRUE(IsWindow(dialog));
    char name[12];
    effect->table->getEffectName(effect, name);
    EXPECT_STREQ(name, "Brontavelle");
    host.Clear();
    EXPECT_EQ(effect->table->destroy(effect, 1), effect);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace

#else

TEST(Exports, LibraryBuilt) { GTEST_SKIP() << "the effect library is not part of this build"; }

#endif
