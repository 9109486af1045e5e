#pragma once
// The profile's local database of published notices, the file the desktop client keeps
// ("MyClient.Dll.Zorvancom"), created from the same schema when missing.

#include <string>

#include "store/local_store.h"

namespace velkor::cli {

inline constexpr const char* kDatabaseFileName = "MyClient.Dll.Zorvancom";

class LocalHistory {
  public:
    explicit LocalHistory(const std::string& dataDir);
    // Creates the file when missing and opens it; false when it cannot be used.
    bool Open();
    const std::string& Path() const { return store_.Path(); }
    LocalStore& Store() { return store_; }

  private:
    LocalStore store_;
};

}  // namespace velkor::cli
