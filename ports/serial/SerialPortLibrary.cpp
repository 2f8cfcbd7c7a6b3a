/*
 * Carries out the port operations over the handle table and the line opener. Each operation checks
 * its arguments, looks the handle up and holds the shared entry, so a concurrent close cannot free
 * it. It then takes the entry's lock and checks that the line is still there, since a close resets
 * the line under that same lock.
 */
#include "ports/serial/SerialPortLibrary.h"

namespace cvx {
namespace ports {

SerialPortLibrary::SerialPortLibrary(SerialLineOpener opener, int slots)
    : opener_(std::move(opener)), table_(slots) {}

std::string SerialPortLibrary::DeviceForPort(int port) {
    if (port < 1 || port > 255) return std::string();
    // Port 3 gives the device path \\.\COM3.
    return "\\\\.\\COM" + std::to_string(port);
}

std::string SerialPortLibrary::DeviceForName(const char* name) {
    if (!name || !*name) return std::string();
    std::string s(name);
    // Only a name with no backslash anywhere gets the prefix: "COM12" becomes \\.\COM12, while any
    // name containing one passes unchanged.
    if (s.find('\\') == std::string::npos) s = "\\\\.\\" + s;
    return s;
}

int SerialPortLibrary::OpenDevice(int* handle, const std::string& device) {
    if (!handle) return 0;
    // A port this handle still holds is closed first; the handle is "none"
    // until the new port is open.
    if (auto old = table_.Remove(*handle)) {
        // Resetting the line under the entry's lock lets an operation already running on another
        // thread finish first; later ones see a null line and fail.
        std::lock_guard<std::mutex> guard(old->lock);
        old->line.reset();
    }
    *handle = -1;
    if (device.empty() || !opener_) return 0;
    auto port = std::make_shared<OpenPortEntry>();
    port->line = opener_(device);
    if (!port->line) return 0;
    // The line starts with the entry's default LineSettings. A failure here is not reported, and
    // ConfigPort can still set the line.
    port->line->Configure(port->settings);
    int h = table_.Add(std::move(port));
    if (h < 0) return 0; // table full: the line closes with the entry
    *handle = h;
    return 1;
}

int SerialPortLibrary::OpenPort(int* handle, int port) {
    return OpenDevice(handle, DeviceForPort(port));
}

int SerialPortLibrary::OpenPortByName(int* handle, const char* name) {
    return OpenDevice(handle, DeviceForName(name));
}

int SerialPortLibrary::ConfigPort(int handle, int baudRate, int dataBits, int lineOption,
                                  signed char parity, int timeoutMs) {
    LineSettings settings;
    if (timeoutMs < 0 || !MakeLineSettings(baudRate, dataBits, lineOption, parity, settings))
        return 0;
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    // Settings and time-out are stored only once the line has accepted them, so a failed call
    // leaves the previous ones in place.
    if (!port->line || !port->line->Configure(settings)) return 0;
    port->settings = settings;
    port->readTimeoutMs = timeoutMs;
    return 1;
}

int SerialPortLibrary::WritePort(int handle, const void* bytes, int count) {
    if (count < 0 || (count > 0 && !bytes)) return 0;
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    if (!port->line) return 0;
    if (count == 0) return 1;
    return port->line->Write(bytes, count, WriteTimeoutMs(port->settings, count)) ? 1 : 0;
}

int SerialPortLibrary::ReadPort(int handle, void* buffer, int count, int timeoutMs) {
    if (count <= 0 || !buffer) return 0;
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    if (!port->line) return 0;
    // A negative timeout uses the one from the last successful ConfigPort, which is 0 before any.
    int wait = timeoutMs < 0 ? port->readTimeoutMs : timeoutMs;
    int got = port->line->Read(buffer, count, wait);
    if (got < 0) return 0;
    // The clamp stops a line that reports more than was asked from returning more than count.
    return got > count ? count : got;
}

int SerialPortLibrary::ClosePort(int* handle) {
    if (!handle) return 0;
    auto port = table_.Remove(*handle);
    if (!port) return 0;
    {
        std::lock_guard<std::mutex> guard(port->lock);
        port->line.reset();
    }
    *handle = -1;
    return 1;
}

int SerialPortLibrary::FlushPort(int handle) {
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    return port->line && port->line->Flush() ? 1 : 0;
}

int SerialPortLibrary::PurgePort(int handle) {
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    return port->line && port->line->Purge() ? 1 : 0;
}

int SerialPortLibrary::GetModemLine(int handle, ModemLine line) {
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    // A modem state that cannot be read (-1) is reported as inactive.
    return port->line && port->line->GetModemLine(line) == 1 ? 1 : 0;
}

int SerialPortLibrary::SetPortDTR(int handle, int state) {
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    return port->line && port->line->SetDTR(state != 0) ? 1 : 0;
}

int SerialPortLibrary::SetPortRTS(int handle, int state) {
    auto port = table_.Find(handle);
    if (!port) return 0;
    std::lock_guard<std::mutex> guard(port->lock);
    return port->line && port->line->SetRTS(state != 0) ? 1 : 0;
}

} // namespace ports
} // namespace cvx
