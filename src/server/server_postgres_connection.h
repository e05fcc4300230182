// PostgreSQL as the store uses it: results, connections and transactions whose every failed
// statement throws StoreError, and bytes in BYTEA's hex text form.
#pragma once

#include "pc/pc_hex.h"
#include "server/server_store.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace server::pg {

// A query's result, cleared when it goes.
class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    Result& operator=(Result&&) = delete;
    bool Ok() const {
        const ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int Rows() const { return Ok() ? PQntuples(r_) : 0; }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col),
                           static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    std::int64_t Int(int row, int col) const {
        return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10);
    }
    bool Flag(int row, int col) const { return PQgetvalue(r_, row, col)[0] == 't'; }
    int Affected() const { return std::atoi(PQcmdTuples(r_)); }

  private:
    PGresult* r_;
};

// One row of a result, as the shared row mappers read it.
struct Row {
    const Result& r;
    int row;
    std::int64_t Int(int col) const { return r.Int(row, col); }
    std::string Text(int col) const { return r.Text(row, col); }
    bool Flag(int col) const { return r.Flag(row, col); }
};

// A connection; every statement that fails throws StoreError.
class Connection {
  public:
    explicit Connection(PGconn* c) : c_(c) {}
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool Ok() const { return PQstatus(c_) == CONNECTION_OK; }
    void Reset() { PQreset(c_); }
    Result Exec(const char* sql) { return Checked(Result(PQexec(c_, sql))); }
    Result Query(const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const std::string& p : params) values.push_back(p.c_str());
        return Checked(Result(PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()),
                                           nullptr, values.data(), nullptr, nullptr, 0)));
    }

  private:
    Result Checked(Result r) {
        // The message may name the server's address, never the password: it goes to the log.
        if (!r.Ok()) throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(c_));
        return r;
    }
    PGconn* c_;
};

// A transaction, rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN"); }
    ~Transaction() {
        if (!open_) return;
        try {
            c_.Exec("ROLLBACK");
        } catch (const StoreError&) { // NOLINT(bugprone-empty-catch): a broken connection
        }                             // has no transaction left to roll back
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        open_ = false;
        c_.Exec("COMMIT");
    }

  private:
    Connection& c_;
    bool open_ = true;
};

inline std::string S(std::int64_t v) {
    return std::to_string(v);
}

// Bytes go to and come from BYTEA columns in its hex text form (\x...), so that every
// parameter stays text.
inline std::string ByteaHex(const std::string& bytes) {
    return "\\x" + hex::Encode(bytes);
}

// PostgreSQL writes its hex form in lower case.
inline std::string FromByteaHex(const std::string& text) {
    std::string out;
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') return out;
    hex::Decode(std::string_view(text).substr(2), out);
    return out;
}

} // namespace server::pg
