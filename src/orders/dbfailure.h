#pragma once
// A gateway's database failure as the error the order windows show and
// raise: its detail is the error as "number: description".
#include "gateways/result.h"
#include "localdb/dberror.h"

namespace Orders {
LocalDb::DbError dbErrorOf(const Gateway::Status &status);
} // namespace Orders
