/*
 * Makes a unique directory with mkdtemp on construction and deletes it recursively on destruction,
 * with helpers that build paths in it and read or write whole files as raw bytes.
 */
#pragma once
// A fresh directory under /tmp for one test, removed with everything in it afterwards.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velkor::test {

class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/velkor-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        // path_ stays empty when mkdtemp fails.
        path_ = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        // A missing or unreadable file yields an empty string, because the failed stream gives no
        // characters.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the directory, sorted (to catch left-over temporary files).
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            // Only bare file names are kept, so tests compare against names and not full paths.
            names.push_back(e.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

}  // namespace velkor::test
