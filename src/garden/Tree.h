// One planted tree: its branch structure and sphere record, grown and drawn on the main
// thread, and the voice it sings with (TreeVoice), rendered on the audio thread.
#pragma once

#include <stk/Stk.h>

#include <cstdint>
#include <vector>

#include "BranchNode.h"
#include "TreeVoice.h"
#include "ofGrowth.h"
#include "ofRandom.h"
#include "ofSphereInstances.h"
#include "ofVec3f.h"

class ConsoleLines;
struct TreeSnapshot;

class Tree {
public:
    static constexpr float kSphereRadius = 3.f;
    static constexpr int kSphereIterations = 2;
    // Growth stops here: beyond it a tree would outgrow memory and the frame budget.
    static constexpr size_t kMaxBranches = size_t{1} << 21;
    // Below this many events a step is not worth handing half of to another thread.
    static constexpr size_t kSharedStepMinEvents = 16384;

    Tree();                                    // at the origin, sequence 0..7
    Tree(ofVec3f location, float excitement);  // random sequence, rests by excitement
    // A tree as it was when `snapshot` was taken, growing on from there; the snapshot must
    // be valid (garden_file::checkTree).
    explicit Tree(const TreeSnapshot& snapshot);
    // The same, taking over the snapshot's arrays where they are its own (read from a file).
    explicit Tree(TreeSnapshot&& snapshot);
    // Works out the growth walk of the tree `snapshot` will rebuild, so that its constructor
    // need not: for a thread other than the one that makes the tree (a garden file read
    // beside the start-up menu). The snapshot must be valid.
    static void prepareWalk(TreeSnapshot& snapshot);
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // One growth step of the whole tree; depth is 0 and root is this tree.
    void newBranches(float valence, float excitement, float engagement, int depth, Tree* root);
    ofVec3f computeColor(float valence, float excitement, float engagement);
    void draw();
    // Re-derives the voice's note length, duration and pitch row from the tree's height,
    // width and score sums, printing two lines; `valence` is not used.
    void updateSoundAttributes(float valence);

    void setRotation(float x, float y, float z) { rotation = ofVec3f(x, y, z); }
    float getMaxHeight() const { return maxHeight; }
    void setMaxHeight(float height) { maxHeight = height; }
    int getNumBranches() const { return static_cast<int>(branchRecord.size()); }
    ofVec3f getPosition() const { return nodePosition; }

    // Where the two lines per new branch go; nowhere unless set (the application sets its
    // console lines).
    void setDiagnostics(ConsoleLines* lines) { diagnostics_ = lines; }

    TreeVoice& getVoice() { return voice; }
    const TreeVoice& getVoice() const { return voice; }

    // Read access for drawing, tests and benchmarks.
    const ofSphereInstances& getMesh() const { return treeMesh; }
    size_t getNumNodes() const { return nodes.size(); }  // the root included
    const BranchNode& getNode(uint32_t index) const { return nodes[index]; }
    ofVec3f getNodePosition(uint32_t index) const {
        return index == 0 ? nodePosition : treeMesh[index - 1].centre;
    }
    ofVec3f getBranchPosition(int i) const { return getNodePosition(branchRecord[i]); }
    float getValenceSum() const { return valenceSum; }
    float getExcitementSum() const { return excitementSum; }
    // Everything needed to rebuild this tree: its fields, and its arrays as they stand,
    // shared rather than copied (they stay readable on any thread while the tree grows on).
    TreeSnapshot snapshot() const;
    // Bytes held by the branch structure, its spheres and its record.
    size_t branchStorageBytes() const;

private:
    friend struct TreeTestAccess;
    Tree(ofVec3f location, const TreeVoice::Sequence& sequence);

    struct GrowthContext;
    // Where a stretch of the walk takes its draws from and puts its branches.
    struct StepCursor;
    // Takes events [first, end) of the walk in turn. Planning (kBuild false) only makes the
    // draws and decisions, to learn how much each stretch adds; building also places the
    // branches and writes the next walk. Both return false where the tree fills up.
    template <bool kBuild>
    bool takeEvents(const GrowthContext& step, size_t first, size_t end, StepCursor& at);
    // The plan of a large step in kPlanMarks stretches. Returns the event where the build
    // splits, about half the work on each side, with the plan's cursor there in `second`
    // (the step's event count: not split).
    static constexpr size_t kPlanMarks = 8;
    size_t planInStretches(const GrowthContext& step, StepCursor& plan, StepCursor& second,
                           bool& roomLeft);
    // The same as takeEvents<false>, faster.
    bool planEvents(const GrowthContext& step, size_t first, size_t end, StepCursor& at);
    template <bool kBuild>
    void addBranch(const GrowthContext& step, StepCursor& at, uint32_t parent, int depth,
                   bool fromLeaf);
    // After the branches are placed, in their order: the record's height and sums, the two
    // lines each branch prints, and the voice's parameters from the last of them.
    void tallyNewBranches(const GrowthContext& step, uint32_t firstNew, uint32_t firstRecord);
    // The same without lines: the sums, the height and the voice's parameters only.
    void tallyQuietly(const GrowthContext& step, uint32_t firstNew, uint32_t firstRecord);
    bool full() const { return nodes.size() > maxBranches; }
    ofColor sphereColor(const GrowthContext& step, int alpha, ofRandomStream& random) const;
    static ofVec3f colorFor(float valence, ofRandomStream& random);
    // What the voice's parameters are derived from.
    struct SoundShape {
        int branches;
        float maxHeight, valenceSum, excitementSum;
        float treeWidth() const;  // branches per unit of height, as printed
        SoundParams soundParams() const;
    };
    SoundShape soundShape() const;
    // What updateSoundAttributes prints for a branch whose record stood at `shape`.
    void printBranchLines(const SoundShape& shape);
    // The walk a tree grown step by step would have: every node once, children (in the
    // order they were added) before their parent, leaves as leaf events.
    void rebuildWalk();
    static bool colorTakesDraws(float valence);

    // Main thread: the shape and its record.
    size_t maxBranches = kMaxBranches;
    // Steps with at least this many events share the work with a second thread.
    size_t sharedStepMinEvents_ = kSharedStepMinEvents;
    float branchesPerEvent_ = 1;  // what the last step added, for the next one's room
    float valenceSum = 0;
    float excitementSum = 0;
    const ofVec3f nodePosition;
    ofVec3f rotation;
    ofGrowArray<BranchNode> nodes;       // nodes[0] is this root
    ofGrowArray<uint32_t> branchRecord;  // nodes sprouted from leaves, in order
    ofGrowArray<WalkStep> walk_;         // the next step's events
    ofGrowArray<WalkStep> spareWalk_;    // the last step's, its storage reused
    ofSphereInstances treeMesh{kSphereRadius, kSphereIterations};
    float maxHeight = 0;
    ConsoleLines* diagnostics_ = nullptr;

    TreeVoice voice;
};
