// Runs the built `rigmint` program and collects what it did, for the end-to-end tests.
#ifndef RIGMINT_TESTS_PROGRAM_RUN_RIGMINT_H
#define RIGMINT_TESTS_PROGRAM_RUN_RIGMINT_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rigmint::testing {

namespace fs = std::filesystem;

inline const std::string kExamples = RIGMINT_SOURCE_DIR "/examples/";
inline const std::string kGolden = RIGMINT_GOLDEN_DIR "/program/";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `program args...` in `dir`.
inline Result run(const fs::path& dir, const std::vector<std::string>& args,
                  const std::string& program = RIGMINT_EXECUTABLE) {
  const fs::path out = dir / ".stdout", err = dir / ".stderr";
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
  std::string command = "cd ";
  command += quoted(dir.string());
  command += " && ";
  command += quoted(program);
  for (const std::string& arg : args) command.append(" ").append(quoted(arg));
  command.append(" >").append(quoted(out.string())).append(" 2>").append(quoted(err.string()));
  const int raw = std::system(command.c_str());
  Result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readFile(out);
  result.err = readFile(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

// The names in `dir`, to see that a failed run left nothing behind.
inline std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A fresh empty folder for one test, of this process alone: other builds' tests may run at the
// same time.
class WorkDir : public ::testing::Test {
 protected:
  WorkDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("rigmint_") + info->test_suite_name() +
                                             "_" + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~WorkDir() override { fs::remove_all(dir_); }

  fs::path dir_;
};

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_PROGRAM_RUN_RIGMINT_H
