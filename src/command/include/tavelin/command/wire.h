#pragma once
// The program's commands read their arguments with the shell's readers (shell/wire.h); record
// types of the program specialise shell::WireReader.
#include <shell/wire.h>

namespace tavelin {

using base::Json;
using shell::Bytes;
using shell::describe_json;
using shell::expect_record;
using shell::invalid_type;
using shell::invalid_value;
using shell::is_optional_v;
using shell::missing_field;
using shell::read_field;
using shell::read_wire;
using shell::take_wire;

}  // namespace tavelin
