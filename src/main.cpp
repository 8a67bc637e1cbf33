// Opens the window and hands the application to the run loop, which never returns.
#include "ofMain.h"
#include "testApp.h"

int main() {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new testApp());
}
