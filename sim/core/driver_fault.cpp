#include "sim/core/driver_fault.h"

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/text/hex_text.h"

namespace sim {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};
constexpr int kMostFrames = 64;
// Room for the handler, whatever the stack of the faulting code had left.
constexpr size_t kSignalStackBytes = size_t{64} << 10;

// What the handler keeps for the code that resumes after the jump.
struct Caught {
  sigjmp_buf resume;
  uint64_t address = 0;
  uint64_t instruction = 0;
  void* frames[kMostFrames] = {};
  int frame_count = 0;
};
Caught* volatile g_caught = nullptr;

void OnFault(int, siginfo_t* info, void* context) {
  Caught* caught = g_caught;
  caught->address = reinterpret_cast<uint64_t>(info->si_addr);
  caught->instruction = static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
  caught->frame_count = backtrace(caught->frames, kMostFrames);
  siglongjmp(caught->resume, 1);
}

// The handlers and the alternate stack while a call runs; what there was before, afterwards.
class FaultHandlers {
 public:
  FaultHandlers() : stack_(kSignalStackBytes) {
    // The first backtrace loads the unwinder, which a signal handler must not be the one to do.
    void* warm[1];
    static_cast<void>(backtrace(warm, 1));
    stack_t alternate{};
    alternate.ss_sp = stack_.data();
    alternate.ss_size = stack_.size();
    sigaltstack(&alternate, &previous_stack_);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &action, &previous_[i]);
  }
  ~FaultHandlers() {
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &previous_[i], nullptr);
    sigaltstack(&previous_stack_, nullptr);
  }
  FaultHandlers(const FaultHandlers&) = delete;
  FaultHandlers& operator=(const FaultHandlers&) = delete;

 private:
  std::vector<uint8_t> stack_;
  stack_t previous_stack_{};
  struct sigaction previous_[std::size(kFaultSignals)] = {};
};

// "pcm::Lookup(unsigned char) const" -> "pcm::Lookup": the name up to its trailing parameter list.
std::string WithoutParameters(std::string name) {
  size_t end = name.rfind(')');
  if (end == std::string::npos) return name;
  int depth = 0;
  for (size_t i = end + 1; i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return name.substr(0, i);
  }
  return name;
}

std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return WithoutParameters(status == 0 ? demangled.get() : name);
}

// Where the program's first byte was loaded, to which its symbols' values are relative (0 for a
// program linked at fixed addresses).
uint64_t ProgramBias() {
  uint64_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<uint64_t*>(out) = info->dlpi_addr;
        return 1;  // the program comes first
      },
      &bias);
  return bias;
}

// The program file, mapped for reading.
class ProgramFile {
 public:
  ProgramFile() {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      void* mapping = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapping != MAP_FAILED) {
        mapping_ = mapping;
        bytes_ = static_cast<const uint8_t*>(mapping);
        size_ = static_cast<size_t>(info.st_size);
      }
    }
    close(fd);
  }
  ~ProgramFile() {
    if (mapping_ != nullptr) munmap(mapping_, size_);
  }
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  // The object of type T at `offset`, when the file holds it whole.
  template <class T>
  const T* At(uint64_t offset, uint64_t count = 1) const {
    if (bytes_ == nullptr || offset > size_ || count > (size_ - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(bytes_ + offset);
  }

 private:
  void* mapping_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

std::string FunctionAt(uint64_t address) {
  const ProgramFile file;
  const auto* header = file.At<Elf64_Ehdr>(0);
  if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) return {};
  const auto* sections = file.At<Elf64_Shdr>(header->e_shoff, header->e_shnum);
  if (sections == nullptr) return {};
  const uint64_t offset = address - ProgramBias();
  for (uint16_t i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& table = sections[i];
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum) continue;
    const Elf64_Shdr& names = sections[table.sh_link];
    const auto* symbols = file.At<Elf64_Sym>(table.sh_offset, table.sh_size / sizeof(Elf64_Sym));
    if (symbols == nullptr) continue;
    for (uint64_t k = 0; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
      const Elf64_Sym& symbol = symbols[k];
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || offset < symbol.st_value ||
          offset - symbol.st_value >= symbol.st_size || symbol.st_name >= names.sh_size)
        continue;
      const char* name = file.At<char>(names.sh_offset + symbol.st_name);
      if (name != nullptr && std::memchr(name, 0, names.sh_size - symbol.st_name) != nullptr) return Demangled(name);
    }
  }
  return {};
}

std::string DriverFault::Text() const {
  return std::string(in_driver ? "the driver" : "the simulator, with no code of the driver's running,") +
         " faulted at " + HexNumber(address, 16) + " in " + function;
}

std::optional<DriverFault> RunCatchingFaults(const DriverImage& driver, const std::function<void()>& call) {
  Caught caught;
  const FaultHandlers handlers;
  g_caught = &caught;
  if (sigsetjmp(caught.resume, 1) == 0) {
    call();
    g_caught = nullptr;
    return std::nullopt;
  }
  g_caught = nullptr;
  const auto in_driver = [&](uint64_t code) { return driver.InCode(reinterpret_cast<const void*>(code)); };
  // The faulting instruction, else the innermost return address in the driver's code: one lies
  // just after its call, which may be its function's last instruction.
  uint64_t code = caught.instruction;
  for (int i = 0; i < caught.frame_count && !in_driver(code); ++i) {
    const uint64_t frame = reinterpret_cast<uint64_t>(caught.frames[i]) - 1;
    if (in_driver(frame)) code = frame;
  }
  if (!in_driver(code)) code = caught.instruction;
  const std::string name = FunctionAt(code);
  return DriverFault{caught.address, caught.instruction, in_driver(code), name.empty() ? HexNumber(code, 16) : name};
}

}  // namespace sim
