#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clan/store.h"
#include "text/message.h"

namespace veldmap::clan {

// The schema version a PostgreSQL clan map keeps in clan.schema_version: the same as a clan
// file's.
inline constexpr int kPgSchemaVersion = 1;

// Asks for the password of a connection that needs one (libpq's password file had none): the
// address as it may be shown (without a password) in, the password or nothing out.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& address)>;
// The prompt every later connection uses; none by default, so nothing is ever asked.
void SetPasswordPrompt(PasswordPrompt prompt);

// The address `db` as a message may show it: a password in it is left out.
std::string ShownAddress(const std::string& db);

// Opens the clan map in the PostgreSQL database `db` names (libpq's URI or key=value string).
// kInit makes the clan's schema, roles and rules when the database has none: a superuser's work
// (or a role with CREATEROLE that owns the database). On failure returns null with the message:
// one line naming the database and the reason.
std::unique_ptr<Store> OpenPostgresStore(const std::string& db, OpenMode mode, Message& error);

// The login role of a player of the clan map in database `database`: "<database>_<player>".
std::string PlayerRole(const std::string& database, const std::string& player);

// Gives player `name` a login to the clan map `db` (made by OpenPostgresStore with kInit) with
// `password`, sent to the server only as a verifier; a relay may also add others' sightings. A
// player added again gets the new password and the relay right as given. The connection is the
// admin's, as for kInit.
Message AddPlayer(const std::string& db, const std::string& name, const std::string& password,
                  bool relay);
// Takes player `name`'s membership, relay right and login away; the sightings stay.
Message RemovePlayer(const std::string& db, const std::string& name);

}  // namespace veldmap::clan
