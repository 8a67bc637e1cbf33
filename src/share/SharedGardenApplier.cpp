// Entries of the shared stream applied to the garden.
#include "SharedGardenApplier.h"

#include <algorithm>

#include "GardenFile.h"
#include "RandomDraw.h"
#include "testApp.h"

namespace {
// Applies the entries of the shared stream to the garden so that the result rests on the entries
// alone. apply() passes over positions already taken, then decodes, counts against the station's
// rate, reseeds the garden's random stream from the position, and plants, grows or removes.
// treeIds_ runs parallel to the garden's tree list, so a tree's name gives its index. snapshot()
// and adopt() carry garden, names, position and rate counts together, as each is needed to go on
// from there.
uint64_t mix64(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
}  // namespace

uint32_t seedForEntry(const StreamId& id) {
    return static_cast<uint32_t>(mix64(mix64(id.ms) ^ id.seq));
}

SharedGardenApplier::SharedGardenApplier(testApp& app) : app_(app) {}

void SharedGardenApplier::start() {
    // Position 0-0 mixes to seed 0, since mix64(0) is 0.
    gardenRandom().seed(seedForEntry(StreamId{}));
}

long SharedGardenApplier::findTree(const StreamId& id) const {
    // Names are positions, ascending in planting order.
    const auto found = std::lower_bound(treeIds_.begin(), treeIds_.end(), id);
    return found != treeIds_.end() && *found == id ? found - treeIds_.begin() : -1;
}

SharedGardenApplier::Outcome SharedGardenApplier::apply(const StreamId& id,
                                                        const StreamFields& fields,
                                                        bool entryTooLarge) {
    if (id <= position_) {
        return Outcome::alreadyHere;
    }
    // Moved on before any check, so a refused entry is also done with and is not tried again.
    position_ = id;
    ShareEvent event;
    if (!decodeShareEvent(fields, entryTooLarge, event, lastError_)) {
        ++counts_.bad;
        return Outcome::bad;
    }
    // Only decoded events count against the rate; one that then finds no tree or a full garden has
    // still used up its place.
    if (!limits_.admit(event.station, id)) {
        ++counts_.overLimit;
        return Outcome::overLimit;
    }
    gardenRandom().seed(seedForEntry(id));
    const AffectScores scores{event.excitement, event.engagement, event.valence};
    if (event.kind == ShareEvent::Kind::plant) {
        if (treeIds_.size() >= garden_file::kMaxTrees) {
            ++counts_.gardenFull;
            return Outcome::gardenFull;
        }
        // The tree's own seed is mixed once more, so it is not simply the seed the garden's stream
        // was just given.
        app_.plantTree(ofVec3f(event.x, event.y, event.z), scores,
                       static_cast<uint32_t>(mix64(seedForEntry(id))));
        // Ids only rise past position_, so appending keeps the list sorted for findTree().
        treeIds_.push_back(id);
        ++counts_.applied;
        return Outcome::applied;
    }
    const long index = findTree(event.tree);
    if (index < 0) {
        ++counts_.noSuchTree;
        return Outcome::noSuchTree;
    }
    if (event.kind == ShareEvent::Kind::grow) {
        app_.growTreeByChance(static_cast<size_t>(index), scores);
    } else {
        app_.removeTree(static_cast<size_t>(index));
        treeIds_.erase(treeIds_.begin() + index);
    }
    ++counts_.applied;
    return Outcome::applied;
}

SharedSnapshot SharedGardenApplier::snapshot() const {
    SharedSnapshot shared;
    shared.garden = app_.snapshotGarden();
    neutralizeStationState(shared.garden);
    shared.treeIds = treeIds_;
    shared.position = position_;
    shared.limits = limits_.text();
    return shared;
}

bool SharedGardenApplier::adopt(SharedSnapshot& snapshot) {
    // Restored into a local, so a refusal leaves the garden and the counts as they were.
    StationRateLimit limits;
    if (!limits.restore(snapshot.limits) ||
        snapshot.treeIds.size() != snapshot.garden.trees.size()) {
        return false;
    }
    app_.adoptTrees(snapshot.garden);
    treeIds_ = snapshot.treeIds;
    position_ = snapshot.position;
    limits_ = std::move(limits);
    return true;
}
