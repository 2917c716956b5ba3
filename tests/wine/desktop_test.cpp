// Where lorry.exe's window opens and at what scale, in Wine virtual
// desktops of the sizes of real screens, each with a task bar: started
// from a console window (wineconsole), as a Windows user starts it. The
// window and the console are looked at through desktop_probe, which Wine
// puts into the same desktop.
//
// A virtual desktop sets the display settings of its whole prefix, which
// other programs in it then see as their screen: each test runs in a copy
// of the stage's prefix with a wineserver of its own, on an Xvfb of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "child_process.h"
#include "wine_rig.h"
#include "x11_probe.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::EnvironmentChanges;

// Win32's: right and bottom edges excluded.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.left << ", " << box.top << ")-(" << box.right << ", " << box.bottom << ")";
}

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A copy of the stage's prefix, hard links but for the registry files,
// which Wine writes; its wineserver is kept up while it lives, and ends
// every program of the prefix with it.
class PrivatePrefix {
public:
    explicit PrivatePrefix(const std::string& display) {
        char folder[] = "/tmp/lorry-desktop-XXXXXX";
        folder_ = mkdtemp(folder);
        std::string prefix = folder_ + "/prefix";
        environment_ = {{"WINEPREFIX", prefix}, {"DISPLAY", display}};
        ready_ = Succeeded(wine_test::RunTool({"cp", "-al", std::getenv("WINEPREFIX"), prefix}));
        for (const auto& entry : std::filesystem::directory_iterator(prefix))
            if (entry.path().extension() == ".reg") {
                std::filesystem::path linked = entry.path().string() + ".linked";
                std::filesystem::rename(entry.path(), linked);
                std::filesystem::copy_file(linked, entry.path());
                std::filesystem::remove(linked);
            }
        ready_ = ready_ && Succeeded(Run({"wineserver", "-p"}));
    }
    ~PrivatePrefix() {
        Run({"wineserver", "-k"});
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    bool ready() const { return ready_; }
    const EnvironmentChanges& environment() const { return environment_; }
    test_support::ChildResult Run(const std::vector<std::string>& argv) const {
        return wine_test::RunTool(argv, environment_);
    }
    bool SetRegistry(const std::string& key, const std::string& name, const std::string& type,
                     const std::string& value) const {
        return Succeeded(Run({"wine", "reg", "add", key, "/v", name, "/t", type, "/d", value, "/f"}));
    }

private:
    static bool Succeeded(const test_support::ChildResult& result) { return result.exited && result.status == 0; }

    std::string folder_;
    EnvironmentChanges environment_;
    bool ready_ = false;
};

struct DesktopCase {
    const char* name;
    int width, height;
    unsigned dpi;
    int scale;
    bool room_beside_console;
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

class WineDesktop : public ::testing::TestWithParam<DesktopCase> {
protected:
    static constexpr const char* kDesktop = "lorry-test";

    void SetUp() override {
        ASSERT_TRUE(wine_test::WineStageReady());
        const DesktopCase& c = GetParam();
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        xvfb_ = std::make_unique<test_support::Xvfb>(std::vector<std::string>{"-screen", "0", size + "x24"});
        prefix_ = std::make_unique<PrivatePrefix>(xvfb_->display());
        ASSERT_TRUE(prefix_->ready()) << "no copy of the prefix";
        ASSERT_TRUE(prefix_->SetRegistry("HKCU\\Control Panel\\Desktop", "LogPixels", "REG_DWORD",
                                         std::to_string(c.dpi)));
        ASSERT_TRUE(prefix_->SetRegistry(std::string("HKCU\\Software\\Wine\\Explorer\\Desktops\\") + kDesktop,
                                         "EnableShell", "REG_DWORD", "1"));
        ASSERT_TRUE(prefix_->SetRegistry("HKCU\\Software\\Wine\\Explorer\\Desktops", kDesktop, "REG_SZ", size));
        ASSERT_TRUE(prefix_->SetRegistry("HKCU\\Software\\Wine\\AppDefaults\\desktop_probe.exe\\Explorer",
                                         "Desktop", "REG_SZ", kDesktop));
        // The desktop up with its task bar before the program starts, as
        // on a desktop where a user opens a console.
        ASSERT_TRUE(test_support::WaitUntil(
            [&] {
                std::optional<Box> work_area = Probe("-", "work-area");
                return work_area && work_area->bottom < c.height;
            },
            30s))
            << "no task bar on the desktop";
        std::vector<std::string> lorry = wine_test::UnderWine("src/lorry");  // wine, lorry.exe
        desktop_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{lorry[0], "explorer", "/desktop=" + std::string(kDesktop) + "," + size,
                                     "wineconsole", lorry[1]},
            prefix_->environment());
    }

    // desktop_probe's answer about the window of the title: four numbers,
    // read as a Box.
    std::optional<Box> Probe(const std::string& title, const std::string& command) {
        test_support::ChildResult result =
            prefix_->Run(wine_test::UnderWine("tests/win32/desktop_probe", {title, command}));
        Box box;
        std::istringstream numbers(result.output);
        if (!(result.exited && result.status == 0 && numbers >> box.left >> box.top >> box.right >> box.bottom))
            return std::nullopt;
        return box;
    }
    std::optional<Box> WaitFor(const std::string& title, const std::string& command) {
        std::optional<Box> box;
        test_support::WaitUntil([&] { return (box = Probe(title, command)).has_value(); }, 30s);
        return box;
    }

    // The console's title is the command line it runs.
    static std::string ConsoleTitle() {
        std::string path = "Z:" + wine_test::WindowsProgram("src/lorry");
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    std::unique_ptr<test_support::Xvfb> xvfb_;
    std::unique_ptr<PrivatePrefix> prefix_;
    std::unique_ptr<ChildProcess> desktop_;
};

TEST_P(WineDesktop, BesideTheConsoleWhenThereIsRoomWithinTheWorkAreaAtAFittingScale) {
    const DesktopCase& c = GetParam();
    const std::string title(wine_test::kGraphTitle);
    std::optional<Box> window = WaitFor(title, "window-rect");
    ASSERT_TRUE(window) << "no window titled " << title << " in the desktop";
    std::optional<Box> console = Probe(ConsoleTitle(), "window-rect");
    ASSERT_TRUE(console) << "no console window titled " << ConsoleTitle();
    std::optional<Box> work_area = Probe("-", "work-area");
    ASSERT_TRUE(work_area);

    std::optional<Box> client = Probe(title, "client-area");
    ASSERT_TRUE(client);
    // x, y, width and height
    wine_test::ClientArea area{client->left, client->top, client->right, client->bottom};
    EXPECT_EQ(area.width, 640 * c.scale);
    EXPECT_EQ(area.height, 480 * c.scale);
    if (c.room_beside_console) {
        EXPECT_FALSE(Overlap(*window, *console)) << "window " << *window << " over the console " << *console;
        EXPECT_TRUE(Inside(*window, *work_area)) << "window " << *window << " outside the work area " << *work_area;
    }
    test_support::X11Probe screen(xvfb_->display());
    EXPECT_TRUE(wine_test::LorryShown(screen, area, c.scale));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WineDesktop,
    ::testing::Values(DesktopCase{"right_of_the_console_on_1920x1080", 1920, 1080, 96, 1, true},
                      DesktopCase{"no_room_on_1024x768", 1024, 768, 96, 1, false},
                      DesktopCase{"scale_1_at_144_dpi_on_1366x768", 1366, 768, 144, 1, false},
                      DesktopCase{"scale_2_at_192_dpi_on_3840x2160", 3840, 2160, 192, 2, true}),
    [](const ::testing::TestParamInfo<DesktopCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
