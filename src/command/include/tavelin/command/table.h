#pragma once
// The program's command table: the shell's typed table (shell/command_table.h), filled by each
// subsystem's register_*_commands and handed to the shell as its invoke handler at start-up.
#include <shell/app.h>
#include <shell/command_table.h>
#include <tavelin/command/wire.h>

namespace tavelin {

using shell::Arg;
using shell::arg;
using shell::CommandContext;
using shell::CommandTable;
using shell::invalid_args_text;
using shell::opt;
using shell::read_arg;
using shell::read_args;

}  // namespace tavelin
