/*
 * Starts the program, with WbyApplication as its application class.
 */
#include "app/WbyApplication.h"

START_JUCE_APPLICATION (WbyApplication)
