// The flashmap command as integrators run it: what it writes, prints and exits with.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the built flashmap tool through the shell and judges it by its exit status and printed text
// alone. A test writes its input files into a directory of its own, passes a command line to
// Flashmap() and examines the Outcome. The tests expect 0 for success, 1 for an image that is
// unsound or has no table, and 2 for arguments or input files that cannot be used.
struct Outcome {
  // Stays -1 when the tool could not be started or did not exit by itself, which matches none of
  // the statuses the tests expect.
  int status;
  std::string output;  // stdout and stderr together
};

class FlashmapCliTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's files.
    directory_ =
        std::filesystem::temp_directory_path() / ("flashmap_cli_" + std::to_string(::getpid()) + "_" +
                                                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string Path(const char* name) const { return (directory_ / name).string(); }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before the tool opens it.
  void Write(const char* name, const std::string& text) const { std::ofstream(Path(name)) << text; }

  static Outcome Flashmap(const std::string& arguments) {
    Outcome run{-1, ""};
    // popen reads standard output only; the redirection brings error messages into the same pipe.
    // The shell splits the arguments at spaces, so a path in them must contain none.
    FILE* pipe = ::popen((std::string(FLASHMAP_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, and WEXITSTATUS has meaning only after a
    // normal exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::filesystem::path directory_;
};

// A 64 KiB image that ends at the 4 GiB mark. The region has no size, so its length comes from
// data.bin.
constexpr const char* kLayout = R"(
size = 0x10000
base = 0xFFFF0000
[map]
offset = 0
[[region]]
type = "data"
offset = 0x1000
file = "data.bin"
)";

TEST_F(FlashmapCliTest, BuildThenDumpAndVerify) {
  Write("layout.toml", kLayout);
  // Fifteen bytes, which is the 0xF in the dump below.
  Write("data.bin", "integrator data");
  const std::string image = Path("flash.bin");
  const Outcome build = Flashmap("build " + Path("layout.toml") + " -o " + image);
  ASSERT_EQ(build.status, 0) << build.output;
  EXPECT_EQ(std::filesystem::file_size(image), 0x10000u);

  const Outcome dump = Flashmap("dump " + image);
  EXPECT_EQ(dump.status, 0) << dump.output;
  // The second address is exclusive: 0xFFFF1000 + 0xF = 0xFFFF100F, one past the region's last
  // byte.
  EXPECT_NE(dump.output.find("region        0x1000 + 0xF = 0xFFFF1000 to 0xFFFF100F"), std::string::npos)
      << dump.output;
  const Outcome verify = Flashmap("verify " + image);
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("every digest checked matches"), std::string::npos) << verify.output;

  // The region no longer hashes to its digest: a bad image.
  std::fstream(image, std::ios::in | std::ios::out | std::ios::binary).seekp(0x1000).put('I');
  // The first byte went from 'i' to 'I', a difference of a single bit.
  const Outcome bad = Flashmap("verify " + image);
  EXPECT_EQ(bad.status, 1) << bad.output;
  // Entries are numbered from 1 in messages.
  EXPECT_NE(bad.output.find("entry 1 (data): digest differs"), std::string::npos) << bad.output;
  // Read as if the image lay elsewhere, the region falls outside it.
  EXPECT_EQ(Flashmap("verify " + image + " --base 0xFFFF8000").status, 1);
}

TEST_F(FlashmapCliTest, BadInputExitsWith2AndAnImageWithoutATableWith1) {
  // Being 64 bytes long, it makes --at 64, or 0x40, the first offset past its end.
  Write("empty.bin", std::string(64, '\xFF'));
  // The table is placed at 0x2000 in an image of 0x1000 bytes.
  Write("broken.toml", "size = 0x1000\nbase = 0\n[map]\noffset = 0x2000\n");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "A subcommand is required"},
      {"build " + Path("nothing.toml") + " -o " + Path("x.bin"), 2, "nothing.toml: cannot be read"},
      {"build " + Path("broken.toml") + " -o " + Path("x.bin"), 2, "map: the table's 0x1C bytes at 0x2000 do not fit"},
      {"build " + Path("broken.toml"), 2, "--output is required"},
      {"verify " + Path("nothing.bin"), 2, "nothing.bin: cannot be read"},
      {"verify " + Path("empty.bin") + " --at 64", 2, "offset 0x40 lies outside the image"},
      {"verify " + Path("empty.bin"), 1, "no flash device map"},
      {"dump " + Path("empty.bin"), 1, "no flash device map"},
      {"verify " + Path("empty.bin") + " --base nowhere", 2, "--base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = Flashmap(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    // A search, since the message may stand among other output such as a path or usage text.
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // Both failing builds that named x.bin as their output must leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("x.bin")));
}

}  // namespace
