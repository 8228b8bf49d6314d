#include "editor/WCLToolbarIcons.h"

namespace
{
    // Lines are 0.65 units wide: about 1.6 pixels on a 24-pixel toolbar, whose
    // buttons give their icon a square of 20 pixels. Every line stays at least
    // half a line width inside the square, so that the square is the bounds.
    constexpr const char* lineStyle =
        R"(fill="none" stroke="#000" stroke-width="0.65" stroke-linecap="round" stroke-linejoin="round")";

    // The same lines in litColour.
    constexpr const char* litStyle =
        R"(fill="none" stroke="#00c080" stroke-width="0.65" stroke-linecap="round" stroke-linejoin="round")";

    constexpr const char* linePlaceholder = "%LINE%";
    constexpr const char* statePlaceholder = "%STATE%";

    // The 8-unit square; it has neither fill nor stroke.
    constexpr const char* svgStart =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8" viewBox="0 0 8 8">)"
        R"(<rect x="0" y="0" width="8" height="8" fill="none"/>)";

    constexpr const char* svgEnd = "</svg>";
}

bool WCLToolbarIcons::hasTickedVariant (const char* svgText)
{
    return juce::String (svgText).contains (statePlaceholder);
}

std::unique_ptr<juce::Drawable> WCLToolbarIcons::createIcon (const char* svgText, juce::Colour lineColour, bool ticked)
{
    const auto elements = juce::String (svgText)
                              .replace (statePlaceholder, ticked ? litStyle : lineStyle)
                              .replace (linePlaceholder, lineStyle);
    const auto svg = juce::parseXML (juce::String (svgStart) + elements + svgEnd);
    auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

    jassert (drawable != nullptr);

    if (drawable != nullptr && lineColour != juce::Colours::black)
        drawable->replaceColour (juce::Colours::black, lineColour);

    return drawable;
}

//==============================================================================
// Edit toolbar

// Scissors: two finger rings and two crossing blades.
const char* const WCLToolbarIcons::cut =
    R"(<circle cx="2.1" cy="6.1" r="1.2" %LINE%/>)"
    R"(<circle cx="5.9" cy="6.1" r="1.2" %LINE%/>)"
    R"(<path d="M 2.75,5.1 L 5.6,0.7 M 5.25,5.1 L 2.4,0.7" %LINE%/>)";

// A sheet in front of another.
const char* const WCLToolbarIcons::copy =
    R"(<path d="M 2.6,2.4 V 1 C 2.6,0.8 2.8,0.6 3,0.6 H 7 C 7.2,0.6 7.4,0.8 7.4,1 V 5 C 7.4,5.2 7.2,5.4 7,5.4 H 5.6" %LINE%/>)"
    R"(<rect x="0.6" y="2.6" width="4.8" height="4.8" rx="0.4" %LINE%/>)";

// A clipboard with two lines of text.
const char* const WCLToolbarIcons::paste =
    R"(<path d="M 2.6,1.4 H 1.6 C 1.3,1.4 1.1,1.6 1.1,1.9 V 6.9 C 1.1,7.2 1.3,7.4 1.6,7.4 H 6.4 )"
    R"(C 6.7,7.4 6.9,7.2 6.9,6.9 V 1.9 C 6.9,1.6 6.7,1.4 6.4,1.4 H 5.4" %LINE%/>)"
    R"(<rect x="2.6" y="0.6" width="2.8" height="1.6" rx="0.3" %LINE%/>)"
    R"(<path d="M 2.6,3.8 H 5.4 M 2.6,5.4 H 4.6" %LINE%/>)";

// A waste bin with its lid.
const char* const WCLToolbarIcons::deleteSelection =
    R"(<path d="M 0.9,1.9 H 7.1 M 3,1.9 V 0.9 H 5 V 1.9 M 1.8,1.9 L 2.3,7.3 H 5.7 L 6.2,1.9 M 3.4,3.3 V 5.9 M 4.6,3.3 V 5.9" %LINE%/>)";

//==============================================================================
// Tools toolbar

// Crop marks: keep the selection, drop the rest.
const char* const WCLToolbarIcons::pick =
    R"(<path d="M 2.2,0.6 V 5.8 H 7.4 M 0.6,2.2 H 5.8 V 7.4" %LINE%/>)";

// A wave silenced in the middle.
const char* const WCLToolbarIcons::mute =
    R"(<path d="M 0.6,4 L 1.05,2 L 1.95,6 L 2.4,4 H 5.6 L 6.05,2 L 6.95,6 L 7.4,4" %LINE%/>)";

// A wave kept in the middle, silence around it.
const char* const WCLToolbarIcons::timePreservedTrim =
    R"(<path d="M 0.6,4 H 2 L 2.5,2 L 3.5,6 L 4.5,2 L 5.5,6 L 6,4 H 7.4" %LINE%/>)";

// Rising and falling ramps.
const char* const WCLToolbarIcons::fadeIn =
    R"(<path d="M 0.8,7 L 7.2,1.2 V 7 Z" %LINE%/>)";

const char* const WCLToolbarIcons::fadeOut =
    R"(<path d="M 0.8,1.2 L 7.2,7 H 0.8 Z" %LINE%/>)";

// Arrows pushing out to the top and bottom limits.
const char* const WCLToolbarIcons::normalize =
    R"(<path d="M 0.6,0.8 H 7.4 M 0.6,7.2 H 7.4 M 4,2.2 V 5.8 M 2.8,3.3 L 4,2.1 L 5.2,3.3 M 2.8,4.7 L 4,5.9 L 5.2,4.7" %LINE%/>)";

// Three faders with their knobs at different heights.
const char* const WCLToolbarIcons::mixer =
    R"(<path d="M 1.6,0.8 V 7.2 M 4,0.8 V 7.2 M 6.4,0.8 V 7.2" %LINE%/>)"
    R"(<rect x="0.8" y="4.5" width="1.6" height="1.1" rx="0.25" fill="#000"/>)"
    R"(<rect x="3.2" y="2.1" width="1.6" height="1.1" rx="0.25" fill="#000"/>)"
    R"(<rect x="5.6" y="3.5" width="1.6" height="1.1" rx="0.25" fill="#000"/>)";

//==============================================================================
// Transport toolbar

// A bar and a triangle pointing at it.
const char* const WCLToolbarIcons::rewind =
    R"(<path d="M 1.2,1.2 V 6.8 M 6.8,1.2 L 2.6,4 L 6.8,6.8 Z" %LINE%/>)";

const char* const WCLToolbarIcons::goToEnd =
    R"(<path d="M 6.8,1.2 V 6.8 M 1.2,1.2 L 5.4,4 L 1.2,6.8 Z" %LINE%/>)";

// A floppy disk: body with a clipped corner, shutter and label.
const char* const WCLToolbarIcons::save =
    R"(<path d="M 0.8,0.8 H 5.8 L 7.2,2.2 V 7.2 H 0.8 Z" %LINE%/>)"
    R"(<path d="M 2.4,0.8 V 2.6 H 5.2 V 0.8" %LINE%/>)"
    R"(<path d="M 2,7.2 V 4.4 H 6 V 7.2" %LINE%/>)";

// A smaller floppy disk and a pencil.
const char* const WCLToolbarIcons::saveAs =
    R"(<path d="M 0.6,0.6 H 3.8 L 4.8,1.6 V 4.8 H 0.6 Z" %LINE%/>)"
    R"(<path d="M 1.6,0.6 V 1.8 H 3.4 V 0.6 M 1.5,4.8 V 3.2 H 3.9 V 4.8" %LINE%/>)"
    R"(<path d="M 4,7.4 L 4.2,6.4 L 6.6,4 L 7.4,4.8 L 5,7.2 Z M 6,4.6 L 6.8,5.4" %LINE%/>)";

// An arrow turning back to the left (undo) or to the right (redo).
const char* const WCLToolbarIcons::undo =
    R"(<path d="M 2.6,1.4 L 0.9,3.1 L 2.6,4.8 M 0.9,3.1 H 5 C 6.4,3.1 7.2,4 7.2,5.2 C 7.2,6.4 6.4,7.2 5,7.2 H 3" %LINE%/>)";

const char* const WCLToolbarIcons::redo =
    R"(<path d="M 5.4,1.4 L 7.1,3.1 L 5.4,4.8 M 7.1,3.1 H 3 C 1.6,3.1 0.8,4 0.8,5.2 C 0.8,6.4 1.6,7.2 3,7.2 H 5" %LINE%/>)";

// Play and stop side by side; while playing, the play triangle is lit.
const char* const WCLToolbarIcons::playStop =
    R"(<path d="M 0.8,1.2 L 4.4,4 L 0.8,6.8 Z" %STATE%/>)"
    R"(<rect x="5.1" y="2.8" width="2.3" height="2.4" %LINE%/>)";

// A range with an arrow going round over it; when looping, the arrow is lit.
const char* const WCLToolbarIcons::loop =
    R"(<path d="M 0.9,5.4 V 7.4 M 7.1,5.4 V 7.4 M 0.9,6.4 H 7.1" %LINE%/>)"
    R"(<path d="M 6.4,4.4 C 6.4,0.2 1.6,0.2 1.6,4.4 M 0.6,3.4 L 1.6,4.4 L 2.6,3.4" %STATE%/>)";

// The select modes: a mouse pointer and what a click does (nothing, load,
// play). In the chosen mode the pointer is lit.
const char* const WCLToolbarIcons::selectModeInactive =
    R"(<path d="M 0.6,0.6 V 5.2 L 1.7,4.2 L 2.5,6 L 3.3,5.6 L 2.5,3.9 H 4 Z" %STATE%/>)"
    R"(<circle cx="5.9" cy="5.9" r="1.4" %LINE%/>)"
    R"(<path d="M 4.9,6.9 L 6.9,4.9" %LINE%/>)";

const char* const WCLToolbarIcons::selectModeClickToLoad =
    R"(<path d="M 0.6,0.6 V 5.2 L 1.7,4.2 L 2.5,6 L 3.3,5.6 L 2.5,3.9 H 4 Z" %STATE%/>)"
    R"(<path d="M 6,3.8 V 6.3 M 4.9,5.2 L 6,6.3 L 7.1,5.2 M 4.6,7.4 H 7.4" %LINE%/>)";

const char* const WCLToolbarIcons::selectModeClickToPlay =
    R"(<path d="M 0.6,0.6 V 5.2 L 1.7,4.2 L 2.5,6 L 3.3,5.6 L 2.5,3.9 H 4 Z" %STATE%/>)"
    R"(<path d="M 5,4.4 L 7.4,5.9 L 5,7.4 Z" %LINE%/>)";
