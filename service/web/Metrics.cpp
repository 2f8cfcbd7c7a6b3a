/*
 * Renders one StatusSnapshot as Prometheus text. Writer accumulates the output: Family writes the
 * HELP and TYPE lines, Sample writes one series line, and Gauge does both for a family with a
 * single series. MetricsText first writes the families that do not need a live UPS: build info,
 * driver, link, battery, shutdown and event counters. It returns early without a live link.
 * Otherwise it adds model info, measurements, the non-negative timers, and one series per named
 * status and fault bit. Every label value passes through MetricLabelValue.
 */
#include "service/web/Metrics.h"

#include "service/web/JsonText.h"
#include "service/web/StatusJson.h"
#include "upslib/client/StateText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const char* const kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

namespace {

// A sample value: at most `decimals` decimals, trailing zeros dropped; NaN
// and the infinities as the format spells them.
std::string Value(double v, int decimals = 2) {
    // The text format spells non-finite values as NaN, +Inf and -Inf, where JsonNumber writes
    // null. Trimming works as in JsonNumber: 0.8500 with 4 decimals becomes "0.85".
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    std::string s = b;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

class Writer {
public:
    // Callers write a family's HELP and TYPE lines before any of its samples.
    void Family(const char* name, const char* type, const char* help) {
        text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // An empty label string drops the braces: name "x", no labels and value "1" give "x 1".
    void Sample(const char* name, const std::string& labels, const std::string& value) {
        text += name;
        if (!labels.empty()) text += "{" + labels + "}";
        text += " " + value + "\n";
    }
    // A gauge of one sample.
    void Gauge(const char* name, const char* help, const std::string& value) {
        Family(name, "gauge", help);
        Sample(name, "", value);
    }
    std::string text;
};

// Example: Label("version", "2.1") gives version="2.1".
std::string Label(const char* name, const std::string& cp1252) {
    return std::string(name) + "=\"" + MetricLabelValue(cp1252) + "\"";
}

} // namespace

// Escaping after conversion is sound because every byte of a multi-byte UTF-8 sequence is 0x80 or
// above, so none can match these three characters.
std::string MetricLabelValue(const std::string& cp1252) {
    std::string utf8 = Cp1252ToUtf8(cp1252), out;
    for (char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string MetricsText(const StatusSnapshot& s, const std::string& version) {
    const NBState& st = s.state;
    // Every family after the early return depends on both a running driver and an answering UPS.
    const bool live = s.haveUps && s.link;
    Writer w;
    w.Family("corvantix_build_info", "gauge", "The service's version; always 1.");
    w.Sample("corvantix_build_info", Label("version", version), "1");

    w.Gauge("corvantix_ups_driver_running", "1 while the UPS driver runs.", s.haveUps ? "1" : "0");
    w.Gauge("corvantix_ups_link_up", "1 while the UPS answers.", live ? "1" : "0");
    w.Gauge("corvantix_ups_on_battery", "1 while the UPS runs on its battery.",
            live && s.onBattery ? "1" : "0");
    // Requires a known start time that is not after the snapshot time, so the difference is never
    // negative. Example: time 1000 and since 940 give 60.
    if (live && s.onBattery && s.onBatterySince >= 0 && s.time >= s.onBatterySince)
        w.Gauge("corvantix_ups_on_battery_seconds", "Time since the mains failed.",
                std::to_string(s.time - s.onBatterySince));

    w.Gauge("corvantix_shutdown_pending", "1 while a shutdown of the protected computers runs.",
            s.shutdownReason > 0 ? "1" : "0");
    w.Family("corvantix_shutdown_reason", "gauge",
             "1 for the reason of the pending shutdown, 0 for the others.");
    // All five reasons are always listed. While a shutdown is pending exactly one of them is 1;
    // otherwise all are 0.
    for (int r = 1; r <= 5; ++r)
        w.Sample("corvantix_shutdown_reason", Label("reason", ShutdownReasonName(r)),
                 s.shutdownReason == r ? "1" : "0");
    if (s.shutdownReason > 0 && s.shutdownLeft >= 0)
        w.Gauge("corvantix_shutdown_remaining_seconds",
                "Time left before the pending shutdown acts.", std::to_string(s.shutdownLeft));

    w.Family("corvantix_events_total", "counter", "Events logged since the service started.");
    // Reads indices 1..kEventKinds of eventCounts, which StatusBoard::State fills in from its
    // counters.
    for (int code = 1; code <= kEventKinds; ++code)
        w.Sample("corvantix_events_total", Label("kind", EventKindName(code)),
                 std::to_string(s.eventCounts[code]));

    // Returning here leaves out the model, measurement, timer and bit families entirely.
    if (!live) return w.text;

    // modelName may fill its field with no NUL, so strnlen bounds the read; trailing space padding
    // is then removed.
    std::string model(st.modelName, strnlen(st.modelName, sizeof st.modelName));
    while (!model.empty() && model.back() == ' ')
        model.pop_back();
    w.Family("corvantix_ups_info", "gauge", "The UPS model; always 1.");
    w.Sample("corvantix_ups_info",
             Label("model", model) + "," + Label("family", std::to_string(st.model)) + "," +
                 Label("submodel", std::to_string(st.subModel)) + "," +
                 Label("firmware", Value(st.firmwareVersion)),
             "1");

    // Ratios use 4 decimals. An 87.5% charge gives 0.875, and 450 W of a 1000 VA rating gives
    // 0.45. A rated power of 0 yields NaN, which Value writes as "NaN".
    struct Measure {
        const char* name;
        const char* help;
        double value;
        int decimals;
    } const measures[] = {
        {"corvantix_ups_input_volts", "Mains voltage at the input.", st.inputVoltage, 2},
        {"corvantix_ups_output_volts", "Voltage at the output.", st.outputVoltage, 2},
        {"corvantix_ups_output_amperes", "Current drawn at the output.", st.outputCurrent, 2},
        {"corvantix_ups_output_watts", "Power drawn at the output.", st.outputPower, 2},
        {"corvantix_ups_output_frequency_hertz", "Frequency at the output.", st.outputFrequency, 2},
        {"corvantix_ups_battery_volts", "Battery voltage.", st.batteryVoltage, 2},
        {"corvantix_ups_battery_charge_ratio", "Battery charge, 0 to 1.", st.batteryCharge / 100.0,
         4},
        {"corvantix_ups_load_ratio", "Output power over the rated power, 0 to 1.",
         st.ratedPower > 0 ? st.outputPower / static_cast<double>(st.ratedPower) : NAN, 4},
        {"corvantix_ups_temperature_celsius", "Temperature inside the UPS.", st.temperature, 2},
        {"corvantix_ups_battery_nominal_volts", "Nominal battery voltage.",
         st.batteryNominalVoltage, 2},
        {"corvantix_ups_input_nominal_volts", "Nominal mains voltage.", st.mainsNominalVoltage, 2},
        {"corvantix_ups_rated_voltamperes", "Rated power of the model.", st.ratedPower, 2},
        {"corvantix_ups_rated_volts", "Rated voltage of the model.", st.ratedVoltage, 2},
    };
    for (const Measure& m : measures)
        w.Gauge(m.name, m.help, Value(m.value, m.decimals));

    struct Timer {
        const char* name;
        const char* help;
        int32_t value;
    } const timers[] = {
        {"corvantix_ups_shutdown_countdown_seconds",
         "Time left of the UPS's own shutdown countdown.", st.shutdownCountdown},
        {"corvantix_ups_power_on_timer_seconds", "Time until the programmed power-on.",
         st.powerOnTimer},
        {"corvantix_ups_power_off_timer_seconds", "Time until the programmed power-off.",
         st.powerOffTimer},
    };
    // A negative timer leaves out its gauge.
    for (const Timer& t : timers)
        if (t.value >= 0) w.Gauge(t.name, t.help, std::to_string(t.value));

    w.Family("corvantix_ups_status_bit", "gauge", "The UPS's status word, one series per bit.");
    // Bits with no name get no series; the first name labels the series.
    for (int i = 0; i < 20; ++i) { // bits 20 to 31 are always 0
        auto names = StatusBitNames(1u << i);
        if (!names.empty())
            w.Sample("corvantix_ups_status_bit", Label("bit", names[0]),
                     s.statusBits & (1u << i) ? "1" : "0");
    }
    w.Family("corvantix_ups_fault_bit", "gauge", "The UPS's fault word, one series per bit.");
    // Only the low 8 bits of the fault word are exported.
    for (int i = 0; i < 8; ++i) {
        auto names = FaultBitNames(static_cast<uint16_t>(1u << i));
        if (!names.empty())
            w.Sample("corvantix_ups_fault_bit", Label("bit", names[0]),
                     s.faultBits & (1u << i) ? "1" : "0");
    }
    return w.text;
}
