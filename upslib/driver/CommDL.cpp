/*
 * Binds the port-access library's functions and forwards calls to them with the open port's
 * handle. DLClass::LoadModule calls BindFunctions after the library loads. BindFunctions clears
 * the handle and time-out, then stops at the first name it cannot find. The open functions pass
 * the handle's address so the library can write the new handle into it. The other wrappers pass
 * its value, and only while it is not -1.
 */
#include "upslib/driver/CommDL.h"

namespace {
template <typename Proc> bool Bind(DLClass& dl, const char* name, Proc& proc) {
    proc = reinterpret_cast<Proc>(dl.ProcAddress(name));
    return proc != nullptr;
}
} // namespace

int CommDL::BindFunctions() {
    // The handle goes back to -1 first, so no wrapper reaches the library before a port has been
    // opened through the new binding.
    handle_ = -1;
    timeout_ = 0;
    // Any missing name gives 0; the pointers bound before it keep their values.
    return Bind(*this, "OpenPort", openPort_) && Bind(*this, "OpenPortByName", openPortByName_) &&
                   Bind(*this, "ConfigPort", configPort_) && Bind(*this, "WritePort", writePort_) &&
                   Bind(*this, "ReadPort", readPort_) && Bind(*this, "ClosePort", closePort_) &&
                   Bind(*this, "FlushPort", flushPort_) && Bind(*this, "PurgePort", purgePort_) &&
                   Bind(*this, "GetPortCTS", getPortCTS_) &&
                   Bind(*this, "GetPortDSR", getPortDSR_) && Bind(*this, "GetPortRI", getPortRI_) &&
                   Bind(*this, "GetPortRLSD", getPortRLSD_) &&
                   Bind(*this, "SetPortDTR", setPortDTR_) && Bind(*this, "SetPortRTS", setPortRTS_)
               ? 1
               : 0;
}

int CommDL::OpenPort(int port) {
    // These two wrappers check their own pointer, because they are the only calls that go to the
    // library while no port is open.
    if (!openPort_) return 0;
    // A second open closes the first port, so the single handle_ never loses track of an open
    // port.
    if (Open()) ClosePort();
    return openPort_(&handle_, port);
}

int CommDL::OpenPortByName(const char* name) {
    if (!openPortByName_) return 0;
    if (Open()) ClosePort();
    return openPortByName_(&handle_, name);
}

int CommDL::ConfigPort(int baudRate, int dataBits, int lineOption, char parity, int timeoutMs) {
    if (!Open()) return 0;
    // Kept so each later ReadPort passes the same time-out; ClosePort sets it back to 0.
    timeout_ = timeoutMs;
    return configPort_(handle_, baudRate, dataBits, lineOption, static_cast<signed char>(parity),
                       timeoutMs);
}

int CommDL::WritePort(const void* bytes, int count) {
    return Open() ? writePort_(handle_, bytes, count) : 0;
}

int CommDL::ReadPort(void* buffer, int count) {
    return Open() ? readPort_(handle_, buffer, count, timeout_) : 0;
}

int CommDL::ClosePort() {
    if (!Open()) return 0;
    int r = closePort_(&handle_);
    // Reset whatever the library returns, so the wrapper treats the port as closed even when the
    // close fails.
    handle_ = -1;
    timeout_ = 0;
    return r;
}

int CommDL::FlushPort() {
    return Open() ? flushPort_(handle_) : 0;
}
int CommDL::PurgePort() {
    return Open() ? purgePort_(handle_) : 0;
}
int CommDL::GetPortCTS() {
    return Open() ? getPortCTS_(handle_) : 0;
}
int CommDL::GetPortDSR() {
    return Open() ? getPortDSR_(handle_) : 0;
}
int CommDL::GetPortRI() {
    return Open() ? getPortRI_(handle_) : 0;
}
int CommDL::GetPortRLSD() {
    return Open() ? getPortRLSD_(handle_) : 0;
}

void CommDL::SetPortDTR(int state) {
    if (Open()) setPortDTR_(handle_, state);
}

void CommDL::SetPortRTS(int state) {
    if (Open()) setPortRTS_(handle_, state);
}
