#include "tools/ptyups/MiniUps.h"

namespace cvx {
namespace ptyups {

MiniUps::MiniUps(int family) : family_(family & 0x0F), regs_(0x10000, 0) {}

std::string MiniUps::Receive(const std::string &bytes) {
  pending_ += bytes;
  std::string reply;
  size_t at = 0;
  while (pending_.size() - at >= 6) {
    const uint8_t *f = reinterpret_cast<const uint8_t *>(pending_.data() + at);
    if (Answer(f, reply))
      at += 6;
    else
      ++at;
  }
  pending_.erase(0, at);
  return reply;
}

bool MiniUps::Answer(const uint8_t *f, std::string &reply) {
  uint8_t sum = static_cast<uint8_t>(f[0] + f[1] + f[2] + f[3] + f[4]);
  if (sum != f[5])
    return false;
  uint8_t status = static_cast<uint8_t>(0xA0 | family_);
  if (f[0] != 0xFF && f[0] != status)
    return false;
  int address = (f[2] << 8) | f[3];
  int value = f[4];
  switch (f[1]) {
  case 0xFE:
    reply += static_cast<char>(status);
    return true;
  case 4:
  case 5:
    reply += static_cast<char>(status);
    for (int i = 0; i < value; ++i)
      reply += static_cast<char>(regs_[(address + i) & 0xFFFF]);
    return true;
  case 1:
    regs_[address] = static_cast<uint8_t>(value);
    break;
  case 2:
    regs_[address] &= static_cast<uint8_t>(value);
    break;
  case 3:
    regs_[address] |= static_cast<uint8_t>(value);
    break;
  default:
    return false;
  }
  reply += static_cast<char>(status);
  return true;
}

} // namespace ptyups
} // namespace cvx
