/*
 * Stands between the run loop and the garden, passing calls on while it gathers what the garden
 * takes in. The garden's reports and the user's input collect in one current frame, which goes to
 * the writer when the next update begins, or at exit for the last one. Setup must come first,
 * since it writes the header and registers this object with the garden; exit writes the end and
 * closes the recording once.
 */
#include "SessionRecorder.h"

#include <cstdio>
#include <iostream>

#include "SessionRecords.h"
#include "ofGraphics.h"
#include "ofRandom.h"

SessionRecorder::SessionRecorder(std::unique_ptr<testApp> garden,
                                 std::unique_ptr<SessionWriter> writer, std::string path,
                                 std::optional<unsigned> seed)
    : garden_(std::move(garden)), writer_(std::move(writer)), path_(std::move(path)), seed_(seed) {}

void SessionRecorder::setup() {
    // Without a given seed the current one is kept; either way the header records the seed in use.
    if (seed_) {
        ofSeedRandom(*seed_);
    }
    // Written before the garden can report anything, so that the header precedes the menu line.
    writer_->header(ofGetRandomSeed(), shared_);
    garden_->setHeadsetRecorder(this);
    garden_->setup();
}

// Meaningful only after the first update, which sets start_.
int64_t SessionRecorder::microsSinceStart() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
}

void SessionRecorder::update() {
    // The first update starts the clock and has no earlier frame to write. Each later one first
    // writes the frame before it, which is complete only now because its input arrived after its
    // drawing.
    if (frames_ == 0) {
        start_ = Clock::now();
    } else {
        writer_->frame(frame_);
    }
    ++frames_;
    frame_ = SessionFrame();
    frame_.timeMicros = microsSinceStart();
    // Read before the garden updates, so the record holds the window as that update sees it.
    const ofWindowState& state = ofGetWindowState();
    const ofRectangle viewport = ofGetCurrentViewport();
    frame_.window = {state.width,
                     state.height,
                     state.mouseX,
                     state.mouseY,
                     {viewport.x, viewport.y, viewport.width, viewport.height}};
    // Comes last, so that whatever the garden reports during its update lands in the new frame.
    garden_->update();
}

void SessionRecorder::sharedEntryTaken(SessionSharedTake take) {
    if (inFrame()) {
        frame_.sharedTakes.push_back(std::move(take));
    }
}

void SessionRecorder::sharedSnapshotTaken(SessionSharedTake take,
                                          const std::vector<uint8_t>& gardenFile) {
    if (!inFrame()) {
        return;
    }
    // The reader refuses longer texts, and one such line would make the whole session unreadable.
    // So the snapshot is left out with a message and recording goes on.
    for (const std::string* text : {&take.position, &take.trees, &take.limits}) {
        if (text->size() > kMaxSessionSharedBytes) {
            std::cerr << "garden: --record " << path_ << ": the stored snapshot taken in frame "
                      << frames_ << " is too large to record: the replay will not regrow the "
                      << "garden exactly from there on\n";
            return;
        }
    }
    // The number is only tried here and counted once the file is written. A failed write therefore
    // leaves no gap in the numbering, which the reader would refuse.
    const std::string path = sessionSnapshotPath(path_, snapshots_ + 1);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr;
    if (file != nullptr) {
        written = std::fwrite(gardenFile.data(), 1, gardenFile.size(), file) == gardenFile.size();
        // fclose stands first so that it runs even after a short write. Its result counts too,
        // since buffered bytes may fail to reach the disk only at closing.
        written = std::fclose(file) == 0 && written;
    }
    if (!written) {
        std::cerr << "garden: --record " << path_ << ": cannot write " << path
                  << ": the replay will not regrow the garden exactly from frame " << frames_
                  << " on\n";
        return;
    }
    take.snapshotNumber = ++snapshots_;
    frame_.sharedTakes.push_back(std::move(take));
}

// For "walk.txt" and 2 this gives "walk.txt.snapshot-2.agf".
std::string sessionSnapshotPath(const std::string& sessionPath, int number) {
    return sessionPath + ".snapshot-" + std::to_string(number) + ".agf";
}

void SessionRecorder::draw() {
    garden_->draw();
}

void SessionRecorder::exit() {
    garden_->exit();
    // The garden hears of each exit, but the recording is closed only once.
    if (closed_) {
        return;
    }
    closed_ = true;
    // No update follows to write the last frame, so it is written here.
    if (frames_ > 0) {
        writer_->frame(frame_);
    }
    std::string error;
    // Without a frame the clock never started, so the end time is 0.
    if (!writer_->close(frames_ > 0 ? microsSinceStart() : 0, error)) {
        std::cerr << "garden: --record " << path_ << ": " << error << "\n";
    }
}

void SessionRecorder::note(const SessionInput& input) {
    frame_.inputs.push_back(input);
}

void SessionRecorder::windowResized(int w, int h) {
    // Outside a frame the input is neither recorded nor passed on, so the garden does not act on
    // something the session lacks. The key and mouse handlers below keep the same rule.
    if (inFrame()) {
        note(SessionInput::resized(w, h));
        garden_->windowResized(w, h);
    }
}

void SessionRecorder::keyPressed(int key) {
    if (inFrame()) {
        note(SessionInput::keyDown(key));
        garden_->keyPressed(key);
    }
}

void SessionRecorder::keyReleased(int key) {
    if (inFrame()) {
        note(SessionInput::keyUp(key));
        garden_->keyReleased(key);
    }
}

void SessionRecorder::mouseMoved(int x, int y) {
    if (inFrame()) {
        note(SessionInput::moved(x, y));
        garden_->mouseMoved(x, y);
    }
}

void SessionRecorder::mouseDragged(int x, int y, int button) {
    if (inFrame()) {
        note(SessionInput::dragged(x, y, button));
        garden_->mouseDragged(x, y, button);
    }
}

void SessionRecorder::mousePressed(int x, int y, int button) {
    if (inFrame()) {
        note(SessionInput::buttonDown(x, y, button));
        garden_->mousePressed(x, y, button);
    }
}

void SessionRecorder::mouseReleased(int x, int y, int button) {
    if (inFrame()) {
        note(SessionInput::buttonUp(x, y, button));
        garden_->mouseReleased(x, y, button);
    }
}

// The run loop follows every button release with this; a replay does the same.
void SessionRecorder::mouseReleased() {
    if (inFrame()) {
        // Called through the base class, where the version without arguments is visible even if
        // testApp's own mouseReleased hides it.
        static_cast<ofBaseApp&>(*garden_).mouseReleased();
    }
}

// The garden does nothing with these, so they are passed on but not recorded.
void SessionRecorder::windowEntry(int state) {
    garden_->windowEntry(state);
}
void SessionRecorder::dragEvent(ofDragInfo info) {
    garden_->dragEvent(std::move(info));
}
void SessionRecorder::gotMessage(ofMessage msg) {
    garden_->gotMessage(std::move(msg));
}

void SessionRecorder::audioOut(float* output, int bufferSize, int nChannels) {
    garden_->audioOut(output, bufferSize, nChannels);
}

bool SessionRecorder::frameWantedNow() {
    return garden_->frameWantedNow();
}

// Goes straight to the writer, as the menu line belongs to no frame.
void SessionRecorder::menuAnswered(int choice, bool connected) {
    writer_->menu(choice, connected);
}

// A frame has room for one event, and the reader accepts no more than one.
void SessionRecorder::eventTaken(const HeadsetEvent& event) {
    frame_.tookHeadsetEvent = true;
    frame_.headsetEvent = event;
}
