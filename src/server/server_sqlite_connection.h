// SQLite as the store uses it: statements and transactions whose every failure throws
// StoreError, and the pool of read-only connections pages are served from.
#pragma once

#include "server/server_store.h"

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace server::sqlite {

[[noreturn]] inline void Fail(sqlite3* db, const char* what) {
    throw StoreError(std::string("SQLite: ") + what + ": " + sqlite3_errmsg(db));
}

// A prepared statement; every failure to prepare or run it throws StoreError.
class Statement {
  public:
    Statement(sqlite3* db, std::string sql) : db_(db) {
        // The statements shared with PostgreSQL number their parameters $N: here ?N.
        for (std::size_t i = 0; i + 1 < sql.size(); ++i)
            if (sql[i] == '$' && sql[i + 1] >= '0' && sql[i + 1] <= '9') sql[i] = '?';
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            Fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Bind(int i, std::int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int i, const std::string& v) {
        Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    std::string Blob(int i) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return p == nullptr
                   ? std::string()
                   : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    // True with a row, false at the end.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Fail(db_, "step");
        return false;
    }
    // Runs a statement that gives no rows; the rows it changed.
    int Done() {
        if (Step()) throw StoreError("SQLite: a statement gave rows where none were expected");
        return sqlite3_changes(db_);
    }
    std::int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }
    bool Flag(int i) const { return sqlite3_column_int64(stmt_, i) != 0; }
    std::string Text(int i) const {
        const auto* p = sqlite3_column_text(stmt_, i);
        return p == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(p),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

inline void Exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, "exec");
}

// A write transaction, rolled back unless committed (a throw on the way leaves nothing).
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        Exec(db_, "COMMIT");
        open_ = false;
    }

  private:
    sqlite3* db_;
    bool open_ = true;
};

// Reads go through connections of their own, so that pages are served side by side (the
// write-ahead log lets readers run beside the writer); writes share one connection.
class Readers {
  public:
    explicit Readers(std::string path) : path_(std::move(path)) {}
    ~Readers() {
        for (sqlite3* db : idle_) sqlite3_close_v2(db);
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    sqlite3* Acquire() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                sqlite3* db = idle_.back();
                idle_.pop_back();
                return db;
            }
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 10000);
        return db;
    }
    void Release(sqlite3* db) {
        if (db == nullptr) return;
        std::lock_guard lock(mutex_);
        if (idle_.size() < 32)
            idle_.push_back(db);
        else
            sqlite3_close_v2(db);
    }

  private:
    std::string path_;
    std::mutex mutex_;
    std::vector<sqlite3*> idle_;
};

// A reader for the length of a call; the writer (under its lock) when none can be opened.
class Reading {
  public:
    Reading(Readers& readers, sqlite3* writer, std::mutex& writerMutex)
        : readers_(readers), db_(readers.Acquire()) {
        if (db_ == nullptr) {
            lock_ = std::unique_lock(writerMutex);
            db_ = writer;
            borrowed_ = true;
        }
    }
    ~Reading() {
        if (!borrowed_) readers_.Release(db_);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    sqlite3* Db() const { return db_; }

  private:
    Readers& readers_;
    sqlite3* db_;
    bool borrowed_ = false;
    std::unique_lock<std::mutex> lock_;
};

} // namespace server::sqlite
