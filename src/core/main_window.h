#pragma once

#include "core/toolkit.h"

#include <array>
#include <string>
#include <vector>

namespace thermavik::core {

struct MakerSettings {
    std::string webAddress = "https://www.tovanta.example";
    std::string supportEmail = "support@tovanta.example";
};

// The port list's rows: COM1 to COM16.
constexpr int kListedPorts = 16;

// Client area of the main window, in twips.
constexpr int kClientWidthTwips = 10935;
constexpr int kClientHeightTwips = 7575;

// The main window and every control on it, laid out as the user sees it. Controls whose
// names are not identifiers ("室温Label1") carry their exact names as strings.
class MainWindow {
public:
    explicit MainWindow(MakerSettings settings = {});
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    std::string caption;
    const MakerSettings& maker() const { return maker_; }

    // On the window, topmost first.
    ComboBox comdk{"comdk"};
    PictureBox korvellogo{"korvellogo"};
    PictureBox LEDG{"LEDG"};
    PictureBox LEDR{"LEDR"};
    PictureBox LEDM{"LEDM"};
    Frame Frame4{"Frame4"};
    CommandButton jdqkz{"jdqkz"};
    Frame Frame2{"Frame2"};
    Frame Frame1{"Frame1"};
    std::array<Label, 2> Label1{Label{"Label1(0)"}, Label{"Label1(1)"}};
    Label RoomLabel4{"室温Label4"};
    Label shiwenLabel3{"shiwenLabel3"};
    Label RoomLabel2{"室温Label2"};
    Label RoomLabel1{"室温Label1"};

    // In korvellogo.
    Timer Timer1ms{"Timer1ms"};
    Timer Timer1{"Timer1"};
    Label Label7{"Label7"};

    // In Frame4.
    Label Label3{"Label3"};

    // In Frame2.
    std::array<Label, 7> LabXM{Label{"LabXM(0)"}, Label{"LabXM(1)"}, Label{"LabXM(2)"},
                               Label{"LabXM(3)"}, Label{"LabXM(4)"}, Label{"LabXM(5)"},
                               Label{"LabXM(6)"}};
    std::array<Label, 7> LabSJ{Label{"LabSJ(0)"}, Label{"LabSJ(1)"}, Label{"LabSJ(2)"},
                               Label{"LabSJ(3)"}, Label{"LabSJ(4)"}, Label{"LabSJ(5)"},
                               Label{"LabSJ(6)"}};

    // In Frame1, and the labels on the chart, topmost first.
    PictureBox ShiWenQXPicture{"ShiWenQXPicture"};
    Label Label8{"Label8"};
    std::array<Label, 2> Label6{Label{"Label6(0)"}, Label{"Label6(1)"}};
    Label Label5{"Label5"};
    Label Label2{"Label2"};
    std::array<Label, 2> Label42{Label{"Label42(0)"}, Label{"Label42(1)"}};
    Label Label4{"Label4"};

    // Every control, each container's children topmost first, containers before contents.
    const std::vector<Control*>& controls() const { return controls_; }
    // The timers among them, in the same order.
    const std::vector<Timer*>& timers() const { return timers_; }
    Control* find(const std::string& name) const;

private:
    void layOut();
    void add(Control& c, Control* container, int left, int top, int width, int height);

    MakerSettings maker_;
    std::vector<Control*> controls_;
    std::vector<Timer*> timers_;
};

// Ticks every enabled timer whose interval is at most `ms`: those that would have ticked
// within that time. A drained port runs them between two chunks of a backlog.
void TickTimersWithin(const MainWindow& window, int ms);

} // namespace thermavik::core
