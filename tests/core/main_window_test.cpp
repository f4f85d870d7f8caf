#include "core/main_window.h"

#include <gtest/gtest.h>

namespace thermavik::core {
namespace {

TEST(MainWindow, HoldsEveryControlByNameInItsPlace) {
    MainWindow w;
    const struct {
        const char* name;
        const char* container; // "" for the window
        int left, top, width, height;
    } layout[] = {
        {"comdk", "", 2520, 3720, 855, 300},
        {"korvellogo", "", 120, 4200, 3375, 3255},
        {"LEDG", "", 240, 3210, 255, 240},
        {"LEDR", "", 240, 3210, 255, 240},
        {"LEDM", "", 240, 3210, 255, 240},
        {"Frame4", "", 120, 2920, 3375, 680},
        {"jdqkz", "", 120, 3720, 1215, 315},
        {"Frame2", "", 120, 880, 3375, 1935},
        {"Frame1", "", 3600, 120, 7215, 7335},
        {"Label1(0)", "", 1560, 3765, 900, 180},
        {"室温Label4", "", 3000, 300, 360, 315},
        {"shiwenLabel3", "", 1080, 165, 135, 555},
        {"室温Label2", "", 240, 300, 780, 285},
        {"室温Label1", "", 120, 120, 3345, 675},
        {"Timer1ms", "korvellogo", 0, 0, 0, 0},
        {"Timer1", "korvellogo", 0, 0, 0, 0},
        {"Label7", "korvellogo", 480, 2925, 2250, 180},
        {"Label3", "Frame4", 600, 285, 120, 210},
        {"LabXM(0)", "Frame2", 120, 240, 900, 180},
        {"LabXM(3)", "Frame2", 120, 1680, 900, 180},
        {"LabSJ(0)", "Frame2", 1080, 240, 2085, 180},
        {"LabSJ(1)", "Frame2", 1080, 480, 90, 180},
        {"LabSJ(2)", "Frame2", 1080, 720, 90, 180},
        {"LabSJ(3)", "Frame2", 1080, 1680, 90, 180},
        {"LabSJ(4)", "Frame2", 1080, 1440, 90, 180},
        {"LabSJ(5)", "Frame2", 1080, 960, 90, 180},
        {"LabSJ(6)", "Frame2", 1080, 1200, 90, 180},
        {"ShiWenQXPicture", "Frame1", 120, 240, 6975, 6975},
        {"Label8", "ShiWenQXPicture", 3360, 5760, 165, 240},
        {"Label6(1)", "ShiWenQXPicture", 1920, 1080, 375, 720},
        {"Label6(0)", "ShiWenQXPicture", 480, 120, 435, 840},
        {"Label5", "ShiWenQXPicture", 5760, 6600, 90, 180},
        {"Label2", "ShiWenQXPicture", 3480, 6600, 90, 180},
        {"Label42(1)", "ShiWenQXPicture", 4800, 6600, 900, 180},
        {"Label42(0)", "ShiWenQXPicture", 2520, 6600, 900, 180},
        {"Label1(1)", "ShiWenQXPicture", 240, 6600, 900, 180},
        {"Label4", "ShiWenQXPicture", 1200, 6600, 90, 180},
    };
    for (const auto& c : layout) {
        SCOPED_TRACE(c.name);
        const Control* control = w.find(c.name);
        ASSERT_NE(control, nullptr);
        const Control* container = control->container();
        EXPECT_EQ(container == nullptr ? std::string() : container->name(), c.container);
        EXPECT_EQ(control->left, c.left);
        EXPECT_EQ(control->topTwips, c.top);
        EXPECT_EQ(control->width, c.width);
        EXPECT_EQ(control->height, c.height);
    }
    EXPECT_EQ(w.controls().size(), 42u);
}

TEST(MainWindow, StartsWithTheLayoutsTexts) {
    MainWindow w({"https://maker.example", "help@maker.example"});
    EXPECT_EQ(w.caption, " Tovanta － Thermavik   https://maker.example/");
    EXPECT_EQ(w.Label7.caption(), "Email：help@maker.example");
    EXPECT_EQ(w.comdk.text(), "COM1");
    ASSERT_EQ(w.comdk.items.size(), 16u);
    EXPECT_EQ(w.comdk.items.front(), "COM1");
    EXPECT_EQ(w.comdk.items.back(), "COM16");
    EXPECT_EQ(w.LabXM[2].caption(), "波 特 率：");
    EXPECT_EQ(w.LabXM[4].caption(), "传感器ID：");
    EXPECT_EQ(w.Label1[1].caption(), "当前温度：");
    EXPECT_EQ(w.RoomLabel2.caption(), "室温:");
    EXPECT_EQ(w.Frame1.caption, "实时温度曲线");
    EXPECT_EQ(w.jdqkz.caption, "继电器");
    EXPECT_EQ(w.Timer1.interval(), 500);
    EXPECT_EQ(w.Timer1ms.interval(), 1);
    EXPECT_TRUE(w.Timer1.enabled() && w.Timer1ms.enabled());
    EXPECT_TRUE(w.LEDG.visible() && w.LEDR.visible() && w.LEDM.visible());
    for (const Control* hand :
         {static_cast<const Control*>(&w.comdk), static_cast<const Control*>(&w.korvellogo),
          static_cast<const Control*>(&w.jdqkz), static_cast<const Control*>(&w.Label6[0]),
          static_cast<const Control*>(&w.Label6[1])}) {
        EXPECT_TRUE(hand->handCursor) << hand->name();
    }
    EXPECT_FALSE(w.Label7.handCursor);
}

TEST(ComboBox, OnlyAPickRaisesClick) {
    MainWindow w;
    int clicks = 0;
    w.comdk.onClick = [&] { ++clicks; };
    w.comdk.setText("COM9");
    EXPECT_EQ(clicks, 0);
    w.comdk.userPicks(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w.comdk.ListIndex(), 2);
    EXPECT_EQ(w.comdk.text(), "COM3");
}

} // namespace
} // namespace thermavik::core
