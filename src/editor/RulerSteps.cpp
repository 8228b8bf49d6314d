#include "editor/RulerSteps.h"

#include "app/TimeText.h"

#include <limits>

namespace
{
    struct StepRow
    {
        double major, minor;
    };

    // The round steps, finest first; a row is taken when one and a half
    // labels cover no more time than its major step. The three millisecond
    // rows lead the table so that the ruler still shows times when single
    // samples are visible.
    constexpr StepRow rows[] {
        { 0.001, 0.0002 },
        { 0.002, 0.0005 },
        { 0.005, 0.001 },
        { 0.01, 0.002 },
        { 0.02, 0.005 },
        { 0.05, 0.01 },
        { 0.1, 0.02 },
        { 0.2, 0.05 },
        { 0.5, 0.1 },
        { 1.0, 0.2 },
        { 2.0, 0.5 },
        { 5.0, 1.0 },
        { 10.0, 2.0 },
        { 30.0, 5.0 },
        { 60.0, 10.0 },
        { 120.0, 30.0 },
        { 300.0, 60.0 },
        { 600.0, 120.0 },
        { 1800.0, 300.0 },
        { 3600.0, 600.0 },
        { 7200.0, 1800.0 },
        { 18000.0, 3600.0 },
    };

    // When even the last row is too fine: ten hours between labels.
    constexpr StepRow coarsest { 36000.0, 7200.0 };

    // The room a label needs: its text and half of it again as a gap.
    constexpr double labelSpacing = 1.5;
}

RulerSteps chooseRulerSteps (const juce::Font& font, int pixelWidth, double duration)
{
    if (! (duration > 0.0) || pixelWidth < 0)
        return {};

    RulerSteps steps;
    steps.labelWidth = (int) std::ceil (font.getStringWidthFloat (formatTimeText (0.0, false)));

    // The seconds that one and a half labels cover (everything for no width).
    const auto covered = pixelWidth > 0 ? steps.labelWidth * labelSpacing * duration / pixelWidth
                                        : std::numeric_limits<double>::infinity();
    auto row = coarsest;

    for (const auto& r : rows)
    {
        if (covered <= r.major)
        {
            row = r;
            break;
        }
    }

    steps.majorStep = row.major;
    steps.minorStep = row.minor;
    return steps;
}
