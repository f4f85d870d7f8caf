#include "serial/port_overview.h"

#include "core/diagnostics.h"

#include <charconv>

namespace thermavik::serial {

namespace {

using core::Fill;

std::string SourceText(const PortDevice& device, int number, const core::Translate& translate) {
    switch (device.source) {
    case DeviceSource::Environment:
        return Fill(translate("PortMenu", "set by %1"), {PortVariable(number)});
    case DeviceSource::PortsFile:
        return translate("PortMenu", "set in ports.conf");
    case DeviceSource::Default:
        break;
    }
    return translate("PortMenu", "the default");
}

std::string PresenceText(bool present, const core::Translate& translate) {
    return present ? translate("PortMenu", "present") : translate("PortMenu", "not present");
}

// "FT232R USB UART, made by FTDI, serial number A50285BI", as far as it is known.
std::string Particulars(const SerialDevice& d, const core::Translate& translate) {
    std::string text = d.description;
    const auto add = [&text, &translate](const std::string& part) {
        if (!part.empty()) {
            text += (text.empty() ? "" : translate("PortMenu", ", ")) + part;
        }
    };
    if (!d.manufacturer.empty()) {
        add(Fill(translate("PortMenu", "made by %1"), {d.manufacturer}));
    }
    if (!d.serialNumber.empty()) {
        add(Fill(translate("PortMenu", "serial number %1"), {d.serialNumber}));
    }
    return text;
}

// On Windows COMn opens the system's own port of that name; its tooltip says what the system
// calls it and whether it is there: "COM3: USB-SERIAL CH340 (present)".
bool SystemsOwnPort(const PortView& port) {
    return port.device.source == DeviceSource::Default &&
           port.device.device == "COM" + std::to_string(port.number);
}

std::string SystemPortTooltip(const PortView& port, const core::Translate& translate) {
    const std::string number = std::to_string(port.number);
    const std::string presence = PresenceText(port.present, translate);
    const std::string name = port.known != nullptr ? Particulars(*port.known, translate) : "";
    std::string text =
        name.empty() ? Fill(translate("PortMenu", "COM%1 (%2)"), {number, presence})
                     : Fill(translate("PortMenu", "COM%1: %2 (%3)"), {number, name, presence});
    if (port.present && !port.denial.empty()) {
        text += "\n" + port.denial;
    }
    return text;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

PortView ViewPort(int number, const PortDevice& device, const std::vector<SerialDevice>& devices,
                  const DeviceProbe& probe) {
    PortView view{number, device, false, FindDevice(devices, device.device, probe.nodeOf)};
    view.present = view.known != nullptr || probe.present(device.device);
    if (view.present && probe.denial) {
        view.denial = probe.denial(device.device);
    }
    if (view.present && probe.lock) {
        view.lock = probe.lock(device.device);
    }
    return view;
}

std::string PortTooltip(const PortView& port, const core::Translate& translate) {
    if (SystemsOwnPort(port)) {
        return SystemPortTooltip(port, translate);
    }
    std::string text = Fill(translate("PortMenu", "COM%1 opens %2 (%3)"),
                            {std::to_string(port.number), port.device.device,
                             SourceText(port.device, port.number, translate)}) +
                       "\n";
    if (port.known == nullptr || !port.present) {
        return text + PresenceText(port.present, translate);
    }
    text += port.known->path != port.device.device
                ? Fill(translate("PortMenu", "present as %1"), {port.known->path})
                : PresenceText(true, translate);
    if (const std::string more = Particulars(*port.known, translate); !more.empty()) {
        text += Fill(translate("PortMenu", ": %1"), {more});
    }
    if (!port.denial.empty()) {
        text += "\n" + port.denial;
    }
    return text;
}

std::string ListPortsText(const std::vector<SerialDevice>& devices,
                          const std::vector<PortView>& ports) {
    std::string text;
    for (const SerialDevice& d : devices) {
        text += core::Printable("device " + d.path + "  by-id " + (d.byId.empty() ? "-" : d.byId) +
                                "  description " + Quoted(d.description) + "  maker " +
                                Quoted(d.manufacturer) + "  serial " + Quoted(d.serialNumber)) +
                "\n";
    }
    for (const PortView& p : ports) {
        std::string presence = p.present ? "present" : "not present";
        for (const std::string* more : {&p.denial, &p.lock}) {
            if (p.present && !more->empty()) {
                presence += ", " + *more;
            }
        }
        text +=
            core::Printable("COM" + std::to_string(p.number) + " = " + p.device.device + "  (" +
                            SourceText(p.device, p.number, core::English) + ", " + presence + ")") +
            "\n";
    }
    return text;
}

std::string ListPorts(PortMap& map, DeviceCatalog& catalog, const DeviceProbe& probe, int rows) {
    const std::vector<SerialDevice> devices = catalog.devices();
    std::vector<PortView> ports;
    for (int n = 1; n <= rows; ++n) {
        if (const auto device = n == 1 ? map.deviceFor(n) : map.lastDeviceFor(n)) {
            ports.push_back(ViewPort(n, *device, devices, probe));
        }
    }
    return ListPortsText(devices, ports);
}

PortMenuModel MakePortMenu(int number, const std::string& mapped,
                           const std::vector<SerialDevice>& devices, const NodeOf& nodeOf,
                           const core::Translate& translate) {
    PortMenuModel menu;
    menu.number = number;
    menu.useTitle =
        Fill(translate("PortMenu", "Use a device for COM%1…"), {std::to_string(number)});
    menu.mapped = !mapped.empty();
    const SerialDevice* current = mapped.empty() ? nullptr : FindDevice(devices, mapped, nodeOf);
    for (const SerialDevice& d : devices) {
        DeviceChoice choice{d.name(), d.name(), &d == current};
        if (!d.description.empty()) {
            choice.label += "  (" + d.description + ")";
        }
        menu.choices.push_back(std::move(choice));
    }
    return menu;
}

int ShownPortNumber(const std::string& text, int rows) {
    if (text.size() < 4 || text.compare(0, 3, "COM") != 0) {
        return 0;
    }
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 3, end, number);
    return ec == std::errc{} && ptr == end && number >= 1 && number <= rows ? number : 0;
}

} // namespace thermavik::serial
