/*
 * Holds the general help as one fixed text, which dispatch prints and the manual page takes its
 * name line and description from.
 */
#include "main/help.hpp"

namespace vesk::entry {

// The view points at a string literal, so it stays valid for the whole run. The text is written by
// hand and does not follow the command table: a new or renamed command has to be changed here as
// well.
std::string_view helpText() {
    // manual_page.cpp relies on the layout: the first line starts with "vesk: ", and an empty line
    // sets off the closing paragraph. The literal ends at the first closing parenthesis followed
    // by a double quote, so the text cannot contain that pair.
    return R"(vesk: deploy and manage your Orvandi projects from the terminal

Usage: vesk <command> [arguments]

Account
  login [--api URL]       sign in through your browser
  logout                  sign out of this computer
  whoami                  show who you are signed in as

Projects
  projects                list your projects
  init                    set this folder up as a project (the questions of deploy), no upload
  link [project]          link this folder to a project (asks when none is given)
  unlink                  forget this folder's project
  status                  the linked project's state and latest deployment
  deploy                  upload this folder and deploy it, following the build; the first time
                            it asks what the project is, its name, its .env and its database
                            (--yes: no questions; --new: a new project for this folder)
  logs [--follow]         the app's output (--build: the latest build's log instead)
  env                     list the variable names
  env set KEY=VALUE ...   set variables (KEY alone: type or pipe the value, kept out of history)
  env unset KEY ...       remove variables

Databases
  db                      list your databases
  db sql <database> "<query>"    run a query and print the result
  db shell <database> "<command>" run a command in the database container

Other
  update [--check]        install the latest vesk (--check: only say whether there is one)
  version                 print vesk's version
  help                    this help

Most commands act on the project linked to the current folder (vesk link); pass
--project <name or id> to pick another. VESK_API_URL points vesk at another API (https).
)";
}

}  // namespace vesk::entry
