//===- tools/ptyups/MiniUps.h - Small UPS responder -------------*- C++ -*-===//
//
// The UPS's side of the byte protocol, kept to what a line test needs: one
// family number and a 64 KiB byte register space. It takes the bytes that
// come down the line and hands back the reply bytes to send. A request is six
// bytes (lead byte, code, address high, address low, value, additive
// checksum); the UPS accepts a lead byte of 0xFF or of 0xA0 OR its family.
// Frames whose checksum or lead byte is wrong, or whose code it does not
// know, are skipped a byte at a time until a good frame lines up again, as a
// real UPS resynchronises on a noisy line.
//
//===----------------------------------------------------------------------===//
#ifndef CVX_TOOLS_PTYUPS_MINIUPS_H
#define CVX_TOOLS_PTYUPS_MINIUPS_H

#include <cstdint>
#include <string>
#include <vector>

namespace cvx {
namespace ptyups {

class MiniUps {
public:
  explicit MiniUps(int family);

  /// Takes received bytes; returns what the UPS sends back (possibly
  /// nothing).
  std::string Receive(const std::string &bytes);

  uint8_t Register(int address) const { return regs_[address & 0xFFFF]; }
  void SetRegister(int address, uint8_t value) {
    regs_[address & 0xFFFF] = value;
  }
  int Family() const { return family_; }

private:
  bool Answer(const uint8_t *frame, std::string &reply);

  int family_;
  std::vector<uint8_t> regs_;
  std::string pending_;
};

} // namespace ptyups
} // namespace cvx

#endif
