#pragma once

// For the benchmark alone, which sets a plain ODBC loop beside the layer on the same connection.
// Nothing else reaches the layer's ODBC state.

#include "platform/db/Database.h"

// The open database's connection handle (an SQLHDBC); null while it is closed.
void* BenchmarkConnectionHandle(const TDatabase& db);
