// Immediate drawing calls with the kit's current colour, fill mode and matrix stack.
#pragma once

#include <string>

#include "ofColor.h"
#include "ofMatrix4x4.h"
#include "ofRectangle.h"
#include "ofVec3f.h"

void ofBackground(int r, int g, int b, int a = 255);  // also clears colour and depth
void ofSetColor(int r, int g, int b);                 // alpha 255
void ofSetColor(int r, int g, int b, int a);
void ofSetColor(const ofColor& color);
void ofSetHexColor(int hexColor);  // 0xRRGGBB, alpha 255
ofColor ofGetStyleColor();
void ofFill();
void ofNoFill();

void ofRect(float x, float y, float w, float h);
void ofCircle(float x, float y, float radius);
void ofDrawBitmapString(const std::string& text, float x, float y);

void ofTranslate(const ofVec3f& t);
void ofTranslate(float x, float y, float z = 0);
void ofRotate(float degrees, float axisX, float axisY, float axisZ);
void ofPushMatrix();
void ofPopMatrix();
void ofEnableDepthTest();
void ofDisableDepthTest();
bool ofGetDepthTest();

// Viewport and matrices the drawing calls use.
void ofViewport(const ofRectangle& viewport);
ofRectangle ofGetCurrentViewport();
void ofSetupScreen();  // window pixels, origin top-left, y down
void ofSetMatrices(const ofMatrix4x4& projection, const ofMatrix4x4& modelView);
ofMatrix4x4 ofGetProjectionMatrix();
ofMatrix4x4 ofGetModelViewMatrix();

const int OF_CIRCLE_RESOLUTION = 20;
