/*
 * Gives tests their connections to a PostgreSQL server and a throwaway database each. PgDatabase
 * reads the superuser's conninfo, creates a database under a fresh name and drops it in its
 * destructor over a new connection. Failures to connect or create are recorded as test failures,
 * whereas PgExec and PgValue only return their outcome to the caller.
 */
#include "support/pgtest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>

namespace veldmap::test {

namespace {

// Replaces libpq's default processor, which prints notices to stderr.
void Quiet(void* /*arg*/, const char* /*message*/) {}

std::string Quoted(const std::string& value) {
  std::string out = "'";
  for (const char c : value) {
    // Conninfo values escape quotes and backslashes with a backslash: o'b becomes 'o\'b'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string PgAdminConninfo() {
  std::ifstream in(VELDMAP_PG_CONNINFO_FILE);
  std::string line;
  if (!std::getline(in, line) || line.empty()) {
    ADD_FAILURE() << "no PostgreSQL test server: " << VELDMAP_PG_CONNINFO_FILE
                  << " is missing (the fixture pgserver starts it: run the test through ctest)";
    return {};
  }
  return line;
}

PgConnection PgConnect(const std::string& conninfo) {
  PgConnection conn(PQconnectdb(conninfo.c_str()));
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect with " << conninfo << ": "
                  << (conn ? PQerrorMessage(conn.get()) : "out of memory");
    return nullptr;
  }
  PQsetNoticeProcessor(conn.get(), Quiet, nullptr);
  return conn;
}

std::string PgExec(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  std::string error;
  // libpq reports a null result as a fatal error, so running out of memory also takes the failure
  // branch.
  const ExecStatusType status = PQresultStatus(res);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    error = primary != nullptr ? primary : PQerrorMessage(conn);
    // An empty string means success to the caller, so a failure must not return one.
    if (error.empty()) error = "failed";
  }
  PQclear(res);
  return error;
}

std::string PgValue(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  std::string value;
  if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0) {
    value = PQgetvalue(res, 0, 0);
  }
  PQclear(res);
  return value;
}

PgDatabase::PgDatabase() : admin_(PgAdminConninfo()) {
  if (admin_.empty()) return;
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id separates programs running side by side and the counter separates databases
  // within one. Lower-case letters, digits and underscores let the name stand unquoted in SQL.
  name_ = "vt" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
          std::to_string(random() % 100000);
  const PgConnection conn = PgConnect(admin_);
  if (!conn) return;
  const std::string error = PgExec(conn.get(), "CREATE DATABASE " + name_);
  if (!error.empty()) {
    ADD_FAILURE() << "CREATE DATABASE " << name_ << ": " << error;
    return;
  }
  ok_ = true;
}

PgDatabase::~PgDatabase() {
  if (!ok_) return;
  const PgConnection conn = PgConnect(admin_);
  if (!conn) return;
  // FORCE ends sessions still open on the database. It goes before the roles, since a role that
  // owns objects in it could not be dropped.
  PgExec(conn.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  // Roles belong to the whole server: those made for this database go with it.
  PGresult* res = PQexec(conn.get(), ("SELECT quote_ident(rolname) FROM pg_roles WHERE "
                                      "starts_with(rolname, '" +
                                      name_ + "_') OR starts_with(rolname, '" + name_ + ".')")
                                         .c_str());
  if (PQresultStatus(res) == PGRES_TUPLES_OK) {
    for (int i = 0; i < PQntuples(res); ++i) {
      // The name was already quoted by quote_ident in the query.
      PgExec(conn.get(), std::string("DROP ROLE IF EXISTS ") + PQgetvalue(res, i, 0));
    }
  }
  PQclear(res);
}

std::string PgDatabase::AdminConninfo() const {
  // In a conninfo string a later keyword overrides an earlier one, so this dbname wins over any in
  // `admin_`.
  return admin_ + " dbname=" + name_;
}

std::string PgDatabase::Conninfo(const std::string& user) const {
  return admin_ + " dbname=" + name_ + " user=" + Quoted(user);
}

}  // namespace veldmap::test
