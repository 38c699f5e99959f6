// Another program in the middle of a write to an SQLite file: a write transaction begun, with
// a row added that it never commits; rolled back when this goes.
#pragma once

#include <sqlite3.h>

#include <string>

namespace veldrane::testing {

class WriteHeldOpen {
public:
    explicit WriteHeldOpen(const std::string& path) {
        ok_ = sqlite3_open(path.c_str(), &db_) == SQLITE_OK &&
              sqlite3_exec(db_,
                           "BEGIN IMMEDIATE; INSERT INTO addresses (page_id, seq, address) VALUES (1, 999, "
                           "'uncommitted@example.com');",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteHeldOpen() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    WriteHeldOpen(const WriteHeldOpen&) = delete;
    WriteHeldOpen& operator=(const WriteHeldOpen&) = delete;

    bool ok() const { return ok_; }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

}  // namespace veldrane::testing
