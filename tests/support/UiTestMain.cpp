// The main of the tests with windows: the X display is made to look like a
// desktop's before the first window opens.

#include "UiSupport.h"

int main (int argc, char** argv)
{
    wavebay::test::prepareDisplayLikeADesktop();
    return wavebay::test::runAllTests (argc, argv);
}
