/*
 * Picks the command named by the first argument from a table and hands it the remaining words. The
 * same table supplies the usage lines of the help, so a command is added in one place. Each
 * command parses its own options and returns the exit status of the program. Help goes to stdout
 * and ends through Finish like other results, while a missing or unknown command goes to stderr as
 * a usage error.
 */
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/common.h"

namespace {

// One row of the table: what the user types, what then runs, and what the help shows for it.
struct Command {
  const char* name;
  // Gets the words after the command's name; its result becomes the exit status unchanged.
  int (*run)(const std::vector<std::string>&);
  // Starts with the command's name and ends without a line break, which PrintHelp adds.
  const char* usage;
};

// The order of the rows is the order in the help. PrintHelp indents only the first line of a usage
// text, so further lines inside one bring their own two blanks.
const Command kCommands[] = {
    {"dump", veldmap::cli::RunDump, "dump FILE... [policies]  every stored location as JSON Lines"},
    {"convert", veldmap::cli::RunConvert, "convert FILE... -o OUT [policies]  save as a map file"},
    {"info", veldmap::cli::RunInfo, "info FILE... [--json] [policies]  the map's counts"},
    {"config", veldmap::cli::RunConfig, "config PATH [--json]  the settings a file gives"},
    {"route", veldmap::cli::RunRoute,
     "route FILE X1 Y1 X2 Y2 [choices] [--json] [policies]  the quickest route\n"
     "  route FILE X Y --nearest-unexplored [choices] [--json] [policies]"},
    {"search", veldmap::cli::RunSearch,
     "search FILE... TEXT [--json] [policies]  locations whose lines hold a word of TEXT"},
    {"render", veldmap::cli::RunRender,
     "render FILE... -o OUT.png [--center X Y] [--size W H] [--scale S] [--config PATH]\n"
     "  render FILE... -o OUT.png [options above] --age DB [--now TIME]  with the age tint"},
    {"minimap", veldmap::cli::RunMinimap, "minimap FILE... -o OUT.png [--config PATH]"},
    {"xlsx", veldmap::cli::RunXlsx,
     "xlsx FILE... -o OUT.xlsx [--rect X1 Y1 X2 Y2] [--config PATH]  a part as a spreadsheet"},
    {"clan", veldmap::cli::RunClan,
     "clan init DB  make the clan map DB (an existing one stays as it is)\n"
     "  clan push DB MAP... --as NAME [--seen-at TIME]  the maps' content as NAME's sightings\n"
     "  clan pull DB -o OUT [--base MAP]  the clan's view as a map file\n"
     "  clan log DB [--at X Y] [--player NAME] [--since TIME] [--json]  who saw what, when\n"
     "  clan export DB -o PACKET [--since TIME] [--player NAME]  sightings as a packet file\n"
     "  clan import PACKET DB  a packet's sightings into DB\n"
     "  clan sync DB1 DB2  each gets what the other holds and it lacks\n"
     "  clan add-player DB NAME [--relay] [--password-file FILE]  a login for NAME\n"
     "  clan remove-player DB NAME  NAME's login and membership taken away"},
};

// Writes to any stream, which lets main collect the text in memory first.
void PrintHelp(std::ostream& out) {
  out << "Usage: veldmap-cli COMMAND [ARGS]\n\nCommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << '\n';
  // This text is fixed and checked against nothing. Limits such as 0..125 for levels and 8 points
  // to pass are also kept by the route command, and the ending .vclan or the policy words by other
  // code, so a change there has to be repeated here.
  out << "\nPolicies, for every command that loads maps:\n"
         "  --terrain old|new  --barrier old|new|max  --radiation old|new|max  (default old)\n"
         "The first FILE is opened, every further FILE is merged on top of it.\n"
         "\nRoute choices (the start, the end and the points to pass are never closed):\n"
         "  --max-radiation N  --max-barrier N  (0..125) close locations above N\n"
         "  --no-monsters      closes locations with monsters\n"
         "  --explored-only    closes locations with terrain 0 (not row or column 180)\n"
         "  --no-portals       takes no portal jump\n"
         "  --via X Y          a point to pass, in order; up to 8\n"
         "  --nearest-unexplored  ends at the unexplored location next to an explored one\n"
         "                     that the route reaches soonest\n"
         "\nThe age tint of render: --age DB tints every location the clan map DB holds a\n"
         "sighting of by the age of its newest one: less than a day, a week, a month, three\n"
         "months, or older (five tints, green to grey, explained in a legend in the corner).\n"
         "The ages count from --now TIME (as 2026-12-01T10:00:00Z), else from the current\n"
         "time; with --now the same DB gives the same picture every time.\n\n"
         "Exit status: 0 done, 1 the program would have shown a message (printed to stderr),\n"
         "2 the command line is wrong.\n"
         "--json prints one JSON object a line; flags (Show...) are the numbers 0 and 1.\n"
         "A word \"--\" ends the options: every word after it is a FILE.\n"
         "\nThe clan map: DB is a SQLite file. A sighting is one layer of one location as a\n"
         "player saw it; the clan's view holds the newest sighting of each. NAME is 1..40 bytes\n"
         "of letters, digits, \"_\" and \"-\". TIME is UTC, as 2026-12-01T10:00:00.000Z.\n"
         "  push   sends each explored location's layers and lines, seen at --seen-at or the\n"
         "         MAP's modification time; what NAME already said the same is not sent again\n"
         "  pull   --base MAP: the view laid over MAP's shared layers; its markers, lines\n"
         "         longer than 1000 bytes and the locations the clan lacks stay\n"
         "  log    --at X Y, --player NAME, --since TIME: only those sightings\n"
         "  export --since TIME, --player NAME: only those sightings; PACKET is a file of its\n"
         "         own kind (.vclan), to send through any messenger\n"
         "  import a packet is untrusted: its damaged rows are skipped and counted; importing\n"
         "         twice or in any order gives the same view\n"
         "  sync   both end with every sighting either held\n"
         "DB is a PostgreSQL database instead when it is a postgresql:// or postgres:// URI\n"
         "or a libpq key=value string beginning with host=, hostaddr=, dbname=, service=,\n"
         "user= or port=.\n"
         "A password comes from libpq's password file (~/.pgpass, PGPASSFILE) or is asked on\n"
         "the terminal. init there, add-player and remove-player are the server admin's:\n"
         "  init   makes the clan's roles and rules: a player adds only its own sightings, no\n"
         "         one changes or deletes one, only players read\n"
         "  add-player  logs in as the role DATABASE_NAME; the password (asked twice, or the\n"
         "         first line of --password-file FILE) reaches the server only as a verifier;\n"
         "         --relay may also add others' sightings. Adding again sets a new password\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before argv[1] is read: with no argument that is a null pointer, from which no
  // string may be made.
  if (argc < 2) return veldmap::cli::UsageError("no command given (see --help)");
  const std::string name = argv[1];
  // Tested before the table, so a command could not take one of these names. Only the first word
  // counts: in "info --help" the word goes to the command, which refuses it as an unknown option.
  if (name == "--help" || name == "-h" || name == "help") {
    // The help is collected and sent through WriteOut in one piece, so that Finish can report a
    // full disk or closed pipe with its cause, as for any command.
    std::ostringstream help;
    PrintHelp(help);
    veldmap::cli::WriteOut(help.str());
    return veldmap::cli::Finish(true);
  }
  // Leaves out the program and the command: "veldmap-cli info a.map --json" gives the two words
  // a.map and --json. With a command alone argc is 2, both ends meet and words is empty.
  std::vector<std::string> words(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    // The name must match in full and in case; abbreviations are not accepted.
    if (name == c.name) return c.run(words);
  }
  // Reached when no row matched. Nothing has been loaded or written to stdout by then.
  return veldmap::cli::UsageError("unknown command " + name + " (see --help)");
}
