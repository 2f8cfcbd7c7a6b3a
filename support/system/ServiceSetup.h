// How the suite's Windows services are registered.
//
// The monitoring service and the shutdown client are registered either by
// their own "--install" or by the installer package (its custom action
// configures what the package's service table cannot say). Both go through
// ConfigureService, so the service manager holds the same description,
// preshutdown time-out and recovery actions whichever way was taken.
#pragma once

#include <cstdint>
#include <string>

/// What the service manager is told about one of the suite's services.
struct ServiceSpec {
    const char* Name;
    const char* DisplayName;
    const char* Description;
    uint32_t PreshutdownMs; ///< 0: the system's default time-out
};

/// Recovery after a failure: restart after these delays for the first, the
/// second and every later failure; the count starts again after a day
/// without failures. A service that stops with an error counts as well
/// where the system knows that setting.
constexpr uint32_t kRestartDelaysMs[3] = {10000, 30000, 60000};
constexpr uint32_t kFailureResetSeconds = 86400;

extern const ServiceSpec kMonitorService;        ///< CvxUpsSrv, upssrv.exe
extern const ServiceSpec kShutdownClientService; ///< upsshut, upsshut.exe

/// Registers the service (automatic start, own process) with its command
/// line and configures it; false with a message when it cannot.
bool CreateSuiteService(const ServiceSpec& entry, const std::string& commandLine,
                        std::string* error);

/// Sets description, preshutdown time-out and recovery actions of an
/// existing service; false with a message when the service is missing or
/// a setting is refused.
bool ConfigureService(const ServiceSpec& entry, std::string* error);
