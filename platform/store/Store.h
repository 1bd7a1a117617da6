#pragma once
// The object-relational binding layer over SQLite: record bindings, databases, tables.
#include "store/Binding.h"
#include "store/Database.h"
#include "store/Query.h"
#include "store/Table.h"
#include "store/Value.h"
