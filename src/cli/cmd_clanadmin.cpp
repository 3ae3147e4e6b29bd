// The clan's admin on a PostgreSQL server: players and relays in, players out; and the
// password prompt every clan command uses when libpq's password file has none.

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "clan/pgstore.h"
#include "clan/sighting.h"
#include "clan/store.h"
#include "cli/common.h"

namespace veldmap::cli {

namespace {

// One line read from the terminal on stdin with its echo off; nothing when stdin is no terminal
// or is closed.
std::optional<std::string> AskHidden(const std::string& prompt) {
  if (isatty(STDIN_FILENO) == 0) return std::nullopt;
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (haveTerminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The password in the first line of `path`, its line break left out.
std::optional<std::string> ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) {
    PrintMessage(path + ": cannot read a password from it");
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    PrintMessage(path + ": the password in its first line is empty");
    return std::nullopt;
  }
  return line;
}

}  // namespace

// A connection's password, when libpq's own password file has none: asked on the terminal.
void InstallClanPasswordPrompt() {
  clan::SetPasswordPrompt(
      [](const std::string& address) { return AskHidden("Password for " + address + ": "); });
}

// clan add-player DB NAME [--relay] [--password-file FILE]
int RunClanAddPlayer(const std::vector<std::string>& words) {
  const std::optional<Args> args = ReadCommandLine(
      "clan add-player", words, {{"--relay", 0}, {"--password-file", 1}}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 2) return UsageError("clan add-player: needs DB and NAME");
  const std::string& db = args->positional[0];
  const std::string& name = args->positional[1];
  if (!clan::IsPostgresAddress(db)) {
    return UsageError(
        "clan add-player: DB must be a PostgreSQL address (a clan file has no "
        "players to add)");
  }
  if (!clan::ValidPlayerName(name)) {
    return UsageError(
        "clan add-player: a player name is 1..40 bytes of letters, digits, \"_\" and \"-\"");
  }
  std::optional<std::string> password;
  if (args->Has("--password-file")) {
    password = ReadPasswordFile(args->Value("--password-file"));
    if (!password) return Finish(false);
  } else {
    password = AskHidden("New password for " + name + ": ");
    if (!password) {
      return UsageError(
          "clan add-player: no terminal to ask the password on: give "
          "--password-file FILE");
    }
    const std::optional<std::string> again = AskHidden("The same again: ");
    if (!again || *again != *password) {
      PrintMessage("clan add-player: the two passwords differ");
      return Finish(false);
    }
    if (password->empty()) {
      PrintMessage("clan add-player: the password is empty");
      return Finish(false);
    }
  }
  if (Message m = clan::AddPlayer(db, name, *password, args->Has("--relay"))) {
    PrintMessage(*m);
    return Finish(false);
  }
  return Finish(true);
}

// clan remove-player DB NAME
int RunClanRemovePlayer(const std::vector<std::string>& words) {
  const std::optional<Args> args =
      ReadCommandLine("clan remove-player", words, {}, MapWords::kNone);
  if (!args) return kUsage;
  if (args->positional.size() != 2) return UsageError("clan remove-player: needs DB and NAME");
  const std::string& db = args->positional[0];
  if (!clan::IsPostgresAddress(db)) {
    return UsageError("clan remove-player: DB must be a PostgreSQL address");
  }
  if (Message m = clan::RemovePlayer(db, args->positional[1])) {
    PrintMessage(*m);
    return Finish(false);
  }
  return Finish(true);
}

}  // namespace veldmap::cli
