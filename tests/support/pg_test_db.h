#pragma once
// PostgreSQL for the tests: the throw-away cluster that CTest starts (pg_cluster.sh, whose
// state directory is named by VELKOR_TEST_PG_STATE) or any server named by VELKOR_TEST_PG_URL,
// and a fresh database in it per test, dropped afterwards.
//
// Without a cluster the tests fail; VELKOR_SKIP_PG=1 turns that into a skip for machines
// without PostgreSQL.

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

namespace velkor::test {

// The maintenance database URL of the cluster, or empty when there is none.
inline std::string PgClusterUrl() {
    if (const char* url = std::getenv("VELKOR_TEST_PG_URL"); url && *url) return url;
    if (const char* state = std::getenv("VELKOR_TEST_PG_STATE"); state && *state) {
        std::ifstream in(std::string(state) + "/url");
        std::string url;
        if (std::getline(in, url)) return url;
    }
    return {};
}

inline bool PgSkipAllowed() {
    const char* skip = std::getenv("VELKOR_SKIP_PG");
    return skip && std::string(skip) == "1";
}

// Runs one statement on the cluster's maintenance database; the error text, empty when it
// went well.
inline std::string PgAdmin(const std::string& sql) {
    std::string url = PgClusterUrl();
    url += url.find('?') == std::string::npos ? "?connect_timeout=10" : "&connect_timeout=10";
    PGconn* conn = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* res = PQexec(conn, sql.c_str());
        if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK) {
            error = PQresultErrorMessage(res);
        }
        PQclear(res);
    }
    PQfinish(conn);
    return error;
}

// A new empty database for one test.
class PgTestDb {
  public:
    PgTestDb() {
        std::string base = PgClusterUrl();
        if (base.empty()) {
            error_ = "no PostgreSQL cluster (VELKOR_TEST_PG_STATE or VELKOR_TEST_PG_URL)";
            return;
        }
        static std::atomic<int> counter{0};
        name_ = "velkor_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        error_ = PgAdmin("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
        // The same server and parameters, another database.
        size_t query = base.find('?');
        std::string params = query == std::string::npos ? "" : base.substr(query);
        size_t slash = base.rfind('/', query);
        url_ = base.substr(0, slash + 1) + name_ + params;
    }
    ~PgTestDb() {
        if (!name_.empty() && error_.empty())
            PgAdmin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    PgTestDb(const PgTestDb&) = delete;
    PgTestDb& operator=(const PgTestDb&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Url() const { return url_; }

  private:
    std::string name_;
    std::string url_;
    std::string error_;
};

// In a test's SetUp: skips when allowed, fails otherwise.
#define VELKOR_REQUIRE_PG(db)                                                  \
    do {                                                                       \
        if (!(db).Ok()) {                                                      \
            if (::velkor::test::PgSkipAllowed()) GTEST_SKIP() << (db).Error(); \
            FAIL() << (db).Error();                                            \
        }                                                                      \
    } while (0)

}  // namespace velkor::test
