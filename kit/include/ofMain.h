// Everything the application uses from the kit.
#pragma once

#include "of3dPrimitives.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofCamera.h"
#include "ofColor.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofMatrix4x4.h"
#include "ofMesh.h"
#include "ofNode.h"
#include "ofRectangle.h"
#include "ofSoundStream.h"
#include "ofSphereInstances.h"
#include "ofUtils.h"
#include "ofVec3f.h"
