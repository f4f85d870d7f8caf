/*
 * Builds the window's fixed layout and keeps a flat register of its controls. The constructor
 * stores the maker's settings, then layOut gives each control its place and look and passes it
 * through add, which files it in the list that find searches and, for a timer, also in the one
 * TickTimersWithin walks. Both lists hold plain pointers to the window's own members, so they are
 * good only while the window lives. The order of the add calls is the stacking order, topmost
 * first, with containers before their contents.
 */
#include "core/main_window.h"

#include <utility>

namespace thermavik::core {

namespace {
constexpr int kGb2312 = 134;
// The odd sizes are whole pixels at 15 twips to the pixel: 14.25 points are 285 twips, or 19
// pixels, and 10.5 points are 14 pixels.
const Font kSong9Bold{"宋体", 9, true, kGb2312};
const Font kSong10Bold{"宋体", 10.5, true, kGb2312};
const Font kSong12Bold{"宋体", 12, true, kGb2312};
const Font kSong14{"宋体", 14.25, false, kGb2312};
const Font kSong14Bold{"宋体", 14.25, true, kGb2312};
const Font kKai15Bold{"楷体_GB2312", 15.75, true, kGb2312};
const Font kKai36Bold{"楷体_GB2312", 36, true, kGb2312};
const Font kNewSong42Bold{"新宋体", 42, true, kGb2312};
const Font kArial24Bold{"Arial", 24, true, 0};
const Font kArial26{"Arial", 26.25, false, 0};
} // namespace

// The settings are moved into maker_ first, so the caption must read maker_ and not the emptied
// parameter; layOut reads maker_ too, for Label7.
MainWindow::MainWindow(MakerSettings settings) : maker_(std::move(settings)) {
    caption = " Tovanta － Thermavik   " + maker_.webAddress + "/";
    layOut();
}

// Goes through the list in layout order and compares exact names, index included for array
// members, as in "LabSJ(1)". Null means no control has that name.
Control* MainWindow::find(const std::string& name) const {
    for (Control* c : controls_) {
        if (c->name() == name) {
            return c;
        }
    }
    return nullptr;
}

// Call it once per control: a second call would list the control twice, and a timer listed twice
// would tick twice in one TickTimersWithin.
void MainWindow::add(Control& c, Control* container, int left, int top, int width, int height) {
    c.place(container, left, top, width, height);
    controls_.push_back(&c);
    // The cast relies on the kind alone, so a class that passes ControlKind::Timer to its base
    // must be a Timer.
    if (c.kind() == ControlKind::Timer) {
        timers_.push_back(static_cast<Timer*>(&c));
    }
}

void MainWindow::layOut() {
    using namespace colours;

    add(comdk, nullptr, 2520, 3720, 855, 300);
    comdk.setText("COM1");
    // Row 0 is COM1, so a ListIndex of 4 means COM5.
    for (int n = 1; n <= kListedPorts; ++n) {
        comdk.items.push_back("COM" + std::to_string(n));
    }
    comdk.setForeColor(kWindowText);
    comdk.setBackColor(kWindowBackground);
    comdk.handCursor = true;

    add(korvellogo, nullptr, 120, 4200, 3375, 3255);
    korvellogo.picture = "board";
    korvellogo.setBackColor(kWindowBackground);
    korvellogo.setForeColor(kWindowText);
    korvellogo.border = true;
    korvellogo.autoRedraw = true;
    korvellogo.handCursor = true;

    // The three LEDs share one spot and the monitor shows one by hiding the others. They lie over
    // Frame4 but belong to the window, so they are placed in window coordinates and must be added
    // before Frame4 to stay on top of it.
    for (PictureBox* led : {&LEDG, &LEDR, &LEDM}) {
        add(*led, nullptr, 240, 3210, 255, 240);
        led->setBackColor(kLightGrey);
        led->setForeColor(kWindowText);
        led->autoSize = true;
    }
    LEDG.picture = "led-green";
    LEDG.autoRedraw = true;
    LEDR.picture = "led-red";
    LEDM.picture = "led-grey";

    add(Frame4, nullptr, 120, 2920, 3375, 680);
    Frame4.caption = "系统状态";
    Frame4.setForeColor(kPurple);

    add(jdqkz, nullptr, 120, 3720, 1215, 315);
    jdqkz.caption = "继电器";
    jdqkz.handCursor = true;

    add(Frame2, nullptr, 120, 880, 3375, 1935);
    Frame2.caption = "动态数据";
    Frame2.setForeColor(kPurple);

    add(Frame1, nullptr, 3600, 120, 7215, 7335);
    Frame1.caption = "实时温度曲线";
    Frame1.setForeColor(kPurple);

    add(Label1[0], nullptr, 1560, 3765, 900, 180);
    Label1[0].setCaption("通信端口：");
    Label1[0].setForeColor(kDarkGreen);
    Label1[0].autoSize = true;

    add(RoomLabel4, nullptr, 3000, 300, 360, 315);
    RoomLabel4.setCaption("℃");
    RoomLabel4.setBackColor(kDarkGreen);
    RoomLabel4.setForeColor(kYellow);
    RoomLabel4.font = kKai15Bold;
    RoomLabel4.autoSize = true;

    add(shiwenLabel3, nullptr, 1080, 165, 135, 555);
    shiwenLabel3.setBackColor(kDarkGreen);
    shiwenLabel3.setForeColor(kRed);
    shiwenLabel3.font = kArial24Bold;
    shiwenLabel3.autoSize = true;

    add(RoomLabel2, nullptr, 240, 300, 780, 285);
    RoomLabel2.setCaption("室温:");
    RoomLabel2.setBackColor(kDarkGreen);
    RoomLabel2.setForeColor(kGreen);
    RoomLabel2.font = kSong14Bold;
    RoomLabel2.autoSize = true;

    // The green panel behind the three room temperature labels above; added before them it would
    // cover them.
    add(RoomLabel1, nullptr, 120, 120, 3345, 675);
    RoomLabel1.setBackColor(kDarkGreen);
    RoomLabel1.font = kArial26;
    RoomLabel1.border = true;

    // Timers have no size or place on screen; their container only decides where they come in the
    // lists.
    add(Timer1ms, &korvellogo, 0, 0, 0, 0);
    Timer1ms.setInterval(1);
    Timer1ms.setEnabled(true);
    add(Timer1, &korvellogo, 0, 0, 0, 0);
    Timer1.setInterval(500);
    Timer1.setEnabled(true);
    add(Label7, &korvellogo, 480, 2925, 2250, 180);
    Label7.setCaption("Email：" + maker_.supportEmail);
    Label7.setBackColor(kWindowBackground);
    Label7.setForeColor(kBlue);
    Label7.autoSize = true;

    add(Label3, &Frame4, 600, 285, 120, 210);
    Label3.setForeColor(kGreen);
    Label3.font = kSong10Bold;
    Label3.autoSize = true;

    static const char* const kRowCaptions[7] = {"采集系统：", "通信端口：", "波 特 率：",
                                                "实时数据：", "传感器ID：", "上限温度：",
                                                "下限温度："};
    // Indexed like the captions, not from top to bottom: row 3 (1680) is the lowest, and rows 5
    // and 6 (960 and 1200) stand above row 4 (1440). LabSJ uses the same tops, which keeps each
    // value beside its caption.
    static const int kRowTop[7] = {240, 480, 720, 1680, 1440, 960, 1200};
    for (std::size_t i = 0; i < 7; ++i) {
        add(LabXM[i], &Frame2, 120, kRowTop[i], 900, 180);
        LabXM[i].setCaption(kRowCaptions[i]);
        LabXM[i].setForeColor(kTeal);
        LabXM[i].autoSize = true;
    }
    for (std::size_t i = 0; i < 7; ++i) {
        add(LabSJ[i], &Frame2, 1080, kRowTop[i], i == 0 ? 2085 : 90, 180);
        LabSJ[i].setForeColor(i == 0 ? kDarkRed : kDarkBlue);
        LabSJ[i].autoSize = true;
    }
    LabSJ[0].font = kSong9Bold;

    add(ShiWenQXPicture, &Frame1, 120, 240, 6975, 6975);
    ShiWenQXPicture.setBackColor(kBlack);
    ShiWenQXPicture.font = kSong14;
    ShiWenQXPicture.border = true;

    // These labels stand on a picture box, so their Top and setTop work in the chart's user scale
    // once it has one. The numbers given here go through place and are twips regardless of that
    // scale.
    auto chartLabel = [this](Label& l, int left, int top, int width, int height, Colour text) {
        add(l, &ShiWenQXPicture, left, top, width, height);
        l.setBackColor(kBlack);
        l.setForeColor(text);
        l.autoSize = true;
    };
    chartLabel(Label8, 3360, 5760, 165, 240, kRed);
    Label8.font = kSong12Bold;
    Label8.centred = true;
    chartLabel(Label6[1], 1920, 1080, 375, 720, kTeal);
    Label6[1].font = kKai36Bold;
    Label6[1].handCursor = true;
    chartLabel(Label6[0], 480, 120, 435, 840, kBrown);
    Label6[0].font = kNewSong42Bold;
    Label6[0].handCursor = true;
    chartLabel(Label5, 5760, 6600, 90, 180, kYellow);
    chartLabel(Label2, 3480, 6600, 90, 180, kYellow);
    chartLabel(Label42[1], 4800, 6600, 900, 180, kDarkRed);
    Label42[1].setCaption("下限温度：");
    chartLabel(Label42[0], 2520, 6600, 900, 180, kDarkRed);
    Label42[0].setCaption("上限温度：");
    chartLabel(Label1[1], 240, 6600, 900, 180, kPurple);
    Label1[1].setCaption("当前温度：");
    chartLabel(Label4, 1200, 6600, 90, 180, kYellow);
}

// Each timer that qualifies ticks once, however often its interval fits into the time: 100 ms tick
// Timer1ms once and leave Timer1, at 500 ms, alone. An interval of 0 counts as off.
void TickTimersWithin(const MainWindow& window, int ms) {
    for (Timer* timer : window.timers()) {
        if (timer->enabled() && timer->interval() > 0 && timer->interval() <= ms) {
            timer->tick();
        }
    }
}

} // namespace thermavik::core
