#pragma once
#include <nlohmann/json.hpp>

namespace base {
// Objects keep the order their keys were written in: replies read by people and pages (a
// settings record, the columns of a row) come out in their declared order.
using Json = nlohmann::ordered_json;
}  // namespace base
