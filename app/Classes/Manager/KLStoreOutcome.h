#pragma once
// What became of a received message or notice handed to the store: written now, found
// stored already (a repeated push: dealt with), or not stored (the push must come again).
enum class KLStoreOutcome { Inserted, AlreadyStored, Failed };
