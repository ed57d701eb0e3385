#pragma once
// The updater facility the main page calls (check, download, install, download and install,
// each with the update found by the check) and the process restart, on the runtime's workers.
#include <memory>

#include "shell/facilities.hpp"
#include "updater/installation.hpp"

namespace runtime {
class Runtime;
}

namespace shell {

struct AppContext;

// The installation is the folder the updater replaces and the restart starts from.
void add_updater_facilities(FacilityRouter& router, std::shared_ptr<const AppContext> context, runtime::Runtime& rt,
                            updater::Installation installation = updater::Installation::current(),
                            updater::InstallHooks hooks = {});

}  // namespace shell
