#pragma once

#include "cli/ctl_options.h"
#include "cli/terminal_prompts.h"

namespace kt83::cli {

// kt83ctl provision: --report prints the record; otherwise the profile, the address range, the
// ports and the record are checked, in that order, before any port is opened.
int RunProvision(const CtlOptions& options, CtlIo& io);

}  // namespace kt83::cli
