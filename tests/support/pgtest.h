#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace veldmap::test {

// The superuser's conninfo of the tests' own PostgreSQL server (tools/pgserver.sh, the ctest
// fixture "pgserver"); empty, with a test failure, when the server was not started.
std::string PgAdminConninfo();

// A libpq connection, closed with its owner.
struct PgFinish {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConnection = std::unique_ptr<PGconn, PgFinish>;

// Connects with `conninfo`; a test failure and null when it cannot.
PgConnection PgConnect(const std::string& conninfo);
// Runs `sql` on `conn`: the server's primary message of a failure, or "" when it went well.
std::string PgExec(PGconn* conn, const std::string& sql);
// The first value of the first row `sql` gives, as text; "" on failure or no row.
std::string PgValue(PGconn* conn, const std::string& sql);

// A database of one test's own, with a name no other test of the run has (so test programs run
// side by side), dropped at the end together with every role whose name begins with its name and
// "_" or "." (the clan's roles).
class PgDatabase {
 public:
  PgDatabase();
  ~PgDatabase();
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  // False when the server or the database could not be had (the test has failed already).
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  // The conninfo of the superuser on this database.
  std::string AdminConninfo() const;
  // The conninfo of the role `user` on this database, without a password.
  std::string Conninfo(const std::string& user) const;

 private:
  std::string admin_;
  std::string name_;
  bool ok_ = false;
};

}  // namespace veldmap::test
