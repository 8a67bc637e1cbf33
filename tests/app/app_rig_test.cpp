// The garden and its rig, headless: trees get their identities in planting order, and
// --no-clarinet silences what the callback mixed.
#include <sstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "GardenRig.h"

namespace {
class Rig : public AppFixture {
protected:
    // Plants a singing tree at the ground point under the pointer and plays `buffers`
    // buffers; returns their energy.
    double plantAndListen(int buffers) {
        pointAt(512, 700);
        app().excitement = 1.f;  // no rests
        press(' ');
        std::vector<float> out(512);
        double heard = 0;
        for (int i = 0; i < buffers; ++i) {
            std::fill(out.begin(), out.end(), 0.f);
            app().audioOut(out.data(), 256, 2);
            for (float s : out) {
                heard += s * s;
            }
        }
        return heard;
    }
};
}  // namespace

TEST_F(Rig, TreesAreNumberedInPlantingOrder) {
    pointAt(512, 700);
    press(' ');
    for (int step = 0; step < 40; ++step) {
        press('d');  // out of the first tree's reach
    }
    pointAt(512, 700);
    press(' ');
    ASSERT_EQ(app().trees.size(), 2u);
    EXPECT_EQ(app().trees[0]->getVoice().identity(), 1u);
    EXPECT_EQ(app().trees[1]->getVoice().identity(), 2u);
}

TEST_F(Rig, NoClarinetSilencesTheMix) {
    rig::RigSettings settings;
    settings.noClarinet = true;
    std::ostringstream notes;
    std::string error;
    std::unique_ptr<rig::GardenRig> silent = rig::GardenRig::open(settings, notes, error);
    ASSERT_NE(silent, nullptr) << error;
    EXPECT_EQ(notes.str(), "");  // nothing opened, nothing to say
    EXPECT_EQ(silent->noteTap(), nullptr);
    app().playThroughRig(std::move(silent));
    EXPECT_EQ(plantAndListen(50), 0.0);
}

TEST_F(Rig, WithoutItTheSameTreeIsHeard) {
    EXPECT_GT(plantAndListen(50), 0.0);
}
