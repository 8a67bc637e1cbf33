// Taking the garden from the snapshot stored beside the stream, as a station does when it
// joins or heals, and as a replay of its session does again.
#pragma once

#include <ostream>

#include "SharedGardenApplier.h"
#include "SharedSnapshot.h"

// True when the applier took the garden from `fields` (one line on `notes` says so); false
// when the fields are not a valid snapshot (a line says why), when the garden is already past
// it and `heal` is false, or when its rate counts are not valid (a line).
bool takeStoredSnapshot(SharedGardenApplier& applier, const SnapshotFields& fields, bool heal,
                        std::ostream& notes);
