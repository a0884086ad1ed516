// The ban stores of the tests, and SQL run on them outside the tool.
#include "storefix.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>

#include "pgserver.h"
#include "serverdir.h"

// For SQLite only a path is set here; the file itself appears when something first opens it. The
// directory is made for both kinds, since dir() serves either.
teststore::teststore(const std::string& kind)
    : postgres_(kind == "postgres"), dir_(make_temp_dir("pvstore")) {
  if (!postgres_) {
    wert_ = dir_ + "/netz.db";
    return;
  }
  pgserver* pg = pgserver::get(&skip_);
  if (pg != nullptr) wert_ = pg->new_database();
}

teststore::~teststore() {
  // With an error_code the removal reports failure without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string teststore::raw(const std::string& text) const {
  std::string first;
  if (postgres_) {
    PGconn* c = PQconnectdb(wert_.c_str());
    PGresult* r = PQexec(c, text.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << text << ": " << PQerrorMessage(c);
    // The value belongs to r, so it is copied before PQclear frees it.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) first = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(c);
    return first;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(wert_.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    // A failed open can still leave a handle, which must be closed too.
    sqlite3_close(db);
    return first;
  }
  // Waits up to 10 seconds for another connection's lock instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(sqlite3_exec(
                db, text.c_str(),
                [](void* out, int n, char** values, char**) {
                  auto* s = static_cast<std::string*>(out);
                  // Runs once per row; the empty() test keeps later rows from overwriting a value
                  // already taken.
                  if (s->empty() && n > 0 && values[0] != nullptr) *s = values[0];
                  // Anything but 0 would abort sqlite3_exec and fail the check.
                  return 0;
                },
                &first, nullptr),
            SQLITE_OK)
      << text << ": " << sqlite3_errmsg(db);
  sqlite3_close(db);
  return first;
}
