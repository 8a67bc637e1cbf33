// The stored snapshot taken over by a station's applier.
#include "StoredSnapshotTake.h"

// Decodes the stored fields, compares their position with the applier's, and has the applier adopt
// them. Each refusal comes before the garden is changed, so the station can go on from the stream.
bool takeStoredSnapshot(SharedGardenApplier& applier, const SnapshotFields& fields, bool heal,
                        std::ostream& notes) {
    SharedSnapshot snapshot;
    std::string error;
    if (!decodeSharedSnapshot(fields, snapshot, error)) {
        notes << "garden: share: the stored snapshot cannot be used (" << error
              << "); going on from the stream\n";
        return false;
    }
    // An equal position brings nothing new either. Healing skips this test, so it can replace the
    // garden even with an earlier one.
    if (!heal && snapshot.position <= applier.position()) {
        return false;  // this garden is already past it
    }
    if (!applier.adopt(snapshot)) {
        notes << "garden: share: the stored snapshot's rate counts are not valid; going on "
                 "from the stream\n";
        return false;
    }
    notes << "garden: share: took the garden at position " << snapshot.position.text() << " ("
          << applier.treeIds().size() << " trees) from the stored snapshot\n";
    return true;
}
