#include "commands/account.hpp"

#include "commands/pending.hpp"

namespace vesk::commands {

Status login(Context&, const Args&) { return notBuilt("login"); }
Status logout(Context&) { return notBuilt("logout"); }
Status whoami(Context&) { return notBuilt("whoami"); }

}  // namespace vesk::commands
