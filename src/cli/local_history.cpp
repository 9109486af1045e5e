/*
 * Wraps the profile's LocalStore; Open makes the file from the schema if needed, then opens it.
 */
#include "cli/local_history.h"

#include "local_schema.h"

namespace velkor::cli {

LocalHistory::LocalHistory(const std::string& dataDir)
    : store_(dataDir + "/" + kDatabaseFileName, kLocalSchemaSql) {}

bool LocalHistory::Open() {
    LocalStore::EnsureDatabaseFile(store_.Path(), kLocalSchemaSql);
    return store_.Open() == StoreOpen::Ok;
}

}  // namespace velkor::cli
