// The /dev/mem backend: the register page of each PIO controller mapped into
// the process, stores and loads as volatile 32-bit accesses.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/paths.h"
#include "hw/backend.h"
#include "hw/pio.h"

namespace hw {
namespace {

[[noreturn]] void cannot_open_devmem() {
  std::fputs("Cannot open /dev/mem.\n", stderr);
  std::exit(1);
}

class DevMem final : public Backend {
 public:
  DevMem() {
#if defined(__arm__) || defined(__aarch64__)
    // Rooted like every device path, so a test root without dev/mem shows the
    // failure on the board's CPU too (and an emulated run never reaches the
    // memory of the machine it runs on).
    fd_ = ::open(korvex::rooted("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd_ < 0) cannot_open_devmem();
    for (int port = 0; port < kPioPorts; ++port) pio_[port] = map_block(kPioBase[port]);
#else
    // Only the controller board has these registers; a host's physical
    // memory at these addresses is something else entirely.
    cannot_open_devmem();
#endif
  }
  ~DevMem() override {
    // The mappings stay for the life of the process; only the descriptor goes.
    if (fd_ >= 0) ::close(fd_);
  }
  DevMem(const DevMem&) = delete;
  DevMem& operator=(const DevMem&) = delete;

  void store(std::uint8_t port, std::uint32_t offset, std::uint32_t mask) override { pio_[port][offset / 4] = mask; }
  std::uint32_t load(std::uint8_t port, std::uint32_t offset, std::uint32_t) override { return pio_[port][offset / 4]; }

 private:
  volatile std::uint32_t* map_block(std::uint32_t physical) {
    const std::uint32_t page = physical & ~0xFFFu;
    void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(page));
    if (map == MAP_FAILED) cannot_open_devmem();
    return reinterpret_cast<volatile std::uint32_t*>(static_cast<volatile char*>(map) + (physical & 0xFFFu));
  }

  int fd_ = -1;
  volatile std::uint32_t* pio_[kPioPorts] = {};
};

}  // namespace

std::unique_ptr<Backend> open_devmem_backend() { return std::make_unique<DevMem>(); }

}  // namespace hw
