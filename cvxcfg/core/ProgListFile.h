// ProgListFile: schedule list file format
//
// A schedule list ("poweroff.qvl", "poweron.qvl") is an ordered list of
// date-times (seconds since 1970-01-01 on the local calendar). On disk it is
// 8-bit text, lines ended by CR LF:
//
//   CVXPROG 1
//   <value> <dd/mm/yyyy hh:nn:ss>      one line per entry, in list order
//   END <count> <crc>
//
// <value> is the decimal date-time (a support-library timestamp); the text beside it is for people
// and is checked against the value. <count> is the number of entry lines and <crc> eight hex digits
// of the CRC-32 (IEEE) of every byte before the "END" line. A file that breaks any of these rules
// (a cut-off write, an edited line, a foreign file) counts as damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvxcfg {

uint32_t Crc32(const void* data, size_t size);

std::string FormatProgList(const std::vector<int32_t>& values);
/// false for a damaged file (values then left empty).
bool ParseProgList(const std::string& text, std::vector<int32_t>& values);

/// Before a list file is replaced: a file that is there but no sound list is
/// kept aside (DamagedCopy.h). false when the file cannot be read or the
/// copy not made; the file must then not be replaced.
bool KeepDamagedProgList(const std::string& path);

} // namespace cvxcfg
