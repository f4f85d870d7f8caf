#include "serial/port_overview.h"

#include <charconv>

namespace thermavik::serial {

namespace {

std::string SourceText(const PortDevice& device, int number) {
    switch (device.source) {
    case DeviceSource::Environment:
        return "set by " + PortVariable(number);
    case DeviceSource::PortsFile:
        return "set in ports.conf";
    case DeviceSource::Default:
        break;
    }
    return "the default";
}

// "FT232R USB UART, made by FTDI, serial number A50285BI", as far as it is known.
std::string Particulars(const SerialDevice& d) {
    std::string text = d.description;
    const auto add = [&text](const std::string& part) {
        if (!part.empty()) {
            text += (text.empty() ? "" : ", ") + part;
        }
    };
    if (!d.manufacturer.empty()) {
        add("made by " + d.manufacturer);
    }
    if (!d.serialNumber.empty()) {
        add("serial number " + d.serialNumber);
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
    return view;
}

std::string PortTooltip(const PortView& port) {
    std::string text = "COM" + std::to_string(port.number) + " opens " + port.device.device + " (" +
                       SourceText(port.device, port.number) + ")\n";
    if (!port.present) {
        return text + "not present";
    }
    text += "present";
    if (port.known != nullptr) {
        if (port.known->path != port.device.device) {
            text += " as " + port.known->path;
        }
        if (const std::string more = Particulars(*port.known); !more.empty()) {
            text += ": " + more;
        }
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
        text += "device " + d.path + "  by-id " + (d.byId.empty() ? "-" : d.byId) +
                "  description " + Quoted(d.description) + "  maker " + Quoted(d.manufacturer) +
                "  serial " + Quoted(d.serialNumber) + "\n";
    }
    for (const PortView& p : ports) {
        const std::string presence = !p.present         ? "not present"
                                     : p.denial.empty() ? "present"
                                                        : "present, " + p.denial;
        text += "COM" + std::to_string(p.number) + " = " + p.device.device + "  (" +
                SourceText(p.device, p.number) + ", " + presence + ")\n";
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
                           const std::vector<SerialDevice>& devices, const NodeOf& nodeOf) {
    PortMenuModel menu;
    menu.number = number;
    menu.useTitle = "Use a device for COM" + std::to_string(number) + "\u2026";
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
